/*
 * Puts a caption, a tab bar and the batch tree one above the other and keeps tabs and tree filter
 * in step. A change of tab, by the operator or through SelectTabForBatch, arrives in the one
 * currentChanged handler, which sets the filter and gives the tree the focus. A batch belongs to
 * the second tab when its QVTaskID is other than -1.
 */
#include "Frame/BatchTreeFrame.h"

#include "Frame/BatchTreeView.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CBatchTreeFrame::CBatchTreeFrame(CWorkspace& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_tree(new CBatchTreeView(workspace, this)), m_tabs(new QTabBar(this))
{
    auto* caption = new QWidget(this);
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(4, 2, 2, 2);
    auto* title = new QLabel(Messages::Text(u"MSG_PY_BATCH_TREE_TITLE"_s), caption);
    auto* close = new QToolButton(caption);
    close->setAutoRaise(true);
    close->setText(u"\u2715"_s);
    captionLayout->addWidget(title, 1);
    captionLayout->addWidget(close);
    // The callback is looked up at the click, so it may be set after construction; without one the
    // button does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });

    m_tabs->setExpanding(false);
    m_tabs->addTab(Messages::Format(u"MSG_PY_BATCH_TAB_TITLE"_s, {u"0"_s}));
    m_tabs->addTab(Messages::Format(u"MSG_PY_RESCAN_TAB_TITLE"_s, {u"0"_s}));
    const CBatch* active = workspace.GetActiveBatch();
    const bool rescan = active && active->QVTaskID != -1;
    // The filter is set directly because the handler is connected only further down: adding and
    // choosing the first tabs would otherwise already run it and move the focus.
    m_tree->SetTabFilter(rescan);
    m_tabs->setCurrentIndex(rescan ? 1 : 0);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_tree->SetTabFilter(index != 0);
        setFocus();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(m_tabs);
    layout->addWidget(m_tree, 1);
    // The pane's focus is the tree's.
    setFocusProxy(m_tree);
    UpdateTabTitles();
}

void CBatchTreeFrame::SelectTabForBatch(const CBatch* batch)
{
    PY_ASSERT(batch);
    const int wanted = batch->QVTaskID != -1 ? 1 : 0;
    if (m_tabs->currentIndex() != wanted)
        m_tabs->setCurrentIndex(wanted);
}

void CBatchTreeFrame::UpdateTabTitles()
{
    int ordinary = 0;
    int rescan = 0;
    // Counts straight from the workspace, so batches the tree filters out are included: task IDs
    // -1, -1 and 7 give 2 and 1. The cast requires the workspace's direct children to be batches.
    for (const CWorkspaceItem* child = m_workspace.First(); child; child = child->Next())
        ++(CheckedCast<CBatch>(child)->QVTaskID == -1 ? ordinary : rescan);
    m_tabs->setTabText(0, Messages::Format(u"MSG_PY_BATCH_TAB_TITLE"_s, {QString::number(ordinary)}));
    m_tabs->setTabText(1, Messages::Format(u"MSG_PY_RESCAN_TAB_TITLE"_s, {QString::number(rescan)}));
}
