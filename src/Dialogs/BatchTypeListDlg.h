#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDialog>

#include <array>
#include <memory>

class CBatchType;
class CWorkspace;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the batch-type manager asks the operator in dialogs of its own; tests answer instead.
class IBatchTypeListPrompts
{
public:
    virtual ~IBatchTypeListPrompts() = default;
    // A question with Yes and No (yesNo) or OK and Cancel; true for Yes or OK.
    virtual bool Confirm(const CUnicodeString& text, bool yesNo) = 0;
    // The batch types' password; true when it was given (the list is then unlocked).
    virtual bool AskPassword() = 0;
    // The batch-type wizard over a new type; true when the operator finished it.
    virtual bool RunWizard(CBatchType& type) = 0;
    // The properties sheet over the type; true when the operator confirmed it.
    virtual bool EditProperties(CBatchType& type) = 0;
    // Where to import from or export to; false when cancelled.
    virtual bool ChooseStorage(bool import, CUnicodeString& location, bool& requiredSet) = 0;
    // What to export; false when cancelled.
    virtual bool ChooseExport(bool hasSelection, bool& exportAll, CUnicodeString& password) = 0;
};

// The batch-type manager: every batch type but the unsorted one with its name and scan source, sorted by
// a column; copy, properties, delete, rename in place, and import, export and reset of the whole list.
// While the batch types are locked, every change asks for their password first. Each change writes the
// batch-types file.
class CBatchTypeListDlg : public QDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        ListId = 1033,
        NewId = 1035,
        CopyId = 1037,
        PropertiesId = 1034,
        DeleteId = 1174,
        ExportId = 1182,
        ImportId = 1183,
        ResetId = 1184,
    };

    // Without prompts the manager runs its own dialogs and message boxes.
    CBatchTypeListDlg(CWorkspace& workspace, QWidget* parent = nullptr,
                      std::unique_ptr<IBatchTypeListPrompts> prompts = {});
    ~CBatchTypeListDlg() override;

    QTreeWidget* GetList() const { return m_list; }
    // The batch types of the selected rows, in row order.
    std::vector<CBatchType*> GetSelectedTypes() const;

    void OnNew();
    void OnCopy();
    void OnProperties();
    void OnDelete();
    void OnExport();
    void OnImport();
    void OnReset();
    // Sorts by the column, reversing its direction.
    void OnColumnClicked(int column);
    // Starts renaming the selected row (nothing while the batch types are locked).
    void StartRename();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillList();
    QTreeWidgetItem* AddRow(CBatchType* type);
    void UpdateRow(QTreeWidgetItem* row);
    void Sort();
    void UpdateButtons();
    void OnRenamed(QTreeWidgetItem* row, int column);
    // False when the lock is on and the operator did not give the password.
    bool PassLock(bool writeLock);
    void SaveList();
    // Runs a command; its errors are shown and what it did stays done.
    void Run(const std::function<void()>& command);

    CWorkspace& m_workspace;
    std::unique_ptr<IBatchTypeListPrompts> m_prompts;
    QTreeWidget* m_list;
    QPushButton* m_copy;
    QPushButton* m_properties;
    QPushButton* m_delete;
    QPushButton* m_export;
    int m_sortColumn = 0;
    std::array<int, 2> m_directions = {1, 1};
    bool m_filling = false;
};
