#pragma once

#include "Dialogs/DestinationOptionsControls.h"

#include <functional>

class CScriptExportOptions;
class QPlainTextEdit;
class QRadioButton;

namespace ScriptExportControlId
{
enum : int
{
    JavaScript = 1264,
    VBScript = 1265,
    Edit = 1266,
    Script = 1267
};
}

// Opens the script editor over the export script and its global module; what was saved is in the record
// when it returns.
using ExportScriptEditor = std::function<void(QWidget* parent, CScriptExportOptions& scripts)>;

// The script destination's own options: the export script, which must compile, in its language, and the
// global module, which is edited beside it but not checked here.
class CScriptExportOptionsControls : public CDestinationOptionsControls
{
public:
    // Without an editor the script editor of the program is opened.
    CScriptExportOptionsControls(CScriptExportOptions* record, bool page, ExportScriptEditor editor = {});

    void CreateControls(QWidget* form, QWidget* area) override;
    void LoadData() override;
    void DoDataExchange(CDataExchange& exchange) override;
    void SaveData() override;
    void DoUpdateUI() override {}

private:
    int32_t CheckedLanguage() const;
    void Edit();

    CScriptExportOptions* m_record;
    ExportScriptEditor m_editor;
    CUnicodeString m_script;
    int32_t m_language = 0;
    CUnicodeString m_moduleScript;
    int32_t m_moduleLanguage = 0;
    QWidget* m_form = nullptr;
    QRadioButton* m_javaScript = nullptr;
    QRadioButton* m_vbScript = nullptr;
    QPlainTextEdit* m_scriptBox = nullptr;
};

// The options of an export by script, as a dialog before the export and as a page of the sheet.
class CScriptExportOptionsDlg : public COptionsDialog
{
public:
    explicit CScriptExportOptionsDlg(CScriptExportOptions* record, QWidget* parent = nullptr,
                                     ExportScriptEditor editor = {});
};

class CScriptExportOptionsPage : public COptionsPage
{
public:
    explicit CScriptExportOptionsPage(CScriptExportOptions* record, QWidget* parent = nullptr,
                                      ExportScriptEditor editor = {});
};
