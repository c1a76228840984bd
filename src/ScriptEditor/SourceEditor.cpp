/*
 * Paints a script and turns keys, mouse and commands into calls on an editing model, which keeps
 * the text, caret, selection and undo state. OnCaretMoved, InvalidateRows and OnTextSizeChanged
 * turn changes in the model into repaints and scroll ranges. Commands from menus and shortcuts,
 * and the Delete and Insert keys, pass through Run, which first refreshes the actions and refuses
 * a disabled one. The text has its own coordinates: scroll values are subtracted to paint and
 * added to find a mouse position.
 */
#include "ScriptEditor/SourceEditor.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "ScriptEditor/GoToLineDlg.h"
#include "ScriptEditor/MemberInfoList.h"
#include "ScriptEditor/Model/LineBreaks.h"
#include "ScriptEditor/Model/ScrollToShow.h"
#include "ScriptEditor/SourceEditorFindDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{
// Text, background and selection come from the palette's Active group, so they do not change when
// the window loses focus. The syntax colours are fixed values.
QColor RoleColour(ColourRole role, const QPalette& palette)
{
    switch (role) {
    case ColourRole::Text:
        return palette.color(QPalette::Active, QPalette::Text);
    case ColourRole::Background:
        return palette.color(QPalette::Active, QPalette::Base);
    case ColourRole::ReadOnlyBackground:
        return palette.color(QPalette::Active, QPalette::Button);
    case ColourRole::Selection:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case ColourRole::GreyText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case ColourRole::Keyword:
        return QColor(0, 0, 255);
    case ColourRole::MemberName:
        return QColor(160, 0, 0);
    case ColourRole::String:
        return QColor(112, 112, 112);
    case ColourRole::Comment:
        return QColor(0, 112, 0);
    }
    // Reached only by a value outside the listed roles, and gives an invalid colour.
    return {};
}

// Fills in the prompts the caller left empty, so that they can be called without a test. AskLine
// returns no value when its dialog is cancelled, and GoToLine then leaves the caret alone.
CSourceEditorPrompts WithDefaults(CSourceEditorPrompts prompts)
{
    if (!prompts.AskOkCancel)
        prompts.AskOkCancel = [](QWidget* parent, const CUnicodeString& text) {
            return QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };
    if (!prompts.Inform)
        prompts.Inform = [](QWidget* parent, const CUnicodeString& text) {
            QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
        };
    if (!prompts.AskLine)
        prompts.AskLine = [](QWidget* parent, int32_t current) -> std::optional<int32_t> {
            CScriptEditorGoToLineDlg dialog(current, parent);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.GetLineNumber();
        };
    return prompts;
}
} // namespace

CSourceEditor::CSourceEditor(QWidget* parent, CSourceEditorPrompts prompts)
    : QAbstractScrollArea(parent), m_model(this), m_prompts(WithDefaults(std::move(prompts)))
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole update area itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    // With input methods off, typed text arrives as key events, which ProcessKey handles.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_memberList = new CMemberInfoList(this);
    CreateActions();
    // The clipboard is asked when it changes, not on every keystroke (asking may wait for its owner).
    const auto clipboardChanged = [this] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        m_clipboardHasText = data && data->hasText();
        UpdateActions();
    };
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, clipboardChanged);
    // Asks once at the start, since the signal reports only later changes. The actions must
    // already exist, because the handler ends in UpdateActions.
    clipboardChanged();
    m_blink = new QTimer(this);
    // The flash time is a full on-and-off cycle, so the timer runs at half of it: 1000 ms gives a
    // toggle every 500 ms. At zero or less the timer never starts and the caret does not blink.
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0) {
        m_blink->setInterval(flash / 2);
        connect(m_blink, &QTimer::timeout, this, [this] {
            m_caretOn = !m_caretOn;
            viewport()->update(m_paintedCaret);
        });
        m_blink->start();
    }
}

// Deletes the find dialog while the members of this class still exist; the clean-up of child
// widgets in QWidget's destructor comes after they are gone.
CSourceEditor::~CSourceEditor()
{
    if (m_findDialog)
        delete m_findDialog.data();
}

// Creates one QAction per command and keeps it in m_actions. The shortcuts, the context menu and
// the script window's Edit menu share these objects.
void CSourceEditor::CreateActions()
{
    struct Definition
    {
        EditorCommand command;
        QString text;
        QKeySequence keys;
    };
    // Delete and ToggleOverwrite have no shortcut here, because ProcessKey passes the Delete and
    // Insert keys to Run itself.
    const Definition definitions[] = {
        {EditorCommand::Undo, Messages::Text(u"MSG_PY_SOURCE_EDITOR_UNDO"_s), QKeySequence::Undo},
        {EditorCommand::Redo, Messages::Text(u"MSG_PY_SOURCE_EDITOR_REDO"_s), QKeySequence::Redo},
        {EditorCommand::Cut, Messages::Text(u"MSG_PY_SOURCE_EDITOR_CUT"_s), QKeySequence::Cut},
        {EditorCommand::Copy, Messages::Text(u"MSG_PY_SOURCE_EDITOR_COPY"_s), QKeySequence::Copy},
        {EditorCommand::Paste, Messages::Text(u"MSG_PY_SOURCE_EDITOR_PASTE"_s), QKeySequence::Paste},
        {EditorCommand::Delete, Messages::Text(u"MSG_PY_SOURCE_EDITOR_DELETE"_s), QKeySequence()},
        {EditorCommand::SelectAll, Messages::Text(u"MSG_PY_SOURCE_EDITOR_SELECT_ALL"_s), QKeySequence::SelectAll},
        {EditorCommand::Find, Messages::Text(u"MSG_PY_SOURCE_EDITOR_FIND"_s), QKeySequence::Find},
        {EditorCommand::ShowMemberList, Messages::Text(u"MSG_PY_SOURCE_EDITOR_SHOW_MEMBERS"_s),
         QKeySequence(Qt::CTRL | Qt::Key_Space)},
        {EditorCommand::GoToLine, Messages::Text(u"MSG_PY_SOURCE_EDITOR_GO_TO_LINE"_s),
         QKeySequence(Qt::CTRL | Qt::Key_G)},
        {EditorCommand::ToggleOverwrite, Messages::Text(u"MSG_PY_SOURCE_EDITOR_OVERWRITE"_s), QKeySequence()},
    };
    m_contextMenu = new QMenu(this);
    for (const Definition& definition : definitions) {
        auto* action = new QAction(definition.text, this);
        action->setShortcut(definition.keys);
        // The shortcuts work only while the focus is in the editor or a child of it, so other
        // fields in the window keep their own copy, paste and undo keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The handler runs long after the local table is gone, so it captures a copy of the
        // command and not the definition.
        const EditorCommand command = definition.command;
        connect(action, &QAction::triggered, this, [this, command] { Run(command); });
        addAction(action);
        m_actions[command] = action;
    }
    for (EditorCommand command : {EditorCommand::Undo, EditorCommand::Redo, EditorCommand::Cut, EditorCommand::Copy,
                                  EditorCommand::Paste, EditorCommand::Delete, EditorCommand::SelectAll}) {
        m_contextMenu->addAction(m_actions[command]);
        if (command == EditorCommand::Redo || command == EditorCommand::Delete)
            m_contextMenu->addSeparator();
    }
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actions[EditorCommand::Find]);
    m_contextMenu->addAction(m_actions[EditorCommand::GoToLine]);
    m_contextMenu->addAction(m_actions[EditorCommand::ShowMemberList]);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &CSourceEditor::UpdateActions);
}

// Sets what the menus show and also what Run will carry out, so a condition changed here changes
// the commands too. Find and ToggleOverwrite are not touched and keep their state.
void CSourceEditor::UpdateActions()
{
    const bool text = m_model.HasText();
    const bool readOnly = m_model.IsReadOnly();
    const bool selection = m_model.HasSelection();
    Action(EditorCommand::Undo)->setEnabled(m_model.CanUndo());
    Action(EditorCommand::Redo)->setEnabled(m_model.CanRedo());
    Action(EditorCommand::Copy)->setEnabled(selection);
    Action(EditorCommand::Cut)->setEnabled(!readOnly && selection);
    Action(EditorCommand::Paste)->setEnabled(!readOnly && m_clipboardHasText);
    Action(EditorCommand::Delete)->setEnabled(m_model.CanDelete());
    // HasText is tested first, so that Text is not asked for when the model has none.
    Action(EditorCommand::SelectAll)->setEnabled(text && m_model.Text().GetLength() > 0);
    Action(EditorCommand::ShowMemberList)->setEnabled(!readOnly);
    Action(EditorCommand::GoToLine)->setEnabled(isVisible());
}

// The one way to carry out a command. The states are refreshed first, since a shortcut or key can
// arrive without a menu having been opened. A disabled command returns without a message.
void CSourceEditor::Run(EditorCommand command)
{
    UpdateActions();
    const QAction* action = Action(command);
    if (!action->isEnabled())
        return;
    try {
        switch (command) {
        case EditorCommand::Undo:
            m_model.Undo();
            break;
        case EditorCommand::Redo:
            m_model.Redo();
            break;
        case EditorCommand::Copy:
            Copy();
            break;
        case EditorCommand::Cut:
            // The selection must reach the clipboard before it is deleted.
            Copy();
            m_model.DeleteSelection();
            break;
        case EditorCommand::Paste:
            Paste();
            break;
        case EditorCommand::Delete:
            m_model.DeleteForward();
            break;
        case EditorCommand::SelectAll: {
            // Selecting everything can move the caret, and OnCaretMoved scrolls to it. Both scroll
            // values are kept and put back so that the view stays where it was.
            const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
            m_model.SelectAll();
            horizontalScrollBar()->setValue(scroll.x());
            verticalScrollBar()->setValue(scroll.y());
            viewport()->update();
            break;
        }
        case EditorCommand::Find:
            OpenFindDialog();
            break;
        case EditorCommand::ShowMemberList:
            if (!IsMemberListShown())
                ShowMemberList();
            break;
        case EditorCommand::GoToLine:
            GoToLine();
            break;
        case EditorCommand::ToggleOverwrite:
            m_model.ToggleOverwrite();
            // The caret's width depends on the overwrite mode, so it has to be painted again.
            viewport()->update();
            break;
        }
    } catch (const CException& e) {
        Warning(e);
    }
    // A command other than the member list's own returns the focus to the editor, which closes the list.
    if (command != EditorCommand::ShowMemberList && IsMemberListShown())
        m_memberList->Close();
    // The command may have changed the selection, the undo state or the text, so the states are
    // set once more.
    UpdateActions();
}

void CSourceEditor::SetText(const CUnicodeString& text)
{
    m_model.SetText(text);
    UpdateActions();
}

void CSourceEditor::SetReadOnly(bool readOnly)
{
    m_model.SetReadOnly(readOnly);
    // Read-only text has another background and text colour, so the whole view is repainted.
    viewport()->update();
    UpdateActions();
}

bool CSourceEditor::IsMemberListShown() const
{
    return m_memberList->isVisible();
}

// The editor also counts as active while its member list or find dialog is open, though the focus
// may be there. The caret then stays visible and the selection keeps its highlight colour.
bool CSourceEditor::IsActive() const
{
    return hasFocus() || IsMemberListShown() || (m_findDialog && m_findDialog->isVisible());
}

// Gives the caret in viewport coordinates: with CursorX 300 and a horizontal scroll of 120 it
// stands at x 180. Without a text or a row for the caret the rectangle is null, which callers can
// test for.
QRect CSourceEditor::CaretRect()
{
    CSourceEditorModel& model = m_model;
    if (!model.HasText())
        return {};
    CFormattedText& text = model.Text();
    const int32_t caret = model.GetCaret();
    const int32_t row = text.RowFromPosition(caret);
    if (row < 0)
        return {};
    const CFormatRow info = text.GetRow(row);
    int32_t width = 2;
    // In overwrite mode the caret covers the character cluster it stands on, but is at least 2
    // pixels wide. With a selection it stays thin.
    if (model.IsOverwrite() && !model.HasSelection())
        width = std::max(text.ClusterWidth(caret), 2);
    return QRect(text.CursorX(caret) - horizontalScrollBar()->value(), info.Top - verticalScrollBar()->value(), width,
                 info.Height);
}

// Takes top and bottom in text coordinates and repaints the full width between them; a bottom of
// -1 means down to the end of the view. Scrolled by 100, the range 140 to 160 becomes 40 to 60 in
// the viewport.
void CSourceEditor::InvalidateRows(int32_t top, int32_t bottom)
{
    const int32_t y = verticalScrollBar()->value();
    QRect area = viewport()->rect();
    area.setTop(std::max(top - y, 0));
    if (bottom != -1)
        area.setBottom(std::min(bottom - y, area.bottom()));
    viewport()->update(area);
}

void CSourceEditor::OnCaretMoved()
{
    // Scrolling comes before CaretRect is read, as the rectangle depends on the scroll values. An
    // inactive editor does not scroll.
    if (IsActive())
        EnsureCaretVisible();
    // Only the caret's old and new places are painted again; edits and selections report their rows.
    const QRect caret = CaretRect();
    viewport()->update(m_paintedCaret);
    viewport()->update(caret);
    m_paintedCaret = caret;
    // The caret is shown at once, and restarting the timer gives it a full interval before it goes
    // off, so it stays visible during quick movement.
    m_caretOn = true;
    if (m_blink->isActive())
        m_blink->start();
    emit CaretMoved();
}

// Each range is the part of the text that does not fit, never below 0. A text 900 pixels high in a
// view of 600 gives a range of 0 to 300, a page of 600 and a step of 120.
void CSourceEditor::OnTextSizeChanged()
{
    if (!m_model.HasText())
        return;
    const QSize size = m_model.Text().GetSize();
    const QSize client = viewport()->size();
    if (client.isEmpty())
        return;
    horizontalScrollBar()->setRange(0, std::max(size.width() - client.width(), 0));
    horizontalScrollBar()->setPageStep(client.width());
    horizontalScrollBar()->setSingleStep(std::max(client.width() / 5, 1));
    verticalScrollBar()->setRange(0, std::max(size.height() - client.height(), 0));
    verticalScrollBar()->setPageStep(client.height());
    verticalScrollBar()->setSingleStep(std::max(client.height() / 5, 1));
}

void CSourceEditor::EnsureCaretVisible()
{
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // CaretRect has subtracted the scroll values; adding them back gives text coordinates, the
    // same as the visible area passed below. A null rectangle stays null when moved.
    const QRect caret = CaretRect().translated(scroll);
    if (caret.isNull())
        return;
    const QPoint offset = ComputeScrollToShow(QRect(scroll, viewport()->size()), caret);
    if (offset.isNull())
        return;
    // setValue is limited to the current range. After an edit that range may be too short to reach
    // the caret, so it is renewed first.
    OnTextSizeChanged();
    horizontalScrollBar()->setValue(scroll.x() + offset.x());
    verticalScrollBar()->setValue(scroll.y() + offset.y());
}

// Paints the background, then the paragraphs that touch the update area with the selection over
// them, and the caret last.
void CSourceEditor::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QRect update = event->rect();
    painter.fillRect(
        update, RoleColour(m_model.IsReadOnly() ? ColourRole::ReadOnlyBackground : ColourRole::Background, colours));
    if (!m_model.HasText() || update.isEmpty())
        return;
    CFormattedText& text = m_model.Text();
    const int32_t dx = horizontalScrollBar()->value();
    const int32_t dy = verticalScrollBar()->value();
    const bool active = IsActive();
    int32_t selectionStart = -1;
    int32_t selectionEnd = -1;
    if (m_model.HasSelection())
        m_model.GetSelectionRange(selectionStart, selectionEnd);
    // An active selection is drawn in the background colour on the highlight; an inactive one as
    // grey text on the normal background.
    const CCharFormat selected{active ? ColourRole::Background : ColourRole::GreyText,
                               active ? ColourRole::Selection : ColourRole::Background};
    painter.setPen(RoleColour(m_model.IsReadOnly() ? ColourRole::GreyText : ColourRole::Text, colours));
    painter.setFont(m_model.GetFont());
    const int32_t count = text.GetParagraphCount();
    // Starts at the paragraph containing the top edge of the area and stops at the first one below
    // it, so the cost depends on the area and not on the length of the script.
    for (int32_t index = text.GetRow(text.RowFromY(update.top() + dy)).Paragraph; index < count; ++index) {
        const CFormatParagraph& paragraph = text.GetParagraph(index);
        if (paragraph.Top - dy > update.bottom())
            break;
        const int32_t length = int32_t(paragraph.Text.size());
        // The colours are the layout's own formats; only the selection is drawn over them.
        QList<QTextLayout::FormatRange> formats;
        // The selection, with the line break at its end shown as one blank cell.
        const int32_t from = std::max(selectionStart - paragraph.Start, 0);
        // The extra position stands for the line break. With Start 10, length 5 and a selection
        // from 12 to 20, from is 2 and to is 6: three characters are highlighted and the break
        // gets its blank cell.
        const int32_t to = std::min(selectionEnd - paragraph.Start, length + 1);
        if (selectionStart >= 0 && from < to) {
            QTextLayout::FormatRange range;
            range.start = from;
            range.length = std::min(to, length) - from;
            range.format.setForeground(RoleColour(selected.Text, colours));
            range.format.setBackground(RoleColour(selected.Back, colours));
            // The length is 0 when only the line break is selected, as in an empty paragraph; the
            // cell below is then still painted.
            if (range.length > 0)
                formats.append(range);
            if (to > length) {
                const QFontMetrics metrics(m_model.GetFont());
                // The cell belongs after the last wrapped row of the paragraph. A paragraph
                // without a layout gets it at the left edge.
                const int32_t x =
                    paragraph.Layout ? int32_t(paragraph.Layout->lineAt(paragraph.RowCount - 1).cursorToX(length)) : 0;
                const int32_t lastTop = paragraph.Top + paragraph.LineTops.back();
                painter.fillRect(QRect(x - dx, lastTop - dy, metrics.horizontalAdvance(u' '),
                                       paragraph.Height - paragraph.LineTops.back()),
                                 RoleColour(selected.Back, colours));
            }
        }
        if (paragraph.Layout)
            paragraph.Layout->draw(&painter, QPointF(-dx, paragraph.Top - dy), formats);
    }
    if (IsActive()) {
        // Recorded even in the dark half of the blink, since the timer repaints exactly this
        // rectangle.
        m_paintedCaret = CaretRect();
        if (m_caretOn)
            painter.fillRect(m_paintedCaret, colours.color(QPalette::Active, QPalette::Text));
    }
}

// Turns Qt's modifiers and buttons into the flag bits the model takes; Shift with the left button
// gives both bits.
int32_t CSourceEditor::Flags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    int32_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= EditorFlags::Shift;
    if (modifiers & Qt::ControlModifier)
        flags |= EditorFlags::Ctrl;
    if (modifiers & Qt::AltModifier)
        flags |= EditorFlags::Alt;
    if (buttons & Qt::LeftButton)
        flags |= EditorFlags::LeftButton;
    if (buttons & Qt::MiddleButton)
        flags |= EditorFlags::MiddleButton;
    if (buttons & Qt::RightButton)
        flags |= EditorFlags::RightButton;
    return flags;
}

// Converts a viewport point by adding the scroll values: y 30 in a view scrolled by 100 looks up
// the row at 130. The model must have a text, which the mouse handlers test first.
int32_t CSourceEditor::PositionFromPoint(QPoint point)
{
    CFormattedText& text = m_model.Text();
    const int32_t row = text.RowFromY(point.y() + verticalScrollBar()->value());
    return text.PositionInRow(row, point.x() + horizontalScrollBar()->value());
}

void CSourceEditor::keyPressEvent(QKeyEvent* event)
{
    ProcessKey(event);
}

// Handles keys that no shortcut has taken. The event is not handed to the base class, so unhandled
// keys stop here too.
void CSourceEditor::ProcessKey(QKeyEvent* event)
{
    if (!m_model.HasText())
        return;
    using Move = CSourceEditorModel::Move;
    const int32_t flags = Flags(event->modifiers(), QApplication::mouseButtons());
    const int32_t height = viewport()->height();
    try {
        switch (event->key()) {
        case Qt::Key_Backspace:
            m_model.Backspace();
            break;
        // Tab reaches this point because focusNextPrevChild refuses to move the focus. Shift+Tab
        // arrives as Backtab and inserts a tab as well.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            m_model.InsertTab();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_model.InsertLineBreak();
            break;
        case Qt::Key_PageUp:
            m_model.MoveCaret(Move::PageUp, flags, height);
            break;
        case Qt::Key_PageDown:
            m_model.MoveCaret(Move::PageDown, flags, height);
            break;
        case Qt::Key_Home:
            m_model.MoveCaret(Move::Home, flags);
            break;
        case Qt::Key_End:
            m_model.MoveCaret(Move::End, flags);
            break;
        case Qt::Key_Left:
            m_model.MoveCaret(Move::Left, flags);
            break;
        case Qt::Key_Right:
            m_model.MoveCaret(Move::Right, flags);
            break;
        case Qt::Key_Up:
            m_model.MoveCaret(Move::Up, flags);
            break;
        case Qt::Key_Down:
            m_model.MoveCaret(Move::Down, flags);
            break;
        case Qt::Key_Delete:
            // Goes through Run so that the key obeys the same enabled state as the menu entry.
            Run(EditorCommand::Delete);
            break;
        case Qt::Key_Insert:
            Run(EditorCommand::ToggleOverwrite);
            break;
        // Does nothing and is not passed on, so Escape in the editor does not close the
        // surrounding dialog.
        case Qt::Key_Escape:
            break;
        default:
            // Keys held with Ctrl or Alt are not typed as text. When TypeText returns true, the
            // member list opens for what was just typed.
            if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0 && !event->text().isEmpty() &&
                m_model.TypeText(event->text()))
                ShowMemberList();
            break;
        }
    } catch (const CException& e) {
        Warning(e);
    }
    UpdateActions();
}

void CSourceEditor::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (!m_model.HasText())
        return;
    const int32_t position = PositionFromPoint(event->position().toPoint());
    // The left button always sets the caret. The right one does so only without a selection, so
    // that the context menu can act on the text already selected.
    if (event->button() == Qt::LeftButton)
        m_model.SetCaret(position, Flags(event->modifiers(), event->buttons()));
    else if (event->button() == Qt::RightButton && !m_model.HasSelection())
        m_model.SetCaret(position, Flags(event->modifiers(), event->buttons()));
    UpdateActions();
}

void CSourceEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_model.HasText() || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging is passed on as a move with Shift held, the flag that also accompanies Shift with
    // the arrow keys. The buttons are read as a set, because a move event names no single button.
    m_model.SetCaret(PositionFromPoint(event->position().toPoint()),
                     Flags(event->modifiers(), event->buttons()) | EditorFlags::Shift);
}

void CSourceEditor::mouseReleaseEvent(QMouseEvent* event)
{
    (void)event;
    UpdateActions();
}

void CSourceEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_model.HasText() || event->button() != Qt::LeftButton)
        return;
    // A double click is passed on as a click with Ctrl, so the model treats the two alike.
    m_model.SetCaret(PositionFromPoint(event->position().toPoint()),
                     Flags(event->modifiers(), event->buttons()) | EditorFlags::Ctrl);
    UpdateActions();
}

void CSourceEditor::wheelEvent(QWheelEvent* event)
{
    if (!m_model.HasText() || event->angleDelta().y() == 0)
        return;
    // Three rows per notch, whatever the size of the turn.
    CFormattedText& text = m_model.Text();
    const bool down = event->angleDelta().y() < 0;
    int32_t row = text.RowFromY(verticalScrollBar()->value());
    int32_t sum = 0;
    // Adds up the heights of up to three rows, starting with the top visible one, and ends early
    // at either end of the text. With rows of 16 pixels the view moves by 48; the scroll bar
    // itself keeps the value within its range.
    for (int i = 0; i < 3 && row >= 0 && row < text.GetRowCount(); ++i) {
        sum += text.GetRow(row).Height;
        row += down ? 1 : -1;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (down ? sum : -sum));
    event->accept();
}

void CSourceEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll ranges and steps depend on the size of the viewport, so they are worked out
    // again.
    OnTextSizeChanged();
    viewport()->update();
}

void CSourceEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A caret beyond the end of the present text is set back to the start before it is used for
    // painting.
    if (m_model.HasText() && m_model.GetCaret() > m_model.Text().GetLength())
        m_model.SetCaret(0, 0);
    viewport()->update();
}

void CSourceEditor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Losing the focus can make the editor inactive, which hides the caret and changes the
    // selection's colours.
    viewport()->update();
}

void CSourceEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint point = event->globalPos();
    // A menu opened from the keyboard has no useful mouse position, so it appears at the caret.
    if (event->reason() == QContextMenuEvent::Keyboard)
        point = viewport()->mapToGlobal(CaretRect().bottomRight());
    m_contextMenu->exec(point);
}

QColor CSourceEditor::GetColour(ColourRole role) const
{
    return RoleColour(role, palette());
}

// Moves the pixels already painted, so that only the uncovered strip is drawn anew. The remembered
// caret rectangle moves with them; otherwise the blink timer would repaint the old place.
void CSourceEditor::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    m_paintedCaret.translate(dx, dy);
}

// Returning false keeps Tab and Shift+Tab as ordinary key presses for ProcessKey.
bool CSourceEditor::focusNextPrevChild(bool next)
{
    (void)next;
    return false;
}

// Run gets here only with a selection, since Copy and Cut are disabled otherwise, so an empty text
// does not replace what the clipboard holds.
void CSourceEditor::Copy()
{
    QApplication::clipboard()->setText(m_model.GetSelectedText());
}

// Reads the clipboard at the moment of pasting; m_clipboardHasText only decides whether the action
// is enabled.
void CSourceEditor::Paste()
{
    m_model.Paste(QApplication::clipboard()->text());
}

void CSourceEditor::OpenFindDialog()
{
    const CUnicodeString start = m_model.GetFindStartText();
    // The dialog is created on first use and kept. Only a newly created one is placed, at the
    // position remembered from the last closing or else at the mouse pointer.
    if (!m_findDialog) {
        m_findDialog = new CSourceEditorFindDialog(this);
        m_findDialog->move(m_findPosition.value_or(QCursor::pos()));
        // The selection shows active while the dialog is open.
        connect(m_findDialog, &CSourceEditorFindDialog::Closed, this, [this](QPoint position) {
            m_findPosition = position;
            viewport()->update();
        });
    }
    m_findDialog->show();
    // The open dialog makes the editor count as active, so the selection is painted again in its
    // highlight colour.
    viewport()->update();
    m_findDialog->SetFindText(start);
    m_findDialog->activateWindow();
}

void CSourceEditor::GoToLine()
{
    const std::optional<int32_t> line = m_prompts.AskLine(this, m_model.GetLineNumber());
    if (line)
        m_model.GoToLine(*line);
}

// Opens on command or after typing that asks for it. A read-only text or a request without entries
// shows no list.
void CSourceEditor::ShowMemberList()
{
    if (m_model.IsReadOnly())
        return;
    const QPoint anchor = viewport()->mapToGlobal(CaretRect().bottomRight());
    const CMemberListRequest request = m_model.RequestMemberList();
    if (request.Entries.empty())
        return;
    const QRect caret = CaretRect();
    m_memberList->Open(anchor, request.Entries, request.TypedPrefix, caret.height());
}

CSourceEditorFindDialog* CSourceEditor::GetFindDialog() const
{
    return m_findDialog.data();
}
