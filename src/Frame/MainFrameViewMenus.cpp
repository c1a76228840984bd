/*
 * Builds the context menus of the tree and the page view from command lists: a view hands over a
 * menu name and a position, and the menu is made, shown and destroyed within that call. Its items
 * are the registry's own actions, shared with the toolbars.
 */
#include "Frame/MainFrame.h"

#include "Frame/BatchTreeView.h"
#include "Frame/CommandRegistry.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Shell/CommandTexts.h"
#include "Shell/ContextMenuTable.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

void CMainFrame::ConnectViewMenus()
{
    const auto show = [this](const char* menu, const QPoint& globalPos) { PopUpContextMenu(menu, globalPos); };
    m_treeView->ShowContextMenu = show;
    m_pageView->ShowContextMenu = show;
    QToolBar* navigation = m_pageViewFrame->GetNavigationToolBar();
    for (const int32_t id : {Command::PreviousPage, Command::NextPage})
        navigation->addAction(m_commands->Action(id));
}

std::unique_ptr<QMenu> CMainFrame::MakeContextMenu(const char* name)
{
    CArray<int32_t> commands;
    for (const int32_t id : ContextMenus::GetMenuCommands(name))
        commands.Add(id);
    CleanPopupCommands(commands);
    if (commands.IsEmpty())
        return nullptr;
    // The selection may have changed by the click that opened the menu.
    UpdateCommands();
    // Adding an existing action leaves its ownership alone, so the registry's actions outlive the
    // menu.
    auto menu = std::make_unique<QMenu>(this);
    for (const int32_t id : commands) {
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(m_commands->Action(id));
    }
    return menu;
}

void CMainFrame::PopUpContextMenu(const char* name, const QPoint& globalPos)
{
    // A null menu means that no command was left to show. exec blocks until the menu closes.
    if (const std::unique_ptr<QMenu> menu = MakeContextMenu(name))
        menu->exec(globalPos);
}
