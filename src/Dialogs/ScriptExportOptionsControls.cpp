/*
 * Edits the options of an export by script: the script text, its language and a second, module
 * script with a language of its own. Values travel from the record into members (LoadData),
 * between members and widgets (DoDataExchange), and back into the record (SaveData), so the record
 * stays unchanged until SaveData. The script box is read only; its text changes through Edit,
 * which hands a temporary record to the script editor and takes the result back. The dialog and
 * the page at the end wrap the same controls and differ in the flag they pass.
 */
#include "Dialogs/ScriptExportOptionsControls.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "ScriptEditor/ScriptEditor.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

CScriptExportOptionsControls::CScriptExportOptionsControls(CScriptExportOptions* record, bool page,
                                                           ExportScriptEditor editor)
    : CDestinationOptionsControls(page), m_record(record), m_editor(std::move(editor))
{
    PY_ASSERT(record);
    // A caller may supply its own editor function; an empty one is replaced here, so Edit can call
    // m_editor without testing it.
    if (!m_editor)
        m_editor = [](QWidget* parent, CScriptExportOptions& scripts) { EditExportScripts(parent, scripts); };
}

void CScriptExportOptionsControls::CreateControls(QWidget* form, QWidget* area)
{
    // Kept as the parent of the script editor window that Edit opens.
    m_form = form;
    auto* layout = new QFormLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_javaScript = new QRadioButton(u"JavaScript"_s, area);
    m_vbScript = new QRadioButton(u"VBScript"_s, area);
    auto* languages = new QHBoxLayout;
    languages->addWidget(m_javaScript);
    languages->addWidget(m_vbScript);
    languages->addStretch();
    m_scriptBox = new QPlainTextEdit(area);
    m_scriptBox->setReadOnly(true);
    m_scriptBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read only, so it takes the face colour of the form rather than that of an edit.
    QPalette palette = m_scriptBox->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_scriptBox->setPalette(palette);
    auto* edit = new QPushButton(Messages::Format(u"MSG_PY_SCRIPT_EXPORT_EDIT"_s, {}), area);
    SetControlId(m_javaScript, ScriptExportControlId::JavaScript);
    SetControlId(m_vbScript, ScriptExportControlId::VBScript);
    SetControlId(edit, ScriptExportControlId::Edit);
    SetControlId(m_scriptBox, ScriptExportControlId::Script);
    layout->addRow(Messages::Format(u"MSG_PY_SCRIPT_EXPORT_LANGUAGE_LABEL"_s, {}), languages);
    layout->addRow(Messages::Format(u"MSG_PY_SCRIPT_EXPORT_SCRIPT_LABEL"_s, {}), m_scriptBox);
    layout->addRow(QString(), edit);
    AddShowBeforeExport(layout, area);
    // The lambda has this object as its context, so the connection ends with the controls even if
    // the button lives longer.
    connect(edit, &QPushButton::clicked, this, [this] { Edit(); });
}

// Fills only the members; the widgets get their values in the LoadControls pass of DoDataExchange,
// which therefore has to follow.
void CScriptExportOptionsControls::LoadData()
{
    m_script = m_record->Script;
    m_language = m_record->Language;
    m_moduleScript = m_record->ModuleScript;
    m_moduleLanguage = m_record->ModuleLanguage;
    m_showBeforeExport = m_record->ShowBeforeExport;
}

void CScriptExportOptionsControls::DoDataExchange(CDataExchange& exchange)
{
    // A false result ends the exchange here, leaving the language and the script untouched in this
    // pass.
    if (!ExchangeShowBeforeExport(exchange))
        return;
    // The two lists are matched by position: the first button stands for the first language, the
    // second for the second.
    exchange.Radio({ScriptExportControlId::JavaScript, ScriptExportControlId::VBScript},
                   {ScriptLanguage::JavaScript, ScriptLanguage::VBScript}, m_language);
    exchange.PrepareCtrl(ScriptExportControlId::Script);
    switch (exchange.GetStatus()) {
    case CDataExchange::LoadControls:
        m_scriptBox->setPlainText(m_script);
        break;
    case CDataExchange::ValidateControls: {
        // Checks the text in the box, not m_script, which is brought up to date only in the
        // SaveControls pass.
        const CUnicodeString text = m_scriptBox->toPlainText();
        if (text.isEmpty())
            exchange.Fail(u"MSG_ZEPH_NEED_NOT_EMPTY_TEXT"_s, {}, ScriptExportControlId::Script);
        // Only the export script is checked: the module is compiled with it when the export runs.
        const CPtr<IScript> script = CreateObject<IScript>(ScriptHostClass::Script);
        PY_ASSERT(script);
        // The language is read from the buttons, so the text is compiled in the language now
        // chosen on screen.
        script->SetLanguage(GetScriptLanguageName(CheckedLanguage()));
        script->SetText(text);
        QStringList errors;
        // Only the first compile error is reported; value(0) yields an empty string if the
        // compiler gave none.
        if (!script->Compile(errors))
            exchange.Fail(u"ERR_PY_FROM_STRING"_s, {errors.value(0)}, ScriptExportControlId::Script);
        break;
    }
    case CDataExchange::SaveControls:
        m_script = m_scriptBox->toPlainText();
        break;
    default:
        PY_INTERNAL_ERROR();
    }
}

// Needs the SaveControls pass first: without it m_script would still hold the text from loading,
// and an edit shown in the box would be lost.
void CScriptExportOptionsControls::SaveData()
{
    m_record->Script = m_script;
    m_record->Language = m_language;
    m_record->ModuleScript = m_moduleScript;
    m_record->ModuleLanguage = m_moduleLanguage;
    m_record->ShowBeforeExport = m_showBeforeExport;
}

int32_t CScriptExportOptionsControls::CheckedLanguage() const
{
    return m_javaScript->isChecked() ? ScriptLanguage::JavaScript : ScriptLanguage::VBScript;
}

// Works on a temporary record built from what is on screen, so a second edit before saving
// continues from the result of the first. The module has no widget of its own: its text and
// language go straight into the members and reach the record with SaveData.
void CScriptExportOptionsControls::Edit()
{
    CScriptExportOptions scripts;
    scripts.Script = m_scriptBox->toPlainText();
    scripts.Language = CheckedLanguage();
    scripts.ModuleScript = m_moduleScript;
    // A module not written yet starts in the language of the export script.
    scripts.ModuleLanguage = m_moduleScript.isEmpty() ? scripts.Language : m_moduleLanguage;
    m_editor(m_form, scripts);
    // The editor's scripts are taken however it was closed: unsaved changes never reached them.
    m_javaScript->setChecked(scripts.Language == ScriptLanguage::JavaScript);
    // The buttons are auto-exclusive, so unchecking the checked one has no effect. A change from
    // JavaScript to VBScript takes hold through this call, which checks the other button.
    m_vbScript->setChecked(scripts.Language != ScriptLanguage::JavaScript);
    m_scriptBox->setPlainText(scripts.Script);
    m_moduleScript = scripts.ModuleScript;
    // Any language other than JavaScript is stored as VBScript, the same rule as for the buttons
    // above.
    m_moduleLanguage =
        scripts.ModuleLanguage == ScriptLanguage::JavaScript ? ScriptLanguage::JavaScript : ScriptLanguage::VBScript;
}

// The record is not copied: the controls keep the pointer and write through it in SaveData, so it
// must outlive the dialog.
CScriptExportOptionsDlg::CScriptExportOptionsDlg(CScriptExportOptions* record, QWidget* parent,
                                                 ExportScriptEditor editor)
    : COptionsDialog(u"MSG_PY_EXPORT_TO_SCRIPT_OPTIONS"_s, parent)
{
    AddPart(std::make_unique<CScriptExportOptionsControls>(record, false, std::move(editor)));
    Load();
}

CScriptExportOptionsPage::CScriptExportOptionsPage(CScriptExportOptions* record, QWidget* parent,
                                                   ExportScriptEditor editor)
    : COptionsPage(u"MSG_PY_SCRIPT_EXPORT_OPTIONS_PAGE_TITLE"_s, parent)
{
    AddPart(std::make_unique<CScriptExportOptionsControls>(record, true, std::move(editor)));
    Load();
}
