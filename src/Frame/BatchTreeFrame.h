#pragma once

#include <QWidget>

#include <functional>

class CBatch;
class CBatchTreeView;
class CWorkspace;
class QLabel;
class QTabBar;

// The left pane of the main window: a caption with a close button above two tabs, ordinary batches and
// batches of rescan tasks, that both show the one batch tree with its tab filter set.
class CBatchTreeFrame : public QWidget
{
public:
    explicit CBatchTreeFrame(CWorkspace& workspace, QWidget* parent = nullptr);

    CBatchTreeView& GetTreeView() const { return *m_tree; }
    QTabBar& GetTabs() const { return *m_tabs; }
    // Shows the tab of the batch's kind.
    void SelectTabForBatch(const CBatch* batch);
    // Counts the batches of each kind into the tab titles.
    void UpdateTabTitles();

    // The caption's close button: the main window collapses the pane.
    std::function<void()> OnClose;

private:
    CWorkspace& m_workspace;
    CBatchTreeView* m_tree;
    QTabBar* m_tabs;
};
