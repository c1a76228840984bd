/*
 * Checks the tables and rules behind the main window: its placement, the Tab order, commands with
 * their state and texts, the toolbar, and the context menus. The tests share no fixture; each
 * builds plain values, passes them to a function and compares the result. Command IDs tie the
 * parts together, since GetCommandTable lists the known ones and the menus may hold only these. In
 * menus and toolbars the ID 0 is a separator. CCommandState is a snapshot of the workspace from
 * which the enabled state is worked out.
 */
#include "Shell/CommandTable.h"
#include "Shell/CommandTexts.h"
#include "Shell/ContextMenuTable.h"
#include "Shell/FocusRing.h"
#include "Shell/MainToolBarTable.h"
#include "Shell/WindowLayout.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The stored rectangle is relative to the work area; it is moved back only on the axis on which it lies
// wholly outside.
TEST(WindowLayoutTest, StoredRectangleIsPlacedOnTheWorkArea)
{
    // The work area starts at y 30, so even a rectangle that is not moved back shifts down: a
    // stored y of 50 becomes 80.
    const QRect work(0, 30, 1920, 1050);
    const struct
    {
        QRect stored;
        // An axis that lies outside goes to the start of the work area, and the size stays. A
        // stored y of 1100 becomes 1130, below the lower edge at 30 + 1050 = 1080, so it is set to
        // 30 while x stays 100. Touching an edge still counts as outside: -800 with a width of 800
        // ends exactly at 0.
        QRect placed;
    } cases[] = {
        {QRect(), QRect()},                                        // none stored: the system places it
        {QRect(100, 50, 800, 600), QRect(100, 80, 800, 600)},      // inside: offset by the work area
        {QRect(2000, 50, 800, 600), QRect(0, 80, 800, 600)},       // right of a monitor that is gone
        {QRect(-900, 50, 800, 600), QRect(0, 80, 800, 600)},       // left of it
        {QRect(100, 1100, 800, 600), QRect(100, 30, 800, 600)},    // below
        {QRect(100, -700, 800, 600), QRect(100, 30, 800, 600)},    // above, wholly
        {QRect(1500, -100, 800, 600), QRect(1500, -70, 800, 600)}, // overlaps both axes: not moved
        {QRect(-800, 50, 800, 600), QRect(0, 80, 800, 600)},       // right edge exactly at the left
        {QRect(1920, 50, 800, 600), QRect(0, 80, 800, 600)},       // left edge exactly at the right
        {QRect(2500, 2000, 400, 300), QRect(0, 30, 400, 300)},     // outside on both axes
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceMainWindowRect(c.stored, work), c.placed) << c.stored.x() << "," << c.stored.y();
    // A work area that does not start at the origin moves the rectangle with it.
    EXPECT_EQ(PlaceMainWindowRect(QRect(10, 10, 100, 100), QRect(1920, 0, 1280, 1024)), QRect(1930, 10, 100, 100));
}

TEST(WindowLayoutTest, PaneWidthAndShowCommand)
{
    // -1 means that no width is stored and takes a fifth of the window, rounded to the nearest:
    // 1003 / 5 = 200.6 gives 201 and 1002 / 5 = 200.4 gives 200. A stored 0 is a real width and is
    // kept.
    EXPECT_EQ(InitialBatchListWidth(-1, 1003), 201);
    EXPECT_EQ(InitialBatchListWidth(-1, 1002), 200);
    EXPECT_EQ(InitialBatchListWidth(-1, 0), 0);
    EXPECT_EQ(InitialBatchListWidth(0, 1003), 0);
    EXPECT_EQ(InitialBatchListWidth(350, 1003), 350);

    // The arguments are minimised, maximised, and maximised before being minimised. 3 stands for
    // maximised and 1 for normal, so a minimised state is never stored as such.
    EXPECT_EQ(StoredShowCommand(true, false, true), 3);  // minimised after having been maximised
    EXPECT_EQ(StoredShowCommand(true, false, false), 1); // minimised from normal
    EXPECT_EQ(StoredShowCommand(false, true, false), 3);
    // The third argument counts only for a minimised window.
    EXPECT_EQ(StoredShowCommand(false, false, true), 1);
}

// The Tab ring with every member, and with members missing.
TEST(FocusRingTest, TabAndShiftTabFollowTheRing)
{
    using namespace FocusPlace;
    // Only a value field has an index; the other places carry -1, and the comparison of targets
    // includes it.
    const CFocusTarget page{PageView, -1}, tree{BatchTree, -1}, list{BatchTypeList, -1}, other{Other, -1};
    auto field = [](int32_t i) { return CFocusTarget{ValueField, i}; };
    // The members are whether the ring has the batch-type list, whether it has the tree, and the
    // number of value fields.
    const CFocusRing all{true, true, 3};
    const CFocusRing noList{false, true, 3};
    const CFocusRing treeOnly{false, true, 0};
    const CFocusRing pageOnly{false, false, 0};
    const CFocusRing listAndFields{true, false, 2};
    const struct
    {
        CFocusRing ring;
        CFocusTarget now;
        bool forward;
        // Forward the full ring runs page, fields 0 to 2, list, tree and page again; back from the
        // list it enters at the last field. Missing members are left out, so with treeOnly page
        // and tree simply alternate. From a place outside the ring, Tab goes to the tree if there
        // is one and otherwise to the page.
        CFocusTarget next;
    } cases[] = {
        {all, page, true, field(0)},
        {all, page, false, tree},
        {all, tree, true, page},
        {all, tree, false, list},
        {all, field(0), true, field(1)},
        {all, field(2), true, list},
        {all, field(0), false, page}, // never back into the previous item's fields
        {all, field(1), false, field(0)},
        {all, {Panel, -1}, true, field(0)},
        {all, list, true, tree},
        {all, list, false, field(2)},
        {all, other, true, tree},
        {noList, field(2), true, tree},
        {noList, tree, false, field(2)},
        {treeOnly, page, true, tree},
        {treeOnly, page, false, tree},
        {treeOnly, tree, false, page},
        {treeOnly, other, false, page},
        {pageOnly, page, true, page},
        {pageOnly, page, false, page},
        {pageOnly, other, true, page},
        {listAndFields, page, false, list},
        {listAndFields, field(1), true, list},
        {listAndFields, other, true, page},
    };
    for (const auto& c : cases) {
        const CFocusTarget next = NextFocus(c.ring, c.now, c.forward);
        EXPECT_EQ(next, c.next) << "from " << c.now.place << "/" << c.now.field << (c.forward ? " Tab" : " Shift+Tab")
                                << " got " << next.place << "/" << next.field;
    }
    // One batch type, the tree collapsed and the panel closed: Tab is not the ring's.
    EXPECT_FALSE(pageOnly.IsActive(false));
    // A ring of the page alone becomes active only through the argument; one that has the tree is
    // active without it.
    EXPECT_TRUE(pageOnly.IsActive(true));
    EXPECT_TRUE(treeOnly.IsActive(false));
}

// Every command is in the table once, with an update entry for all but the options, the batch-type list
// and the script-toolbar buttons; each has a menu text.
TEST(CommandTableTest, EveryCommandOnceWithItsUpdateEntry)
{
    // Holds the IDs met so far: it shows up an ID that is in the table twice and gives the total
    // for the count at the end.
    QSet<int32_t> seen;
    int32_t scriptButtons = 0;
    for (const CCommandEntry& entry : GetCommandTable()) {
        EXPECT_FALSE(seen.contains(entry.id)) << entry.id;
        seen.insert(entry.id);
        // The application's own commands are always there, like the options and the batch-type list.
        const QSet<int32_t> alwaysEnabled{Command::Options,    Command::BatchTypeList, Command::Exit,
                                          Command::HelpTopics, Command::Support,       Command::WebSite,
                                          Command::Feedback,   Command::About};
        // The check works both ways: a command outside this group without an update entry fails,
        // and so does one inside it that has an entry.
        const bool withoutUpdate = alwaysEnabled.contains(entry.id) || IsScriptButtonCommand(entry.id);
        EXPECT_EQ(entry.hasUpdate, !withoutUpdate) << entry.id;
        if (IsScriptButtonCommand(entry.id))
            ++scriptButtons;
        else {
            // Script buttons are only counted here, because their texts come from the script
            // toolbar and not from the command.
            EXPECT_FALSE(GetCommandText(entry.id).isEmpty()) << entry.id;
            EXPECT_FALSE(GetCommandStatusText(entry.id).isEmpty()) << entry.id;
        }
    }
    // These totals are fixed on purpose: adding or removing a command means changing them, and a
    // new command needs both texts and usually an update entry.
    EXPECT_EQ(scriptButtons, 30);
    EXPECT_EQ(seen.size() - scriptButtons, 84);
    EXPECT_EQ(GetCommandTip(Command::NewBatch), u"New Batch"_s);
}

namespace
{
// The starting point for the states below: one batch type and one active batch with pages, which
// is selected. Fields that are not set here keep the defaults of CCommandState.
CCommandState Idle()
{
    CCommandState s;
    s.hasCurrentBatchType = true;
    s.batchTypeCount = 1;
    s.batchCount = 1;
    s.hasActiveBatch = true;
    s.activeBatchHasPages = true;
    s.activeBatchHasTypeName = true;
    s.selectedCount = 1;
    // The kinds used here are 0 for nothing, 1 for a batch, 2 for a document and 3 for a page.
    s.selectionKind = 1;
    return s;
}
} // namespace

// The enabled state of commands for a table of workspace states.
TEST(CommandTableTest, EnabledStateFollowsTheWorkspace)
{
    using namespace Command;
    // Copies the idle state and applies one change to the copy, so a state differs from idle only
    // in the fields that its lambda names.
    const auto with = [](auto change) {
        CCommandState s = Idle();
        change(s);
        return s;
    };
    const CCommandState idle = Idle();
    const CCommandState scanning = with([](CCommandState& s) { s.scanning = true; });
    const CCommandState exporting = with([](CCommandState& s) { s.exportInPlace = true; });
    // No type is chosen while the types are locked, so neither a new batch nor a scan can be
    // started.
    const CCommandState lockedNoType = with([](CCommandState& s) {
        s.batchTypesLocked = true;
        s.hasCurrentBatchType = false;
        s.currentTypeIsUnsorted = true;
    });
    const CCommandState rescanTab = with([](CCommandState& s) {
        s.rescanTabActive = true;
        s.hasActiveBatch = false;
    });
    const CCommandState pages = with([](CCommandState& s) {
        s.selectionKind = 3;
        s.selectedCount = 2;
    });
    const CCommandState documents = with([](CCommandState& s) { s.selectionKind = 2; });
    const CCommandState nothingSelected = with([](CCommandState& s) {
        s.selectedCount = 0;
        s.selectionKind = 0;
    });
    const CCommandState empty = with([](CCommandState& s) {
        s.batchCount = 0;
        s.hasActiveBatch = false;
        s.selectedCount = 0;
        s.selectionKind = 0;
    });
    // canUndo is set as well, so that a refused undo comes from the connected script objects and
    // not from an empty undo stack; the undoable state is the counterpart.
    const CCommandState scripted = with([](CCommandState& s) {
        s.scriptObjectsConnected = true;
        s.canUndo = true;
    });
    const CCommandState undoable = with([](CCommandState& s) { s.canUndo = true; });
    const CCommandState cutPages = with([](CCommandState& s) { s.clipboardMarkKind = 3; });
    // Documents are marked for moving and a page within a document is the target, which cannot
    // take them, so pasting is refused.
    const CCommandState cutDocsOnPageInDoc = with([](CCommandState& s) {
        s.clipboardMarkKind = 2;
        s.selectionKind = 3;
        s.selectedIsPageInDocument = true;
    });
    // Scale 0 is the smallest, so zooming out is refused there and allowed from 1 on.
    const CCommandState tinyScale = with([](CCommandState& s) { s.thumbnailScale = 0; });
    const CCommandState smallScale = with([](CCommandState& s) { s.thumbnailScale = 1; });
    const CCommandState twoTypes = with([](CCommandState& s) { s.batchTypeCount = 2; });
    // Stage 2 marks a batch whose export failed and can be repeated, and stage 1 one that is being
    // exported and can be cancelled.
    const CCommandState failedBatch = with([](CCommandState& s) { s.selectedBatchInStage2 = true; });
    const CCommandState exportingBatch = with([](CCommandState& s) { s.selectedBatchInStage1 = true; });
    // A locked task batch takes no image files, although everything else is as in idle.
    const CCommandState taskBatch = with([](CCommandState& s) { s.singleSelectedIsLockedTaskBatch = true; });
    const CCommandState rescanServer = with([](CCommandState& s) { s.rescanServerKnown = true; });
    const CCommandState rescanServerScanning = with([](CCommandState& s) {
        s.rescanServerKnown = true;
        s.scanning = true;
    });
    const CCommandState rescanServerExporting = with([](CCommandState& s) {
        s.rescanServerKnown = true;
        s.exportInPlace = true;
    });
    const CCommandState thumbnailPages = with([](CCommandState& s) {
        s.selectionKind = 3;
        s.activeBatchHasServerBatch = true;
        s.selectedPageHasOnlyServerThumbnail = true;
    });
    // The same selection without a server batch: there is nowhere to load the images from, so the
    // command is off even though the page has only its thumbnail.
    const CCommandState thumbnailPagesNoServerBatch = with([](CCommandState& s) {
        s.selectionKind = 3;
        s.selectedPageHasOnlyServerThumbnail = true;
    });
    const CCommandState waiting = with([](CCommandState& s) {
        s.activeBatchIsRescanTask = true;
        s.activeBatchHasWaitingDocument = true;
        s.confirmTargetWaits = true;
    });
    // Waiting documents alone are not enough; the walking and confirming commands also need the
    // active batch to be a rescan task.
    const CCommandState waitingOutsideTask = with([](CCommandState& s) {
        s.activeBatchHasWaitingDocument = true;
        s.confirmTargetWaits = true;
    });

    const struct
    {
        const char* name;
        // A reference to one of the states above, which therefore have to outlive the table; a
        // temporary must not be put here.
        const CCommandState& state;
        int32_t command;
        bool enabled;
    } cases[] = {
        {"idle", idle, NewBatch, true},
        {"rescan tab", rescanTab, NewBatch, false},
        {"locked without type", lockedNoType, NewBatch, false},
        {"idle", idle, AddImageFiles, true},
        {"scanning", scanning, AddImageFiles, false},
        {"task batch", taskBatch, AddImageFiles, false},
        {"idle", idle, Scan, true},
        {"scanning", scanning, Scan, false},
        {"rescan tab without active batch", rescanTab, Scan, false},
        {"locked without type", lockedNoType, Scan, false},
        {"idle", idle, CancelScan, false},
        {"scanning", scanning, CancelScan, true},
        {"idle", idle, BatchTypes, true},
        {"exporting", exporting, BatchTypes, false},
        {"scripted", scripted, BatchTypes, false},
        {"idle", idle, BatchTypeFilter, false},
        {"two types", twoTypes, BatchTypeFilter, true},
        {"documents", documents, DissolveDocuments, true},
        {"pages", pages, DissolveDocuments, false},
        {"nothing selected", nothingSelected, EditDelete, false},
        {"idle", idle, EditDelete, true},
        {"undoable", undoable, EditUndo, true},
        {"scripted", scripted, EditUndo, false},
        {"idle", idle, EditRedo, false},
        {"pages", pages, EditCut, true},
        {"batches", idle, EditCopy, false},
        {"cut pages", cutPages, EditPaste, true},
        {"idle", idle, EditPaste, false},
        {"documents marked, page in document", cutDocsOnPageInDoc, EditPaste, false},
        {"empty", empty, EditSelectAll, false},
        {"idle", idle, EditSelectAll, true},
        {"pages", pages, RotateRight, true},
        {"batches", idle, RotateRight, false},
        {"pages", pages, RescanPages, true},
        {"tiny", tinyScale, ZoomOut, false},
        {"small", smallScale, ZoomOut, true},
        {"failed batch", failedBatch, RepeatExport, true},
        {"idle", idle, RepeatExport, false},
        {"exporting batch", exportingBatch, CancelExport, true},
        {"idle", idle, ItemProperties, true},
        {"exporting", exporting, ItemProperties, false},
        {"idle", idle, Options, true},
        {"idle", idle, ExportToHalvern, false},
        {"empty", empty, FirstScriptButton, true},
        {"idle", idle, RescanTasks, false},
        {"rescan server", rescanServer, RescanTasks, true},
        {"rescan server, scanning", rescanServerScanning, RescanTasks, false},
        {"rescan server, exporting", rescanServerExporting, RescanTasks, false},
        {"pages with server thumbnails", thumbnailPages, LoadServerImages, true},
        {"pages, batch without server batch", thumbnailPagesNoServerBatch, LoadServerImages, false},
        {"pages without server thumbnails", pages, LoadServerImages, false},
        {"waiting documents", waiting, NextWaitingDocument, true},
        {"waiting documents", waiting, PreviousWaitingDocument, true},
        {"waiting documents", waiting, ConfirmRescan, true},
        {"idle", idle, NextWaitingDocument, false},
        {"not a task batch", waitingOutsideTask, PreviousWaitingDocument, false},
        {"not a task batch", waitingOutsideTask, ConfirmRescan, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCommandEnabled(c.command, c.state), c.enabled) << c.name << ": " << c.command;

    // A scale command reports whether it is the current one, while a command that is never checked
    // gives no value at all, which is not the same as false.
    EXPECT_EQ(GetCommandCheck(ScaleSmall, smallScale), std::optional<bool>(true));
    EXPECT_EQ(GetCommandCheck(ScaleTiny, smallScale), std::optional<bool>(false));
    EXPECT_EQ(GetCommandCheck(NewBatch, idle), std::nullopt);
}

TEST(CommandTextsTest, PopupCleanUpAndScriptButtons)
{
    const struct
    {
        CArray<int32_t> shown;
        // 40011 is dropped from each list that has it. In the second row this brings two
        // separators together, and only one is kept. A run at the start shrinks to one as well but
        // is not removed altogether.
        CArray<int32_t> kept;
    } popups[] = {
        {{40012, 40011, 40013}, {40012, 40013}},
        {{40012, 0, 40011, 0, 40014}, {40012, 0, 40014}}, // one separator stays
        {{0, 0, 0, 40003}, {0, 40003}},
        {{40003}, {40003}},
    };
    for (const auto& popup : popups) {
        // The clean-up changes the list in place, so it works on a copy and the row stays intact.
        CArray<int32_t> commands = popup.shown;
        CleanPopupCommands(commands);
        EXPECT_EQ(QList<int32_t>(commands.begin(), commands.end()),
                  QList<int32_t>(popup.kept.begin(), popup.kept.end()));
    }

    CScriptToolbar toolbar;
    // The middle entry is a separator and takes up a place in the list but no button number: B
    // stands at index 2 and is button 1.
    for (const char* script : {"A", "<---------->", "B"}) {
        CScriptToolbarButton button;
        button.Script = QString::fromLatin1(script);
        toolbar.Buttons.Add(button);
    }
    EXPECT_EQ(GetScriptButtonScript(toolbar, Command::FirstScriptButton), u"A"_s);
    EXPECT_EQ(GetScriptButtonScript(toolbar, Command::FirstScriptButton + 1), u"B"_s); // the separator is skipped
    EXPECT_EQ(GetScriptButtonStatusText(toolbar, Command::FirstScriptButton + 1),
              Messages::Format(u"MSG_PY_RUN_SCRIPT_PROMPT"_s, {u"B"_s}));
    // Button 2 is past the last script. Status text and tip are then empty, and the key is not
    // shown on its own either.
    EXPECT_TRUE(GetScriptButtonStatusText(toolbar, Command::FirstScriptButton + 2).isEmpty());
    EXPECT_TRUE(GetScriptButtonTip(toolbar, Command::FirstScriptButton + 2, u"Ctrl+1"_s).isEmpty());
    // The key follows in parentheses only when there is one.
    EXPECT_EQ(GetScriptButtonTip(toolbar, Command::FirstScriptButton, u"Ctrl+1"_s), u"A (Ctrl+1)"_s);
    EXPECT_EQ(GetScriptButtonTip(toolbar, Command::FirstScriptButton, {}), u"A"_s);
}

// The main toolbar's places, export command and drop-down menus.
TEST(MainToolBarTableTest, PlacesAndDropDowns)
{
    using namespace Command;
    // The second argument tells whether a scan is running and swaps Scan for CancelScan at that
    // place only. The third is the command that the export place takes over as it is. A separator
    // gives 0.
    EXPECT_EQ(GetMainToolBarCommand(MainToolBarPlace::Scan, false, ExportToFtp), Scan);
    EXPECT_EQ(GetMainToolBarCommand(MainToolBarPlace::Scan, true, ExportToFtp), CancelScan);
    EXPECT_EQ(GetMainToolBarCommand(MainToolBarPlace::Export, false, ExportToFtp), ExportToFtp);
    EXPECT_EQ(GetMainToolBarCommand(MainToolBarPlace::FirstSeparator, false, ExportToFtp), 0);
    EXPECT_EQ(GetMainToolBarCommand(MainToolBarPlace::RescanTasks, true, ExportToFtp), RescanTasks);

    const struct
    {
        bool rescanTask;
        int32_t destination;
        // A batch of a rescan task goes to the server whatever destination is set. Otherwise 0, 1,
        // 2 and 4 have commands of their own, and the remaining values, here 3 and 9, fall back to
        // the folder.
        int32_t command;
    } exports[] = {
        {false, 0, ExportToFolder}, {false, 1, ExportToFtp},    {false, 2, ExportToServer}, {false, 3, ExportToFolder},
        {false, 4, ExportByScript}, {false, 9, ExportToFolder}, {true, 0, ExportToServer},  {true, 4, ExportToServer},
    };
    for (const auto& e : exports)
        EXPECT_EQ(ActiveBatchExportCommand(e.rescanTask, e.destination), e.command) << e.destination;

    // Turned into a QList so that the contents can be compared with a list written in place.
    const auto list = [](const CArray<int32_t>& a) { return QList<int32_t>(a.begin(), a.end()); };
    EXPECT_EQ(list(GetMainToolBarDropDown(0)), (QList<int32_t>{Scan, ScanWithSource, 0, CancelScan}));
    EXPECT_EQ(list(GetMainToolBarDropDown(2)),
              (QList<int32_t>{ExportToFolder, ExportToFtp, ExportToServer, ExportByScript, 0, UnsortedExportOptions}));
    EXPECT_EQ(list(GetMainToolBarDropDown(4)), QList<int32_t>{RescanTasks});
    // The way back from a command to the group whose menu holds it: CancelScan is in menu 0 and
    // ExportByScript in menu 2. A command that is in none of them gives -1.
    EXPECT_EQ(GetMainToolBarCommandGroup(CancelScan), 0);
    EXPECT_EQ(GetMainToolBarCommandGroup(ExportByScript), 2);
    EXPECT_EQ(GetMainToolBarCommandGroup(ExportDefault), -1);
}

// Stored band positions reorder the bands they name and set their width, visibility and row break; a
// stored band that is missing is skipped and still counts.
TEST(WindowLayoutTest, BandPositionsAreApplied)
{
    // The members are ID, width, visibility and row break. Band 3 comes last and hidden and band 0
    // starts a row, so the changes made by the stored values can be seen.
    CArray<CReBarBandPosition> created;
    for (int32_t id : {0, 1, 2, 4, 3})
        created.Add({id, 0, id != 3, id == 0});
    const auto ids = [](const CArray<CReBarBandPosition>& bands) {
        QList<int32_t> list;
        for (const CReBarBandPosition& band : bands)
            list << band.id;
        return list;
    };
    // Without stored positions the created order is kept.
    EXPECT_EQ(ids(ApplyBandPositions(created, {})), (QList<int32_t>{0, 1, 2, 4, 3}));

    // A band goes to the index of its stored entry: 3 to index 0 and 1 to index 2. Entry 77 names
    // no band but uses up index 1; if it did not count, band 1 would land there and the order
    // would be 3, 1, 0, 2, 4.
    CArray<CReBarBandPosition> stored;
    stored.Add({3, 200, true, true});
    stored.Add({77, 50, true, false});
    stored.Add({1, 120, false, false});
    const CArray<CReBarBandPosition> applied = ApplyBandPositions(created, stored);
    EXPECT_EQ(ids(applied), (QList<int32_t>{3, 0, 1, 2, 4}));
    EXPECT_EQ(applied[0], (CReBarBandPosition{3, 200, true, true}));
    EXPECT_EQ(applied[2], (CReBarBandPosition{1, 120, false, false}));
    // A band that no entry names keeps all its values and only moves to make room.
    EXPECT_EQ(applied[1], created[0]); // index 1 was the missing band's turn
}

// Each view offers the menu of its selection's kind; the page view has none for the workspace. Every item is
// a command of the window.
TEST(ContextMenuTableTest, MenusFollowTheSelectionAndHoldWindowCommands)
{
    const struct
    {
        int32_t kind;
        bool workspaceMenu;
        // The flag matters only when nothing is selected: kind 3 gives its menu with the flag set
        // too. nullptr means that no menu is shown, as for the unknown kind 4.
        const char* menu;
    } cases[] = {
        {0, true, "IDR_PY_WORKSPACE_LOCAL"}, {0, false, nullptr},
        {1, false, "IDR_PY_BATCH_LOCAL"},    {2, false, "IDR_PY_DOCUMENT_LOCAL"},
        {3, true, "IDR_PY_PAGE_LOCAL"},      {4, true, nullptr},
    };
    for (const auto& c : cases) {
        const char* menu = ContextMenus::MenuOfSelection(c.kind, c.workspaceMenu);
        // Comparing as QString checks the text and not the address, and fromLatin1 turns nullptr
        // into a null string, so rows without a menu work as well.
        EXPECT_EQ(QString::fromLatin1(menu), QString::fromLatin1(c.menu)) << c.kind << c.workspaceMenu;
    }
    QSet<int32_t> known;
    for (const CCommandEntry& entry : GetCommandTable())
        known << entry.id;
    for (const char* name :
         {"IDR_PY_WORKSPACE_LOCAL", "IDR_PY_BATCH_LOCAL", "IDR_PY_DOCUMENT_LOCAL", "IDR_PY_PAGE_LOCAL"}) {
        const std::span<const int32_t> commands = ContextMenus::GetMenuCommands(name);
        EXPECT_FALSE(commands.empty()) << name;
        // 0 is a separator and not a command, so it is let through without being in the table. Any
        // other ID that is missing there would be a menu item that the window does not know.
        for (const int32_t id : commands)
            EXPECT_TRUE(id == 0 || known.contains(id)) << name << " " << id;
    }
    // An unknown name gives an empty list, which is why the four real menus are checked above for
    // not being empty: a misspelt name would otherwise pass unnoticed.
    EXPECT_TRUE(ContextMenus::GetMenuCommands("IDR_PY_UNKNOWN").empty());
}
