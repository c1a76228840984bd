#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

// Edits the ordered names of the batch properties that the rescan-task list shows in its information
// column ("RescanTaskBatchParams" of the application settings). OK stores the list, after adding a name
// still typed in the edit; Cancel leaves it.
class CTaskBatchInfoDlg : public QDialog
{
public:
    explicit CTaskBatchInfoDlg(QWidget* parent);

    QLineEdit* NameEdit() const { return m_edit; }
    QListWidget* NameList() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* DeleteButton() const { return m_delete; }

    // The name in the edit, trimmed, goes after the last selected name (at the end without a selection),
    // unless the list has it in any letter case; then the listed or new entry is the only one selected.
    void AddName();
    // The selected names go; with the edit focused, the edit's text is cleared instead.
    void DeleteNames();
    // Every name is selected; with the edit focused, the edit's text is.
    void SelectAll();
    void accept() override;

private:
    void UpdateButtons();

    QLineEdit* m_edit;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_selectAll;
};
