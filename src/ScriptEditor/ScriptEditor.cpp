/*
 * Runs the modal script window and moves script text between a list of holders and one source
 * editor. The constructor builds the widgets and shows holder 0; after that m_currentHolder says
 * whose text the editor contains. Text gets back into a holder through StoreEditorText, which has
 * to run before a switch, a check or a save. Saving takes two passes: the editable holders are all
 * checked, and only if none fails are they committed. Closing reverts the editable holders, and
 * the Edit functions at the end then copy the holders' state into the caller's records.
 */
#include "ScriptEditor/ScriptEditor.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/WindowTitleWidth.h"
#include "ScriptEditor/Model/MemberCatalogue.h"
#include "ScriptEditor/Model/MemberInfoProvider.h"
#include "ScriptEditor/Model/ScriptHolderLists.h"
#include "Services/Settings/AppSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace
{
// The pictures of the window and of the check results, drawn here.
QPixmap CheckPicture(bool success, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(success ? QColor(40, 150, 60) : QColor(200, 40, 40));
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    // The pen grows with the picture: 2 pixels wide for the 16-pixel action icon, 4 for the
    // 32-pixel one in the result dialog.
    painter.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    if (success) {
        QPainterPath tick;
        // The points are fractions of the size. At 32 pixels the tick runs from about (9, 16.6)
        // down to (14.1, 21.8) and up to (23, 10.9).
        tick.moveTo(s * 0.28, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.68);
        tick.lineTo(s * 0.72, s * 0.34);
        // drawPath fills as well as strokes, so the brush is taken off and only the open line is
        // drawn.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
        painter.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
    }
    return pixmap;
}

QIcon EditorIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(2, 1, 11, 14);
    painter.setPen(QColor(0, 0, 255));
    // Gives three text lines, at y 4, 7 and 10; the even ones end at x 11 and the odd one at x 10,
    // for a ragged edge.
    for (int y = 4; y <= 12; y += 3)
        painter.drawLine(4, y, y % 2 ? 10 : 11, y);
    return QIcon(pixmap);
}

QIcon SaveIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(30, 50, 110));
    painter.setBrush(QColor(70, 100, 180));
    painter.drawRect(1, 1, 13, 13);
    // The white fields lie on top of the blue square, so they must be drawn after it.
    painter.setBrush(Qt::white);
    painter.drawRect(4, 1, 7, 5);
    painter.drawRect(3, 9, 9, 5);
    return QIcon(pixmap);
}

// Translates the message box's answer into the button type that closeEvent switches on. Whatever
// is not Yes or No becomes Cancel, so dismissing the box keeps the editor open.
QDialogButtonBox::StandardButton DefaultAskSave(QWidget* parent, const CUnicodeString& text)
{
    const auto answer = QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return answer == QMessageBox::Yes  ? QDialogButtonBox::Yes
           : answer == QMessageBox::No ? QDialogButtonBox::No
                                       : QDialogButtonBox::Cancel;
}

// Shows the result in a dialog that lives on the stack and takes its child widgets with it when
// exec returns. The error text is used only when success is false.
void DefaultShowCheckResult(QWidget* parent, bool success, const CUnicodeString& error)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(Messages::Text(success ? u"MSG_PY_CHECK_CODE_TITLE"_s : u"MSG_PY_CHECK_CODE_FAILED_TITLE"_s));
    auto* picture = new QLabel(&dialog);
    picture->setPixmap(CheckPicture(success, 32));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(picture, 0, Qt::AlignTop);
    if (success) {
        row->addWidget(new QLabel(Messages::Text(u"MSG_PY_CHECK_CODE_SUCCEEDED"_s), &dialog), 1);
    } else {
        auto* text = new QPlainTextEdit(error, &dialog);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QPalette colours = text->palette();
        // The read-only field takes the button colour as its base, so it looks like part of the
        // dialog and not like an input.
        colours.setColor(QPalette::Base, colours.color(QPalette::Button));
        text->setPalette(colours);
        row->addWidget(text, 1);
        dialog.resize(420, 200);
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);
    FitWidthToTitle(dialog);
    dialog.exec();
}

// Fills only the callbacks left empty, so a caller can replace one prompt and keep the other. The
// window calls both without testing them. The Editor prompts pass through unchanged, as
// CSourceEditor completes its own.
CScriptEditorPrompts WithDefaults(CScriptEditorPrompts prompts)
{
    if (!prompts.AskSave)
        prompts.AskSave = DefaultAskSave;
    if (!prompts.ShowCheckResult)
        prompts.ShowCheckResult = DefaultShowCheckResult;
    return prompts;
}

// The comparison is exact and case-sensitive. The label "JScript" shown in the language list is
// not a language name here; the holders use "JavaScript".
bool IsKnownLanguage(const CUnicodeString& language)
{
    return language == u"JavaScript" || language == u"VBScript";
}
} // namespace

// Keeps a reference to the caller's list, not a copy, so both the list and its holders must
// outlive the window. The signals are connected last, after the lists are filled and the first
// holder is shown.
CScriptEditor::CScriptEditor(QWidget* parent, const CPointerArray<CCommonScriptHolder>& holders,
                             CScriptEditorPrompts prompts)
    : QDialog(parent), m_holders(holders), m_prompts(WithDefaults(std::move(prompts)))
{
    PY_ASSERT(holders.GetSize() > 0);
    setWindowTitle(Messages::Text(u"MSG_PY_SCRIPT_EDITOR_TITLE"_s));
    setWindowIcon(EditorIcon());
    setSizeGripEnabled(true);
    // The editor has to exist before the menu is built, because the Edit menu takes its actions
    // from it.
    m_editor = new CSourceEditor(this, m_prompts.Editor);
    CreateMenuAndToolbar();

    auto* status = new QStatusBar(this);
    m_message = new QLabel(this);
    m_line = new QLabel(this);
    m_column = new QLabel(this);
    m_line->setMinimumWidth(60);
    m_column->setMinimumWidth(60);
    status->addWidget(m_message, 1);
    status->addPermanentWidget(m_line);
    status->addPermanentWidget(m_column);

    // CreateMenuAndToolbar has installed this layout as a QVBoxLayout with the toolbar in it,
    // which is what makes the cast valid; the editor and status bar go below.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(m_editor, 1);
    layout->addWidget(status);

    resize(760, 560);
    bool maximized = false;
    if (HasAppSettings()) {
        const CAppSettings& settings = GetAppSettings();
        // An empty stored rectangle leaves the default size of 760 by 560 in place.
        if (!settings.ScriptEditorRect.isEmpty())
            setGeometry(settings.ScriptEditorRect);
        maximized = settings.ScriptEditorIsMaximized;
        // If this changes the check mark, the toggled handler runs and writes the same value back
        // to the settings.
        m_disableDebugging->setChecked(settings.DisableDebugging);
    }
    // Maximizing comes after the geometry is set, so the stored rectangle remains the size to
    // restore to.
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);

    // Each entry carries its holder's index as item data, which the activated handler below reads
    // back.
    for (int32_t index = 0; index < holders.GetSize(); ++index)
        m_scriptList->addItem(Holder(index).GetName(), index);
    m_scriptList->setCurrentIndex(0);
    m_editor->SetScriptKind(Current().GetScriptKind());
    PY_ASSERT(IsKnownLanguage(Current().GetLanguage()));
    m_languageList->setCurrentIndex(Current().GetLanguage() == u"VBScript" ? 1 : 0);
    m_editor->SetLanguage(Current().GetLanguage());
    ShowCurrentHolder();

    // QComboBox emits activated only for a choice by the user. The setCurrentIndex calls in
    // SwitchHolder and ShowCurrentHolder therefore do not come back here.
    connect(m_scriptList, &QComboBox::activated, this, [this] {
        if (m_scriptList->currentIndex() >= 0)
            SwitchHolder(m_scriptList->currentData().toInt());
        m_editor->setFocus();
    });
    connect(m_languageList, &QComboBox::activated, this, [this] { ChangeLanguage(); });
    connect(m_editor, &CSourceEditor::CaretMoved, this, &CScriptEditor::UpdateUi);
    m_editor->setFocus();
    UpdateUi();
}

CScriptEditor::~CScriptEditor() = default;

// Needs m_editor, and creates the layout, the actions and both combo boxes that the rest of the
// constructor fills.
void CScriptEditor::CreateMenuAndToolbar()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);

    m_saveAll = new QAction(SaveIcon(), Messages::Text(u"MSG_PY_SCRIPT_EDITOR_SAVE_ALL"_s), this);
    m_saveAll->setShortcut(QKeySequence::Save);
    connect(m_saveAll, &QAction::triggered, this, &CScriptEditor::SaveAllScripts);
    m_check = new QAction(QIcon(CheckPicture(true, 16)), Messages::Text(u"MSG_PY_CHECK_TITLE"_s), this);
    m_check->setShortcut(QKeySequence(Qt::Key_F7));
    connect(m_check, &QAction::triggered, this, &CScriptEditor::CheckCurrentScript);
    m_disableDebugging = new QAction(Messages::Text(u"MSG_PY_SCRIPT_EDITOR_DISABLE_DEBUGGING"_s), this);
    m_disableDebugging->setCheckable(true);
    // The choice goes into the settings at once, not on closing. Without settings it lasts only as
    // long as this window.
    connect(m_disableDebugging, &QAction::toggled, this, [](bool on) {
        if (HasAppSettings())
            GetAppSettings().DisableDebugging = on;
    });
    auto* close = new QAction(Messages::Text(u"MSG_PY_SCRIPT_EDITOR_CLOSE"_s), this);
    connect(close, &QAction::triggered, this, &QDialog::close);
    // The actions are also added to the dialog itself, which ties their shortcuts to the window
    // and not just to the menu and toolbar.
    addAction(m_saveAll);
    addAction(m_check);

    QMenu* script = menuBar->addMenu(Messages::Text(u"MSG_PY_SCRIPT_EDITOR_MENU_SCRIPT"_s));
    script->addAction(m_saveAll);
    script->addAction(m_check);
    script->addSeparator();
    script->addAction(close);
    QMenu* edit = menuBar->addMenu(Messages::Text(u"MSG_PY_SCRIPT_EDITOR_MENU_EDIT"_s));
    // The menu shows the editor's own QAction objects, so enabled state, shortcut and handler are
    // the same here as in the editor's context menu.
    for (EditorCommand command :
         {EditorCommand::Undo, EditorCommand::Redo, EditorCommand::Cut, EditorCommand::Copy, EditorCommand::Paste,
          EditorCommand::Delete, EditorCommand::SelectAll, EditorCommand::Find, EditorCommand::GoToLine,
          EditorCommand::ShowMemberList, EditorCommand::ToggleOverwrite}) {
        edit->addAction(m_editor->Action(command));
        if (command == EditorCommand::Redo || command == EditorCommand::SelectAll)
            edit->addSeparator();
    }
    connect(edit, &QMenu::aboutToShow, m_editor, &CSourceEditor::UpdateActions);
    QMenu* options = menuBar->addMenu(Messages::Text(u"MSG_PY_SCRIPT_EDITOR_MENU_OPTIONS"_s));
    options->addAction(m_disableDebugging);

    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addAction(m_saveAll);
    toolbar->addAction(m_check);
    toolbar->addSeparator();
    m_scriptList = new QComboBox(this);
    m_scriptList->setMinimumWidth(180);
    m_scriptList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_scriptList->setObjectName(u"ScriptList"_s);
    toolbar->addWidget(m_scriptList);
    m_languageList = new QComboBox(this);
    m_languageList->setObjectName(u"LanguageList"_s);
    // The item data, not the label, decides the language: 0 is stored as JavaScript and 1 as
    // VBScript, see ChosenLanguage. Other code also sets the list by row, so row and data must
    // stay equal.
    m_languageList->addItem(u"JScript"_s, 0);
    m_languageList->addItem(u"VBScript"_s, 1);
    m_languageList->setMinimumWidth(80);
    toolbar->addWidget(m_languageList);
    layout->addWidget(toolbar);
}

QString CScriptEditor::LineText() const
{
    return Messages::Format(u"MSG_PY_STATUSBAR_LINE"_s, {QString::number(m_editor->GetLineNumber())});
}

QString CScriptEditor::ColumnText() const
{
    return Messages::Format(u"MSG_PY_STATUSBAR_COLUMN"_s, {QString::number(m_editor->GetColumnNumber())});
}

// Runs on every CaretMoved signal and after each switch, language change, commit or shown result,
// which is how the save action keeps up with edits.
void CScriptEditor::UpdateUi()
{
    m_languageList->setEnabled(!Current().IsReadOnly());
    m_saveAll->setEnabled(IsAnyModified());
    m_line->setText(LineText());
    m_column->setText(ColumnText());
}

// Offers an export or batch-type script the procedures of its global module. The first holder of a
// module kind is used; if there is none, the list is emptied. For other script kinds the editor's
// names are left as they are. The module's stored text is read, not the editor's, so edits to the
// module must have been stored first.
void CScriptEditor::SetModuleProcedures()
{
    const int32_t kind = Current().GetScriptKind();
    if (kind != ScriptKind::ExportScript && kind != ScriptKind::BatchTypeScript)
        return;
    QStringList names;
    for (int32_t index = 0; index < m_holders.GetSize(); ++index) {
        const CCommonScriptHolder& holder = Holder(index);
        if (holder.GetScriptKind() == ScriptKind::ExportModule ||
            holder.GetScriptKind() == ScriptKind::BatchTypeModule) {
            names = CMemberInfoProvider::FindScriptProcedures(holder.GetLanguage(), holder.GetText());
            break;
        }
    }
    m_editor->SetProcedureNames(names);
}

// Loads the current holder into the widgets and replaces the editor's text, so the text of the
// previous holder must already be stored.
void CScriptEditor::ShowCurrentHolder()
{
    SetModuleProcedures();
    const CCommonScriptHolder& holder = Current();
    PY_ASSERT(IsKnownLanguage(holder.GetLanguage()));
    m_languageList->setCurrentIndex(holder.GetLanguage() == u"VBScript" ? 1 : 0);
    // The colours first: the text is then laid out once, in them.
    m_editor->SetReadOnly(holder.IsReadOnly());
    m_editor->SetScriptKind(holder.GetScriptKind());
    m_editor->SetLanguage(holder.GetLanguage());
    m_editor->SetText(holder.GetText());
    UpdateUi();
}

// With no entry selected the data converts to 0, which gives JavaScript.
CUnicodeString CScriptEditor::ChosenLanguage() const
{
    return m_languageList->currentData().toInt() == 1 ? u"VBScript"_s : u"JavaScript"_s;
}

// Copies the chosen language and the text into the current holder without committing them. A
// read-only holder is never written.
void CScriptEditor::StoreEditorText()
{
    if (Current().IsReadOnly())
        return;
    Current().SetLanguage(ChosenLanguage());
    Current().SetText(m_editor->GetText());
}

void CScriptEditor::SwitchHolder(int32_t index)
{
    // Reloading the same holder would overwrite newly typed text with the older text in the
    // holder.
    if (index == m_currentHolder)
        return;
    PY_ASSERT(index >= 0 && index < m_holders.GetSize());
    // Must come before m_currentHolder changes, or the text would be stored in the wrong holder.
    StoreEditorText();
    m_currentHolder = index;
    // Needed when the switch comes from ShowCheckResult or another caller and not from the list
    // itself.
    m_scriptList->setCurrentIndex(index);
    ShowCurrentHolder();
}

// The holder gets the new language at once, while its text stays in the editor until
// StoreEditorText runs.
void CScriptEditor::ChangeLanguage()
{
    if (Current().IsReadOnly())
        return;
    const CUnicodeString language = ChosenLanguage();
    Current().SetLanguage(language);
    m_editor->SetLanguage(language);
    m_editor->setFocus();
    UpdateUi();
}

// Typed text is not in its holder until it is stored, so the editor is asked first. Changes made
// in scripts visited earlier are found through their holders.
bool CScriptEditor::IsAnyModified() const
{
    if (m_editor->IsModified())
        return true;
    for (int32_t index = 0; index < m_holders.GetSize(); ++index)
        if (Holder(index).IsModified())
            return true;
    return false;
}

// Stores the editor's text and checks the editable holders, but writes nothing back; that is
// CommitAll's part. It stops at the first failure: if holder 1 of three fails, holder 2 is not
// checked and failedIndex is 1. On success failedIndex is left unchanged.
bool CScriptEditor::SaveAll(QStringList& errors, int32_t& failedIndex)
{
    errors.clear();
    StoreEditorText();
    for (int32_t index = 0; index < m_holders.GetSize(); ++index) {
        CCommonScriptHolder& holder = Holder(index);
        if (holder.IsReadOnly())
            continue;
        if (!holder.Check(errors)) {
            failedIndex = index;
            return false;
        }
    }
    return true;
}

// Checks nothing itself, so it may run only after SaveAll has returned true.
void CScriptEditor::CommitAll()
{
    for (int32_t index = 0; index < m_holders.GetSize(); ++index)
        if (!Holder(index).IsReadOnly())
            Holder(index).Commit();
    // The editor has its own modified flag; left set, it would keep IsAnyModified true after the
    // save. UpdateUi must follow to disable the save action.
    m_editor->SetUnmodified();
    UpdateUi();
}

// Called from an action's signal, so a CException is shown here and does not travel through Qt's
// event loop.
void CScriptEditor::SaveAllScripts()
{
    try {
        if (!IsAnyModified())
            return;
        QStringList errors;
        int32_t failed = -1;
        if (SaveAll(errors, failed))
            CommitAll();
        else
            ShowCheckResult(false, errors, failed);
    } catch (const CException& e) {
        Warning(e);
    }
}

// Checks the text as it stands in the editor. The text is stored in the holder but not committed,
// so closing without saving still drops it.
void CScriptEditor::CheckCurrentScript()
{
    try {
        if (!Current().IsReadOnly())
            StoreEditorText();
        QStringList errors;
        const bool success = Current().Check(errors);
        ShowCheckResult(success, errors, m_currentHolder);
    } catch (const CException& e) {
        Warning(e);
    }
}

void CScriptEditor::ShowCheckResult(bool success, const QStringList& errors, int32_t index)
{
    PY_ASSERT(index >= 0);
    // Brings the failing script into the editor before the dialog opens, so the operator sees the
    // script that the error belongs to.
    if (index != m_currentHolder)
        SwitchHolder(index);
    // A failed check must supply at least one error, because the first one is read on the next
    // line.
    PY_ASSERT(success || !errors.isEmpty());
    m_prompts.ShowCheckResult(this, success, success ? CUnicodeString() : errors.first());
    m_editor->setFocus();
    UpdateUi();
}

// Escape in a QDialog calls reject, which would end the dialog directly. Going through close makes
// it ask about unsaved changes as the close button does.
void CScriptEditor::reject()
{
    close();
}

// Decides whether the window may close. Cancel, a failed check or an exception ignores the event
// and keeps the window with its text; No goes on without committing.
void CScriptEditor::closeEvent(QCloseEvent* event)
{
    try {
        if (IsAnyModified()) {
            switch (m_prompts.AskSave(this, Messages::Text(u"MSG_PY_SCRIPT_SAVING_REQUEST"_s))) {
            case QDialogButtonBox::Yes: {
                QStringList errors;
                int32_t failed = -1;
                if (!SaveAll(errors, failed)) {
                    ShowCheckResult(false, errors, failed);
                    event->ignore();
                    return;
                }
                // Committing has to happen before the revert below, which would otherwise drop the
                // scripts just checked.
                CommitAll();
                break;
            }
            case QDialogButtonBox::No:
                break;
            case QDialogButtonBox::Cancel:
                event->ignore();
                return;
            // A replaced AskSave must answer with one of the three buttons above.
            default:
                PY_INTERNAL_ERROR();
            }
        }
    } catch (const CException& e) {
        Warning(e);
        event->ignore();
        return;
    }
    if (HasAppSettings()) {
        CAppSettings& settings = GetAppSettings();
        // normalGeometry is the rectangle of the window when not maximized, so a maximized window
        // still remembers its ordinary size.
        settings.ScriptEditorRect = normalGeometry();
        settings.ScriptEditorIsMaximized = isMaximized();
        settings.LastScriptLanguage = ChosenLanguage();
    }
    // What was not saved is dropped.
    for (int32_t index = 0; index < m_holders.GetSize(); ++index)
        if (!Holder(index).IsReadOnly())
            Holder(index).Revert();
    event->accept();
    // Ends the exec loop. The result is Rejected even after a save, so callers must look at the
    // holders and not at the dialog's result. Calling reject here would lead back to close.
    QDialog::done(QDialog::Rejected);
}

void RunScriptEditor(QWidget* parent, const CPointerArray<CCommonScriptHolder>& holders)
{
    CScriptEditor editor(parent, holders);
    editor.exec();
}

// Builds temporary holders, edits them and stores them back. The store step also runs when nothing
// was saved; the holders have then been reverted.
bool EditBatchTypeScripts(QWidget* parent, CBatchTypeScripts& scripts, int32_t chosen)
{
    CPointerArray<CCommonScriptHolder> holders;
    MakeBatchTypeScriptHolders(scripts, chosen, holders);
    RunScriptEditor(parent, holders);
    return StoreBatchTypeScripts(holders, scripts, chosen);
}

bool EditExportScripts(QWidget* parent, CScriptExportOptions& options)
{
    CPointerArray<CCommonScriptHolder> holders;
    MakeExportScriptHolders(options, holders);
    RunScriptEditor(parent, holders);
    return StoreExportScripts(holders, options);
}
