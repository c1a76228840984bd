#pragma once

#include <QToolBar>

class CWorkspace;
class QAction;
class QComboBox;
class QGridLayout;
class QLabel;

// The batch-type band of the main window: the current batch type in a list of all types, a button that
// edits it and a check button for the batch tree's batch-type filter. The filter button is the window's
// filter command itself, so that it shows and sets the state the View menu does; the main window connects
// the list and the edit action to its commands.
class CBatchTypeToolBar : public QToolBar
{
public:
    explicit CBatchTypeToolBar(QAction& filterCommand, QWidget* parent = nullptr);

    // Refills the list from the workspace's batch types, sorted by name without case, the unsorted type
    // first under its own text; the current type is selected, none when no type has its identifier.
    void FillBatchTypes(const CWorkspace& workspace);
    // One row, or the label on a row of its own above the list.
    void SetSingleRow(bool singleRow);
    bool IsSingleRow() const { return m_singleRow; }
    QLabel& GetLabel() const { return *m_label; }

    QComboBox& GetList() const { return *m_list; }
    QAction& GetEditAction() const { return *m_edit; }
    QAction& GetFilterAction() const { return *m_filter; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGridLayout* m_cellLayout = nullptr;
    bool m_singleRow = false;
    QLabel* m_label;
    QComboBox* m_list;
    QAction* m_edit;
    QAction* m_filter;
};
