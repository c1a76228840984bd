#pragma once

#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

#include <QTreeWidget>

#include <functional>

class QLineEdit;

// The named scripts of a batch type with their events, edited in place: the name by F2, the event in a
// drop-down list of the event column. New scripts are asked for in the new-script dialog; deleting asks
// first. Changes go straight into the scripts and the toolbar buttons given.
class CScriptListCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    // The new-script dialog: true when the operator confirmed a name and an event.
    using TNewScript = std::function<bool(QWidget* parent, CUnicodeString& name, int32_t& event)>;
    // A question with Yes and No; true for Yes.
    using TConfirm = std::function<bool(const CUnicodeString& text)>;
    // The script editor over the scripts, on the named script of the index (from 1).
    using TEditScripts = std::function<void(QWidget* parent, CBatchTypeScripts& scripts, int32_t index)>;

    // Without functions the list runs the new-script dialog, the script editor and message boxes.
    CScriptListCtrl(CBatchTypeScripts& scripts, CScriptToolbar& toolbar, QWidget* parent = nullptr,
                    TNewScript newScript = {}, TConfirm confirm = {}, TEditScripts editScripts = {});

    static QString GetEventCaption(int32_t event);

    void FillList();
    // Inserts a new script after the last selected row (at the end without a selection), then edits it.
    void AddScript();
    // Opens the script editor on the first selected script.
    void EditScript();
    // Deletes the selected scripts after the question.
    void DeleteScripts();
    // The script of the row takes the event (another script loses it).
    void SetEvent(int row, int32_t event);
    // Selects and focuses every row.
    void SelectAllListItems();
    // The in-place editor of a script's name while it is open, or null.
    QLineEdit* GetNameEditor() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnRenamed(QTreeWidgetItem* row, int column);
    void ShowRow(int row);

    CBatchTypeScripts& m_scripts;
    CScriptToolbar& m_toolbar;
    TNewScript m_newScript;
    TConfirm m_confirm;
    TEditScripts m_editScripts;
    bool m_filling = false;
};
