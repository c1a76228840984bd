#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <optional>
#include <span>

// The commands of the main window, by the numbers its menus, toolbars and keys send.
namespace Command
{
enum : int32_t
{
    ExportToServer = 40010,
    ExportToHalvern = 40011,
    ExportToFolder = 40012,
    ExportToFtp = 40013,
    UnsortedExportOptions = 40014,
    ZoomIn = 40023,
    ZoomOut = 40024,
    CancelScan = 40029,
    ExportDefault = 40031,
    CollapseAll = 40033,
    NextPage = 40034,
    PreviousPage = 40035,
    ScaleSingle = 40039,
    ScaleLarge = 40040,
    ScaleMedium = 40041,
    ScaleSmall = 40042,
    ScaleTiny = 40043,
    RotateRight = 40044,
    RotateLeft = 40045,
    Rotate180 = 40046,
    FlipHorizontal = 40047,
    FlipVertical = 40048,
    CropTool = 40049,
    Invert = 40050,
    ConvertToBW = 40051,
    Deskew = 40052,
    Despeckle = 40053,
    EraseTool = 40055,
    RescanPages = 40056,
    ScanInsert = 40057,
    DeleteEmptyPages = 40058,
    SeparateAgain = 40060,
    Options = 40061,
    NextScale = 40069,
    CancelExport = 40070,
    ToggleBatchList = 40072,
    ScaleZoom = 40076,
    ItemProperties = 40079,
    RepeatExport = 40080,
    RenameItem = 40081,
    Scan = 40085,
    ScanWithSource = 40086,
    BatchTypes = 40087,
    BatchTypeList = 40088,
    BatchTypeProperties = 40089,
    ToggleMainToolbar = 40090,
    ToggleTreeToolbar = 40092,
    TogglePageViewToolbar = 40093,
    ToggleStatusBar = 40095,
    BatchTypeFilter = 40098,
    ChangeResolution = 40100,
    RescanTasks = 40101,
    ExportByScript = 40104,
    RunScript = 40118,
    ToggleScriptToolbar = 40120,
    CustomizeScriptToolbar = 40121,
    FirstScriptButton = 40122,
    LastScriptButton = 40151,
    NextWaitingDocument = 40152,
    PreviousWaitingDocument = 40153,
    ConfirmRescan = 40154,
    ToggleRescanToolbar = 40155,
    ToggleRegParams = 40156,
    ShowBatchRegParams = 40157,
    ShowDocumentRegParams = 40158,
    NextDocument = 40159,
    PreviousDocument = 40160,
    ToggleNavigationToolbar = 40161,
    LoadServerImages = 40168,
    // The application's own commands (the application object handles them).
    Exit = 40001,
    HelpTopics = 40062,
    Support = 40063,
    WebSite = 40065,
    Feedback = 40066,
    About = 40068,
    NewBatch = 40003,
    NewDocument = 40004,
    DissolveDocuments = 40005,
    AddImageFiles = 40006,
    EditDelete = 57632,
    EditCopy = 57634,
    EditCut = 57635,
    EditPaste = 57637,
    EditSelectAll = 57642,
    EditUndo = 57643,
    EditRedo = 57644,
};

// The commands that set the thumbnail scale, by scale (0 to 5).
inline constexpr int32_t ScaleCommands[] = {ScaleTiny, ScaleSmall, ScaleMedium, ScaleLarge, ScaleSingle, ScaleZoom};
} // namespace Command

// One command of the main window: its number and whether an update handler decides its enabled state
// (the others are always enabled).
struct CCommandEntry
{
    int32_t id;
    bool hasUpdate;
};

// Every command of the main window, in the order of its message map; the script-toolbar buttons are one
// entry each.
std::span<const CCommandEntry> GetCommandTable();
bool IsScriptButtonCommand(int32_t id);
// Commands of this edition that are never offered: their menu items are removed.
bool IsHiddenCommand(int32_t id);

// The facts of the workspace and of the window that the update handlers decide on, read once per idle pass.
struct CCommandState
{
    // Scanning, exporting, scripts.
    bool scanning = false;
    bool exportInPlace = false;
    bool scriptObjectsConnected = false;
    // Batch types.
    bool batchTypesLocked = false;
    bool hasCurrentBatchType = false; // the current batch-type id is not empty
    bool currentTypeIsUnsorted = false;
    bool currentTypeHasOwnExportOptions = false;
    bool currentTypeHasScanSource = false;
    bool currentTypeHasScripts = false;
    int32_t batchTypeCount = 0;
    // The tree.
    bool rescanTabActive = false;
    bool batchTypeFilterOn = false;
    int32_t batchCount = 0;
    // The active batch.
    bool hasActiveBatch = false;
    bool activeBatchIsRescanTask = false;
    bool activeBatchNeedsRescanEntirely = false;
    bool activeBatchHasPages = false;
    bool activeBatchHasTypeName = false;
    bool activeBatchHasServerBatch = false;     // its QVBatchID is set
    bool activeBatchHasWaitingDocument = false; // a server document whose rescan is not confirmed
    // Rescan tasks: a server to ask is known; the selected pages hold one that has only its server
    // thumbnail (unchanged here); the confirm command's document has pages and waits.
    bool rescanServerKnown = false;
    bool selectedPageHasOnlyServerThumbnail = false;
    bool confirmTargetWaits = false;
    // The selection: count and kind (0 none, 1 batches, 2 documents, 3 pages).
    int32_t selectedCount = 0;
    int32_t selectionKind = 0;
    bool selectedBatchInStage1 = false;           // a selected batch is being exported
    bool selectedBatchInStage2 = false;           // a selected batch failed its export
    bool singleSelectedIsLockedTaskBatch = false; // a rescan-task batch without NeedRescanEntirely
    bool selectedDocumentsOfLockedTaskBatch = false;
    bool selectedIsPageInDocument = false;
    // The export commands a candidate batch (the selected batches, else the active batch) may take, by
    // destination type, and the default command; whether an export runs in place is not counted here.
    bool exportAllowed[5] = {};
    bool exportDefaultAllowed = false;
    // The steps of the document navigation from the selection in the active batch.
    bool previousPageEnabled = false;
    bool nextPageEnabled = false;
    bool previousDocumentEnabled = false;
    bool nextDocumentEnabled = false;
    // The batch tree has the keyboard focus; its focus item may take a new name.
    bool batchTreeFocused = false;
    bool focusItemRenamable = false;
    bool selectedPagesMakeDocument = false; // consecutive sibling pages, not all of their document
    // Undo and the clipboard marks (kind 2 documents, 3 pages; 0 none).
    bool canUndo = false;
    bool canRedo = false;
    int32_t clipboardMarkKind = 0;
    bool clipboardHasFiles = false;
    // The window.
    bool batchListOpen = false;
    bool regParamsOpen = false;
    bool showDocumentRegParams = false;
    bool statusBarShown = false;
    int32_t thumbnailScale = 0;
    bool treeHasExpandedItems = false;
    bool hasPageView = false;
    int32_t pageViewToolCommand = 0; // the crop or erase command of the page view's tool; 0 none
    // Visibility of the main toolbar and of the view bands 0 to 4.
    bool mainToolbarShown = false;
    bool viewBandShown[5] = {};
};

// Whether the command is enabled in that state. Commands whose update handler needs what the state does
// not hold answer false.
bool IsCommandEnabled(int32_t id, const CCommandState& state);
// The check or radio mark of the command; none for commands without one.
std::optional<bool> GetCommandCheck(int32_t id, const CCommandState& state);
