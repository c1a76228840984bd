/*
 * Holds the context menus as constant tables and answers two lookups on them. A caller first turns
 * the selection kind into a menu name, then the name into the list of commands. A null name gives
 * an empty list, so the first result can be passed on unchecked. The returned spans point into
 * constant arrays and stay valid for the whole run.
 */
#include "Shell/ContextMenuTable.h"

#include "Shell/CommandTable.h"

#include <cstring>

namespace
{
using namespace Command;

constexpr int32_t kWorkspaceMenu[] = {NewBatch, 0, EditPaste, 0, CollapseAll};
constexpr int32_t kBatchMenu[] = {Scan,     AddImageFiles, NewDocument, 0, ExportDefault, 0, EditCut,
                                  EditCopy, EditPaste,     EditDelete,  0, RenameItem,    0, ItemProperties};
constexpr int32_t kDocumentMenu[] = {ScanInsert,        RescanPages, 0,          EditCut,
                                     EditCopy,          EditPaste,   EditDelete, 0,
                                     DissolveDocuments, RenameItem,  0,          ItemProperties};
constexpr int32_t kPageMenu[] = {ScanInsert, RescanPages, 0,           EditCut,     EditCopy,  EditPaste,
                                 EditDelete, 0,           RotateRight, RotateLeft,  Rotate180, 0,
                                 CropTool,   EraseTool,   0,           NewDocument, 0,         ItemProperties};

struct CMenu
{
    const char* name;
    std::span<const int32_t> commands;
};
// The position in this table is the selection kind, since MenuOfSelection uses the kind as the
// index: 2 gives the document menu. Reordering the rows would hand out the wrong menus.
constexpr CMenu kMenus[] = {{"IDR_PY_WORKSPACE_LOCAL", kWorkspaceMenu},
                            {"IDR_PY_BATCH_LOCAL", kBatchMenu},
                            {"IDR_PY_DOCUMENT_LOCAL", kDocumentMenu},
                            {"IDR_PY_PAGE_LOCAL", kPageMenu}};
} // namespace

namespace ContextMenus
{
const char* MenuOfSelection(int32_t selectionKind, bool workspaceMenu)
{
    if (selectionKind == 0)
        return workspaceMenu ? kMenus[0].name : nullptr;
    if (selectionKind >= 1 && selectionKind <= 3)
        return kMenus[selectionKind].name;
    return nullptr;
}

std::span<const int32_t> GetMenuCommands(const char* name)
{
    for (const CMenu& menu : kMenus) {
        // The null test must come before strcmp, which may not be given a null pointer.
        if (name && std::strcmp(menu.name, name) == 0)
            return menu.commands;
    }
    return {};
}
} // namespace ContextMenus
