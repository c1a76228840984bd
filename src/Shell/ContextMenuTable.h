#pragma once

#include <cstdint>
#include <span>

// The context menus of the batch tree and the page view, by the kind of the workspace's selection. Their
// items are the main window's commands.
namespace ContextMenus
{
// The menu for a selection kind (0 none or the workspace, 1 batches, 2 documents, 3 pages); null when the
// view offers none. Only the batch tree has a menu for the workspace itself.
const char* MenuOfSelection(int32_t selectionKind, bool workspaceMenu);
// The commands of a menu in order, 0 for a separator; empty for an unknown name.
std::span<const int32_t> GetMenuCommands(const char* name);
} // namespace ContextMenus
