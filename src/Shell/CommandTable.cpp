/*
 * Holds the list of the main window's commands and decides, from a snapshot of the window's and
 * workspace's facts, which are enabled and which carry a mark. The table is put together at
 * compile time from the listed commands and the range of script buttons. The questions about
 * enabling and marks are plain functions of the command number and the state: they change nothing
 * and keep nothing, so their answers are only as fresh as the state passed in.
 */
#include "Shell/CommandTable.h"

#include "Shell/ExportCommandRules.h"

#include <array>

namespace
{
// Both ends belong to the range: 40151 - 40122 + 1 gives 30 buttons.
constexpr int32_t ScriptButtonCount = Command::LastScriptButton - Command::FirstScriptButton + 1;

// The commands in map order; the script-toolbar range follows.
using namespace Command;
// A command added with true needs a case in IsCommandEnabled, or its default keeps the command
// disabled. Entries with false are not meant to be asked there: Exit or About, for instance, would
// get false although they are always enabled.
constexpr CCommandEntry Listed[] = {
    {NewBatch, true},
    {AddImageFiles, true},
    {NewDocument, true},
    {DissolveDocuments, true},
    {EditDelete, true},
    {BatchTypes, true},
    {BatchTypeProperties, true},
    {BatchTypeFilter, true},
    {RescanTasks, true},
    {Scan, true},
    {ScanWithSource, true},
    {ScanInsert, true},
    {RescanPages, true},
    {CancelScan, true},
    {UnsortedExportOptions, true},
    {ExportToFolder, true},
    {ExportToFtp, true},
    {ExportToServer, true},
    {ExportToHalvern, true},
    {ExportByScript, true},
    {ExportDefault, true},
    {CancelExport, true},
    {RepeatExport, true},
    {DeleteEmptyPages, true},
    {SeparateAgain, true},
    {Options, false},
    {ToggleBatchList, true},
    {ToggleRegParams, true},
    {ShowBatchRegParams, true},
    {ShowDocumentRegParams, true},
    {ToggleMainToolbar, true},
    {ToggleTreeToolbar, true},
    {TogglePageViewToolbar, true},
    {ToggleNavigationToolbar, true},
    {ToggleRescanToolbar, true},
    {ToggleScriptToolbar, true},
    {ToggleStatusBar, true},
    {NextScale, true},
    {ZoomIn, true},
    {ZoomOut, true},
    {ScaleTiny, true},
    {ScaleSmall, true},
    {ScaleMedium, true},
    {ScaleLarge, true},
    {ScaleSingle, true},
    {ScaleZoom, true},
    {PreviousPage, true},
    {NextPage, true},
    {PreviousDocument, true},
    {NextDocument, true},
    {EditSelectAll, true},
    {CollapseAll, true},
    {RotateRight, true},
    {RotateLeft, true},
    {Rotate180, true},
    {FlipHorizontal, true},
    {FlipVertical, true},
    {Invert, true},
    {ConvertToBW, true},
    {Deskew, true},
    {Despeckle, true},
    {CropTool, true},
    {EraseTool, true},
    {ChangeResolution, true},
    {LoadServerImages, true},
    {ItemProperties, true},
    {RenameItem, true},
    {EditUndo, true},
    {EditRedo, true},
    {EditCut, true},
    {EditCopy, true},
    {EditPaste, true},
    {RunScript, true},
    {CustomizeScriptToolbar, true},
    {NextWaitingDocument, true},
    {PreviousWaitingDocument, true},
    {ConfirmRescan, true},
    {BatchTypeList, false},
    {Exit, false},
    {HelpTopics, false},
    {Support, false},
    {WebSite, false},
    {Feedback, false},
    {About, false},
};

// The array has exactly one place for each listed command and each script button. As it is built
// in a constant expression, writing past its end would not compile.
constexpr auto Table = [] {
    std::array<CCommandEntry, std::size(Listed) + ScriptButtonCount> table{};
    size_t n = 0;
    for (const CCommandEntry& entry : Listed)
        table[n++] = entry;
    for (int32_t id = FirstScriptButton; id <= LastScriptButton; ++id)
        table[n++] = {id, false};
    return table;
}();

// Content of the active batch may change: without a rescan task, or with one that is rescanned entirely.
bool ActiveBatchEditable(const CCommandState& s)
{
    return s.hasActiveBatch && (!s.activeBatchIsRescanTask || s.activeBatchNeedsRescanEntirely);
}

// While the batch types are locked, content changes need a current batch type.
bool LockAllows(const CCommandState& s)
{
    return !s.batchTypesLocked || s.hasCurrentBatchType;
}

// While the batch types are locked, the unsorted batch type takes no page changes.
bool LockAllowsPageWork(const CCommandState& s)
{
    return !s.batchTypesLocked || !s.currentTypeIsUnsorted;
}

// On the rescan tab a scan needs an active batch; elsewhere this sets no condition.
bool ScanTabAllows(const CCommandState& s)
{
    return !s.rescanTabActive || s.hasActiveBatch;
}

// Kind 3 is pages. The count is tested as well, so a kind without any selected item does not pass.
bool PagesSelected(const CCommandState& s)
{
    return s.selectedCount > 0 && s.selectionKind == 3;
}
} // namespace

// The span refers to a constant of static storage and stays valid for the whole run.
std::span<const CCommandEntry> GetCommandTable()
{
    return Table;
}

bool IsScriptButtonCommand(int32_t id)
{
    return id >= Command::FirstScriptButton && id <= Command::LastScriptButton;
}

// The same command has no case in IsCommandEnabled, so it is disabled there as well as hidden.
bool IsHiddenCommand(int32_t id)
{
    return id == Command::ExportToHalvern;
}

// Combines the few lock and selection rules above with the conditions of each command. A condition
// used by several commands belongs in those helpers, so that the commands stay in step.
bool IsCommandEnabled(int32_t id, const CCommandState& s)
{
    using namespace Command;
    // Tested ahead of the switch because the buttons are a range of numbers without cases of their
    // own.
    if (IsScriptButtonCommand(id))
        return true;
    switch (id) {
    case NewBatch:
        return !s.rescanTabActive && LockAllows(s);
    case AddImageFiles:
        return s.selectedCount == 1 && !s.scanning && LockAllows(s) && !s.singleSelectedIsLockedTaskBatch;
    case NewDocument:
        return ActiveBatchEditable(s) && LockAllows(s) && PagesSelected(s) && s.selectedPagesMakeDocument;
    case DissolveDocuments:
        return ActiveBatchEditable(s) && s.selectedCount > 0 && s.selectionKind == 2 && LockAllows(s);
    case EditDelete:
        return s.selectedCount > 0 && !s.selectedDocumentsOfLockedTaskBatch;
    case BatchTypes:
        return !s.exportInPlace && !s.scanning && !s.scriptObjectsConnected;
    case BatchTypeProperties:
        return !s.exportInPlace && !s.scanning && s.hasCurrentBatchType && !s.scriptObjectsConnected;
    case BatchTypeFilter:
        return s.batchTypeCount > 1;
    case Scan:
        return !s.scanning && LockAllows(s) && ScanTabAllows(s);
    // With the batch types locked, a source may be chosen only if there is a current type and it
    // brings no scan source of its own; unlocked, neither matters.
    case ScanWithSource:
        return !s.scanning && (!s.batchTypesLocked || (s.hasCurrentBatchType && !s.currentTypeHasScanSource)) &&
               ScanTabAllows(s);
    case ScanInsert:
        return !s.scanning && s.selectedCount == 1 && LockAllowsPageWork(s);
    case RescanPages:
        return !s.scanning && PagesSelected(s) && LockAllowsPageWork(s);
    case CancelScan:
        return s.scanning;
    case UnsortedExportOptions:
        return !s.exportInPlace && !s.currentTypeHasOwnExportOptions &&
               (!s.batchTypesLocked || !s.currentTypeIsUnsorted);
    // Stage 1 is a running export and stage 2 a failed one, so cancelling and repeating look at
    // different batches. Only repeating must wait for an export in place to end.
    case CancelExport:
        return s.selectionKind == 1 && s.selectedCount > 0 && s.selectedBatchInStage1;
    case RepeatExport:
        return !s.exportInPlace && s.selectionKind == 1 && s.selectedCount > 0 && s.selectedBatchInStage2;
    // The selection part matches what ChooseBatchesToRework asserts: more than one batch selected,
    // or an active batch with pages. Loosening it here would let the command run into that
    // assertion.
    case DeleteEmptyPages:
        return LockAllowsPageWork(s) && ((s.selectionKind == 1 && s.selectedCount > 1) || s.activeBatchHasPages);
    // The active batch must also be editable, but several selected batches are not tested for it,
    // since SeparateBatchesAgain passes over those it may not separate.
    case SeparateAgain:
        return LockAllowsPageWork(s) &&
               ((s.selectionKind == 1 && s.selectedCount > 1) || (s.activeBatchHasPages && ActiveBatchEditable(s)));
    case Options:
    case NextScale:
    case ZoomIn:
    case ToggleMainToolbar:
    case ToggleTreeToolbar:
    case TogglePageViewToolbar:
    case ToggleNavigationToolbar:
    case ToggleRescanToolbar:
    case ToggleScriptToolbar:
    case ToggleStatusBar:
    case ToggleBatchList:
    case ToggleRegParams:
    case ScaleTiny:
    case ScaleSmall:
    case ScaleMedium:
    case ScaleLarge:
    case ScaleSingle:
    case ScaleZoom:
    case BatchTypeList:
        return true;
    case ShowBatchRegParams:
    case ShowDocumentRegParams:
        return s.regParamsOpen;
    // Scale 0 is the smallest, so there is nothing further out; zooming in has no such limit here.
    case ZoomOut:
        return s.thumbnailScale != 0;
    case EditSelectAll:
        return s.batchCount > 0;
    case RotateRight:
    case RotateLeft:
    case Rotate180:
    case FlipHorizontal:
    case FlipVertical:
    case Invert:
    case ConvertToBW:
    case Deskew:
    case Despeckle:
    case ChangeResolution:
        return PagesSelected(s) && LockAllowsPageWork(s);
    // Unlike the commands above, which take any number of pages, these tools need a page view and
    // exactly one selected page.
    case CropTool:
    case EraseTool:
        return s.hasPageView && s.selectedCount == 1 && s.selectionKind == 3 && LockAllowsPageWork(s);
    case ItemProperties:
        return s.selectedCount == 1 && !s.exportInPlace;
    // Renaming goes by the focus item of the tree, not by the selection, so an empty selection is
    // accepted.
    case RenameItem:
        return s.batchTreeFocused && s.focusItemRenamable && s.selectedCount <= 1;
    case EditUndo:
        return !s.scriptObjectsConnected && s.canUndo;
    case EditRedo:
        return !s.scriptObjectsConnected && s.canRedo;
    case EditCut:
    case EditCopy:
        return s.selectedCount > 0 && (s.selectionKind == 2 || s.selectionKind == 3);
    // Files and marked pages can go to any single selected target. Marked documents cannot go to a
    // page inside a document: with mark kind 2 and such a page selected, paste is enabled only if
    // the clipboard also holds files.
    case EditPaste:
        return s.selectedCount == 1 && (!s.batchTypesLocked || s.activeBatchHasTypeName) &&
               (s.clipboardHasFiles || s.clipboardMarkKind == 3 ||
                (s.clipboardMarkKind == 2 && !s.selectedIsPageInDocument));
    case ExportToFolder:
    case ExportToFtp:
    case ExportToServer:
    case ExportByScript:
        // The type got from the command is used directly as an index, so for these four commands
        // it must lie within 0 to 4, the size of exportAllowed.
        return !s.exportInPlace && s.selectedCount > 0 && s.exportAllowed[GetExportTypeOfCommand(id)];
    case ExportDefault:
        return !s.exportInPlace && s.selectedCount > 0 && s.exportDefaultAllowed;
    case PreviousPage:
        return s.previousPageEnabled;
    case NextPage:
        return s.nextPageEnabled;
    case PreviousDocument:
        return s.previousDocumentEnabled;
    case NextDocument:
        return s.nextDocumentEnabled;
    case CollapseAll:
        return s.batchListOpen && s.treeHasExpandedItems;
    case RunScript:
        return s.currentTypeHasScripts;
    case RescanTasks:
        return !s.exportInPlace && !s.scanning && s.rescanServerKnown;
    case LoadServerImages:
        return PagesSelected(s) && s.activeBatchHasServerBatch && s.selectedPageHasOnlyServerThumbnail;
    // Both directions share one answer: it says that a waiting document exists, not on which side
    // of the selection it lies.
    case NextWaitingDocument:
    case PreviousWaitingDocument:
        return s.activeBatchIsRescanTask && s.activeBatchHasWaitingDocument;
    case ConfirmRescan:
        return s.activeBatchIsRescanTask && s.confirmTargetWaits;
    case CustomizeScriptToolbar:
        return !s.exportInPlace && !s.scanning && s.currentTypeHasScripts;
    default:
        // The Halvern server is not offered.
        return false;
    }
}

// No value means the command has no mark at all, while false means it has one that is not set;
// callers must keep the two apart.
std::optional<bool> GetCommandCheck(int32_t id, const CCommandState& s)
{
    using namespace Command;
    switch (id) {
    case BatchTypeFilter:
        return s.batchTypeFilterOn;
    case ToggleBatchList:
        return s.batchListOpen;
    case ToggleRegParams:
        return s.regParamsOpen;
    // This command and the next read one flag in opposite senses, so exactly one of them is
    // marked, even while the panel is closed and both are disabled.
    case ShowBatchRegParams:
        return !s.showDocumentRegParams;
    case ShowDocumentRegParams:
        return s.showDocumentRegParams;
    case ToggleMainToolbar:
        return s.mainToolbarShown;
    // The numbers index viewBandShown and do not follow the order of the command table, where the
    // rescan toolbar stands before the script toolbar; here script is 3 and rescan 4.
    case ToggleTreeToolbar:
        return s.viewBandShown[0];
    case TogglePageViewToolbar:
        return s.viewBandShown[1];
    case ToggleNavigationToolbar:
        return s.viewBandShown[2];
    case ToggleScriptToolbar:
        return s.viewBandShown[3];
    case ToggleRescanToolbar:
        return s.viewBandShown[4];
    case ToggleStatusBar:
        return s.statusBarShown;
    // With no tool chosen the state holds 0, which equals neither command, so both are unmarked.
    case CropTool:
    case EraseTool:
        return s.pageViewToolCommand == id;
    case ScaleTiny:
    case ScaleSmall:
    case ScaleMedium:
    case ScaleLarge:
    case ScaleSingle:
    case ScaleZoom:
        // The range is tested first because the scale indexes an array of six. Scale 2 gives
        // ScaleMedium, which alone is marked; a scale outside 0 to 5 leaves all six unmarked.
        return s.thumbnailScale >= 0 && s.thumbnailScale < 6 && ScaleCommands[s.thumbnailScale] == id;
    default:
        return std::nullopt;
    }
}
