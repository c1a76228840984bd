#pragma once

#include "Platform/Objects/PointerArray.h"
#include "Platform/Objects/UnicodeString.h"
#include "ScriptEditor/Model/ScriptHolder.h"
#include "ScriptEditor/SourceEditor.h"

#include <QDialog>
#include <QDialogButtonBox>

#include <functional>

class QAction;
class QComboBox;
class QLabel;

// The answers and pictures the script editor asks for; tests give their own.
struct CScriptEditorPrompts
{
    // Save the changes before closing: Yes, No or Cancel.
    std::function<QDialogButtonBox::StandardButton(QWidget* parent, const CUnicodeString& text)> AskSave;
    // The result of a check: success, or the first error text.
    std::function<void(QWidget* parent, bool success, const CUnicodeString& error)> ShowCheckResult;
    CSourceEditorPrompts Editor;
};

// The modal window in which the operator edits scripts: one holder at a time in the source editor, a list
// to choose the holder and one for its language, a check of the current script, and saving of all
// scripts, which writes back only when every editable one compiles.
class CScriptEditor : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ScriptListControl = 1281;
    static constexpr int LanguageListControl = 1282;

    // The holders stay the caller's; the list must not be empty.
    CScriptEditor(QWidget* parent, const CPointerArray<CCommonScriptHolder>& holders,
                  CScriptEditorPrompts prompts = {});
    ~CScriptEditor() override;

    CSourceEditor* Editor() const { return m_editor; }
    QComboBox* ScriptList() const { return m_scriptList; }
    QComboBox* LanguageList() const { return m_languageList; }
    QAction* SaveAllAction() const { return m_saveAll; }
    QAction* CheckAction() const { return m_check; }
    int32_t GetCurrentHolder() const { return m_currentHolder; }
    QString LineText() const;
    QString ColumnText() const;

    void SwitchHolder(int32_t index);
    bool IsAnyModified() const;
    void SaveAllScripts();
    void CheckCurrentScript();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    CCommonScriptHolder& Holder(int32_t index) const { return *m_holders[index]; }
    CCommonScriptHolder& Current() const { return Holder(m_currentHolder); }
    void CreateMenuAndToolbar();
    void ShowCurrentHolder();
    void SetModuleProcedures();
    void StoreEditorText();
    CUnicodeString ChosenLanguage() const;
    void ChangeLanguage();
    bool SaveAll(QStringList& errors, int32_t& failedIndex);
    void CommitAll();
    void ShowCheckResult(bool success, const QStringList& errors, int32_t index);
    void UpdateUi();

    const CPointerArray<CCommonScriptHolder>& m_holders;
    CScriptEditorPrompts m_prompts;
    CSourceEditor* m_editor = nullptr;
    int32_t m_currentHolder = 0;
    QComboBox* m_scriptList = nullptr;
    QComboBox* m_languageList = nullptr;
    QAction* m_saveAll = nullptr;
    QAction* m_check = nullptr;
    QAction* m_disableDebugging = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_line = nullptr;
    QLabel* m_column = nullptr;
    bool m_closing = false;
};

class CBatchTypeScripts;
class CScriptExportOptions;

// Opens the script editor over the holders and returns when the operator closed it; the scripts that
// were saved are written into the holders' script objects, where the caller reads them back.
void RunScriptEditor(QWidget* parent, const CPointerArray<CCommonScriptHolder>& holders);
// The editor for the batch-type scripts page: the chosen named script (index from 1) with the global
// module, the others to read. What was saved goes into the records; true when anything changed.
bool EditBatchTypeScripts(QWidget* parent, CBatchTypeScripts& scripts, int32_t chosen);
// The editor for the export-by-script options: the export script and its global module.
bool EditExportScripts(QWidget* parent, CScriptExportOptions& options);
