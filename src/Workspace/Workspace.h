#pragma once

#include "Platform/Objects/Object.h"
#include "Services/Process/HeapReserve.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"
#include "Workspace/Edits/ItemMoveRecord.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/ImageFiles/PendingMoves.h"
#include "Workspace/Items/WorkspaceItem.h"
#include "Workspace/Storage/IdentifierSpace.h"
#include "Workspace/Storage/StartupFileCheck.h"
#include "Workspace/Storage/WorkspaceJournal.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class CBatch;
class CDocument;
class CPage;
class CScriptWorkspace;
class CWorkspaceScriptSpace;
class IWorkspaceCallback;

// A document to be made again with its batch: the document's own fields and item tables.
class CBatchDocumentRecord
{
public:
    int32_t ItemId = -1;
    CUnicodeString Name;
    CUnicodeString NameSchema;
    int32_t Priority = 2;
    CUnicodeString Barcode;
    CRegistrationParams RegistrationParameters;
    int32_t QVDocumentID = -1;
    CUnicodeString Comment;
    CUnicodeString TemplateName;
    CMap<CUnicodeString, CUnicodeString> CustomProperties;
    CMap<CUnicodeString, int32_t> AttachmentIDs;
    CArray<CLoadedAttachment> LoadedAttachments;
};

// The root of the item tree and the owner of everything the operator works on: the batches, the batch
// types, the undo history, the identifiers and the selection. It lives in "workspace.xml" in the
// application-data folder. The main window makes one, opens it once at start-up, saves it after every
// command and closes it at the end; destroying it only releases it.
class CWorkspace : public CWorkspaceItem, public IBatchTypesHost
{
public:
    explicit CWorkspace(IWorkspaceCallback* callback);
    ~CWorkspace() override;

    int32_t GetType() const override { return ItemType::Workspace; }
    CUnicodeString GetName() const override;
    // The workspace belongs to no batch: an internal error.
    CBatch* GetBatch() const override;
    bool Serialize(CXmlElement element, bool reading, bool forExport) override;
    CWorkspaceItem* CreateChild(int32_t kind) override;
    bool IsSelected() const override { return false; }
    void SetSelected(bool selected) override;

    // Loads the batch types and the workspace file, rebuilds the identifiers in use and removes the files
    // no identifier uses, and makes the first batch when the current batch type asks for one.
    void Open();
    // The look at every page's files that Open starts runs on while the window shows; its findings are
    // reported when they come in. FinishFileChecks waits for them and reports them now. Items made
    // meanwhile keep their files: the identifiers handed out until the findings are weighed are noted, and
    // free identifiers that name a file are passed over until then.
    void FinishFileChecks();
    bool AreFileChecksPending() const;
    // Writes the file when something changed or the file is missing. Failures raise; the changes then
    // stay marked for the next try.
    void Save();
    // The last save of an opened workspace: the batch types, the file written whole, the task files of
    // the partly exported tasks and the closing marker. A failure raises and leaves the workspace open,
    // so that the caller may say so and try again; a workspace destroyed open is released without it.
    void Close();
    IWorkspaceCallback* GetCallback() const { return m_callback; }
    // A test's failure: each start while it is set calls it once the workspace file is read, where it may
    // raise.
    static void SetAfterFileRead(std::function<void()> fail);

    // Script objects that hear about changes of the tree.
    void RegisterScriptObject(CScriptWorkspace* object);
    void UnregisterScriptObject(CScriptWorkspace* object);
    const CArray<CScriptWorkspace*>& GetScriptObjects() const { return m_scriptObjects; }
    // The main window closes: the script objects are told, and failing event scripts are no longer shown.
    void SetClosing();
    bool IsClosing() const { return m_closing; }
    // The operator asks to close the window: the script objects are told, then the current batch type's
    // "OnStationClosing" script runs as any event script does, with an object of its own that works, and what
    // it says is shown. False when the script said no (its Result): the window stays open and the workspace
    // is not closing. A closing script that ends with an error has not said no.
    bool RequestClose();
    // Whether the window may close, as a script's Exit asks: the "OnStationClosing" script runs as above, and
    // nothing else changes, whatever it answers.
    bool MayClose();
    // Runs the script that the batch type of the first item (or the current type) has for the event
    // (ScriptEvent); true when none ran or it succeeded. Nothing runs while undo replays or when the
    // setting "DisableEventScripts" was set at the first event. With report, a failing script raises its
    // message ("ERR_PY_FROM_STRING") unless the workspace is closing. The export record and text belong
    // to the export events only.
    bool RunEventScript(int32_t event, const CUnicodeString& info, const CWorkspaceItemArray& items, bool report,
                        const CPtr<IObject>& exportRecord = nullptr, const CUnicodeString& exportText = {});
    // Runs one script of a batch type with the global module through the script host, handing it a
    // workspace script object; true when the script succeeded (or no script host is available), and for a
    // closing script (OnStationClosing) that ended with an error; message receives what it said. Unless
    // silent or closing, a failure or a message is shown. Saves the workspace afterwards, unless an import is
    // running (CImportScope).
    bool RunScript(const CBatchTypeScript& script, const CBatchTypeScript& globalModule, int32_t event,
                   const CUnicodeString& info, const CWorkspaceItemArray& items, bool silent, CUnicodeString& message,
                   const CPtr<IObject>& exportRecord = nullptr, const CUnicodeString& exportText = {});
    // Held while an import adds pages: the save after each of its event scripts joins the import's own
    // next save, so a script costs no durable save of its own per page. The import saves before it lets go.
    // Memory that a large import freed is given back to the system when it lets go.
    class CImportScope
    {
    public:
        explicit CImportScope(CWorkspace& workspace) : m_workspace(workspace) { ++m_workspace.m_importsRunning; }
        ~CImportScope();
        CImportScope(const CImportScope&) = delete;
        CImportScope& operator=(const CImportScope&) = delete;

    private:
        CWorkspace& m_workspace;
        CFreeHeapGiveBack m_giveBack;
    };

    // Identifiers of items and export tasks.
    int32_t AllocateBatchItemID() { return m_nextBatchItemID++; }
    int32_t AllocateDocumentItemID() { return m_nextDocumentItemID++; }
    int32_t AllocatePageItemID() { return m_nextPageItemID++; }
    int32_t AllocateTaskID();
    int32_t GetCurrentTaskID() const { return m_currentTaskID; }
    void SetCurrentTaskID(int32_t taskId);

    // Lookups. FindItem resolves a key; with searchAll a page or document that is no longer in the batch
    // of the key is searched in the other batches.
    CWorkspaceItem* FindItem(int32_t batchId, int32_t documentId, int32_t pageId, bool searchAll) const;
    CWorkspaceItem* FindItem(const CWorkspaceItemKey& key, bool searchAll = false) const;
    CBatch* FindBatchByID(int32_t batchId) const;
    void RegisterBatch(CBatch* batch);
    void UnregisterBatch(CBatch* batch);
    CBatch* FindBatchByServerTaskID(int32_t qvTaskId) const;
    CBatch* FindBatchByPartlyExportTask(int32_t taskId) const;
    // Whether a page of any batch names the file as its source.
    bool HasPageFromFile(const CUnicodeString& path) const;
    // Whether a page of any batch has the item identifier.
    bool HasPageItem(int32_t pageItemId) const;
    // The record of files to move that are taken in and still to remove; the changes mark the workspace
    // as modified.
    void AddPendingMove(const CPendingMoves::CRecord& record);
    void ForgetPendingMove(const CUnicodeString& path);

    // File identifiers: a free one is registered as in use; freeing one deletes its files.
    int32_t AllocatePageID();
    int32_t AllocateRawImageID(int32_t references);
    void AddRawImageRef(int32_t rawId);
    void ReleaseRawImage(int32_t rawId);
    void FreePageID(int32_t pageId);
    int32_t AllocateScanProfileID() override;
    void FreeScanProfileID(int32_t id) override;
    int32_t AllocateToolbarBitmapID() override;
    void FreeToolbarBitmapID(int32_t id) override;
    int32_t AllocateAttachmentID();
    void FreeAttachmentID(int32_t id);
    bool AreBatchTypesWriteLocked() const override;
    const CIdentifierSpace& GetPageIDs() const { return m_pageIDs; }
    const CIdentifierSpace& GetRawImageIDs() const { return m_rawImageIDs; }
    const CIdentifierSpace& GetScanProfileIDs() const { return m_scanProfileIDs; }
    const CIdentifierSpace& GetToolbarBitmapIDs() const { return m_toolbarBitmapIDs; }
    const CIdentifierSpace& GetAttachmentIDs() const { return m_attachmentIDs; }
    // A batch that reading drops (its export is complete): its files go with it once the workspace file
    // no longer names it, unless an item that stays uses them.
    void NoteDroppedBatch(const CBatch& batch);
    // An item whose selection mark reading took as none (a value other than a true or false one): counted for
    // the start's log.
    void NoteOddSelectionMark() { ++m_oddSelectionMarks; }

    // Names. CheckItemName gives the reason of a refusal in message.
    static bool CheckItemName(CUnicodeString name, bool isBatch, CUnicodeString& message);
    // The name of a new batch of the type, from the type's batch naming schema; nameSchema receives the
    // schema when it holds registration tags.
    CUnicodeString MakeDefaultBatchName(const CUnicodeString& typeUID, const CRegistrationParams& params,
                                        CUnicodeString& nameSchema) const;
    // Renames the batch from its name schema and its present registration values.
    void MakeUniqueName(CBatch* batch);
    bool HasBatchNamed(const CUnicodeString& name) const { return HasChildNamed(name); }

    // Batches.
    // Makes a batch after the predecessor (first without one), with undo; a missing name is made from the
    // type's schema. Outside undo and redo the batch-creation event script runs; null when it removed
    // the batch.
    CBatch* AddBatch(CBatch* predecessor, int32_t itemId, const CUnicodeString& typeUID, int32_t qvTaskId,
                     bool needRescanEntirely, const CUnicodeString& comment, const CRegistrationParams* params,
                     CUnicodeString name, CUnicodeString nameSchema, const int32_t* priority,
                     const CArray<CBatchDocumentRecord>* documents, bool recheckType);
    // Deletes batches (in tree order) with undo, as one group; a batch being exported or locked refuses
    // before anything changes. Unless keepSelection, a neighbouring batch is selected afterwards.
    void DeleteBatch(CBatch* batch, bool keepSelection);
    void DeleteBatches(const CWorkspaceItemArray& batches, bool keepSelection);
    // Makes the type the current one; an active batch of another type stops being active.
    void OnBatchTypeChanged(const CUnicodeString& typeUID);
    // Checks every page against the page-size limits again, after batch types changed.
    void UpdateAllBatchTypes();
    // Whether a page has been given a page-size warning in this run (warnings are not stored): until then a
    // batch whose type checks nothing has nothing to clear.
    bool MayHavePageSizeWarnings() const { return m_pageSizeWarningsGiven; }
    void NotePageSizeWarnings() { m_pageSizeWarningsGiven = true; }
    // Whether saves add to the journal; until they can, the next save writes the file whole.
    bool JournalFollows() const { return m_journal.Follows(); }
    int32_t GetBatchCount() const;
    CBatch* GetActiveBatch() const { return m_activeBatch; }
    void SetActiveBatch(CBatch* batch);
    CUnicodeString GetCurrentBatchTypeUID() const { return m_currentBatchTypeUID; }
    void SetCurrentBatchTypeUID(const CUnicodeString& uid);

    // Change notification: every change of the tree is reported here.
    void OnItemsModified(const CWorkspaceItemArray& items);
    void OnItemModified(CWorkspaceItem* item);
    // Pages whose place in their batch changed: reported as modified, but what the file holds of each page
    // is the same, so only their batches carry modified marks.
    void OnPagesRenumbered(const CWorkspaceItemArray& pages);
    void OnItemsAdded(const CWorkspaceItemArray& items);
    void OnItemAdded(CWorkspaceItem* item);
    // Before items leave the tree: unless keepSelection, they and the items below them lose their
    // selection and clipboard marks; the focus never stays on them.
    void OnItemsRemoving(const CWorkspaceItemArray& items, bool keepSelection);
    void OnItemRemoving(CWorkspaceItem* item, bool keepSelection);
    // While the items are told that they leave the tree (the selection changes first): whether the item is one
    // of them or below one. A move puts them back after that.
    bool IsLeavingTree(const CWorkspaceItem& item) const;
    // After an item left the tree, before it is destroyed.
    void OnItemDeleted(CWorkspaceItem* item);
    // The page view redraws the page.
    void NotifyItemChanged(CPage* page);

    // Moving, copying and regrouping documents and pages (WorkspaceMoves.cpp, WorkspaceCopies.cpp); none
    // saves the workspace.
    // inside: an item put at a target becomes its first child, else it goes right after it; further items
    // follow the one placed before them.
    // Moves documents only or pages only, all of one batch, recording into the caller's undo group; a
    // refusal is shown as a warning and leaves the tree as it was (false).
    bool MoveItems(const CWorkspaceItemArray& items, CWorkspaceItem* target, bool inside, bool keepSelection);
    // Carries out a move and records its undo; every refusal comes before the first change and is raised.
    // A failure while the items are taken out and put in puts them all back where they were.
    void ExecuteMoveRecords(const CArray<CItemMoveRecord>& records, bool keepSelection);
    // Copies pages and documents (mixed) to the target as one undo group, asking the operator about each
    // page that fails (abort, retry, ignore); the target ends as the last item made. noSelect leaves the
    // selection alone.
    void InsertPages(const CWorkspaceItemArray& items, CWorkspaceItem*& target, bool inside, bool noSelect);
    // Makes a new document of a run of consecutive sibling pages, splitting the document they were in;
    // null when none was made or it stayed empty. Records into the caller's undo group.
    CDocument* CreateDocumentFromPages(const CWorkspaceItemArray& pages, const CUnicodeString& name);

    // Image files added as pages at the target (ImageFileAdder.h), as one undo step; the caller saves.
    // AddImageFiles puts each failing file to the operator (abort, retry, ignore), reports progress and
    // selects the pages added. AddImageFile returns the file's page count, -1 for a file that is no image,
    // and raises its failures; added receives the pages made, in the file's order.
    void AddImageFiles(const CArray<CUnicodeString>& files, CWorkspaceItem* target, bool inside);
    int32_t AddImageFile(const CUnicodeString& path, CWorkspaceItem* target, bool inside,
                         CWorkspaceItemArray* added = nullptr);

    // Replaces the batch types by the set the data-capture server requires, or else by the file of
    // "Shell"/"BatchTypesAutoImportPath" (unless skipAutoImportPath). A set that cannot be fetched or read
    // leaves the present one; every failure is shown here.
    void UpdateBatchTypes(bool skipAutoImportPath);

    // Questions to the main window; without one the answers are Abort and not busy.
    int32_t AskAbortRetryIgnore(const CUnicodeString& message);
    bool IsCallbackBusy() const;
    // The views refuse the operator's changes (drops, drags, renames) while this holds.
    bool IsCallbackChangingItems() const;
    void CancelScanning();

    // Selection.
    int32_t GetSelectionCount() const { return static_cast<int32_t>(m_selectedItems.size()); }
    int32_t GetSelectionType() const { return m_selectionType; }
    CWorkspaceItem* GetFocusItem() const { return m_focusItem; }
    // The selected items in pre-order.
    void GetSelection(CWorkspaceItemArray& items) const;
    // The first selected item in pre-order, or with last the last one; with a batch, the first or last of
    // those below it. Null when there is none.
    CWorkspaceItem* GetSelectedEnd(const CBatch* batch, bool last) const;
    // A click: add with Ctrl, range with Shift.
    void SelectItem(CWorkspaceItem* item, bool add, bool range);
    void NotifySelectionChanged(const CWorkspaceItemArray& items, bool final);
    void OnItemSelectionChanged(CWorkspaceItem* item, bool final);
    // Ctrl-click: the item becomes the focus item and its selection is toggled.
    void SetFocusItem(CWorkspaceItem* item);
    // Selects the items that are not selected (when they may join the selection), deselects the others.
    void ToggleSelection(const CWorkspaceItemArray& items);
    void DeselectItem(CWorkspaceItem* item);
    void DeselectItems(const CWorkspaceItemArray& items);
    void ClearSelection();
    // Deselects the selected items below the item.
    void DeselectSubtree(CWorkspaceItem* item);
    // A click that a view defers until the mouse button is released or a drag starts.
    void RememberFocusItem(CWorkspaceItem* item, bool toggle);
    void RestoreFocus(bool dragStarting);
    void ForgetFocusItem();
    // Set by the views while they drag items; setting it twice is an internal error.
    bool IsDragInProgress() const { return m_dragInProgress; }
    void SetDragInProgress(bool inProgress);

    // Clipboard marks of cut and copied documents or pages.
    void CutSelection();
    void CopySelection();
    void ClearClipboardMarks();
    // The marked items in pre-order.
    void GetClipboardItems(CWorkspaceItemArray& items) const;
    void ClearClipboardMarksInSubtree(CWorkspaceItem* item);
    int32_t GetClipboardMarkCount() const { return m_clipboardMarkCount; }
    int32_t GetClipboardMarkKind() const { return m_clipboardMarkKind; }

    CBatchTypes BatchTypes;
    CUndoStack UndoStack;
    // The batch-types password the operator last unlocked the list with, and the copy kept in the file.
    CItemValue<CUnicodeString, CWorkspace> BatchTypesPassword;
    CUnicodeString StoredBatchTypesPassword;
    // While the previous version's data is imported: which one (2 or 1); 0 otherwise.
    int32_t PreviousVersionFound = 0;
    // Read and written with the file; changed through AddPendingMove and ForgetPendingMove.
    CPendingMoves PendingMoves;

private:
    // Tells every registered script object that the workspace closes: what they hold no longer works.
    void CloseScriptObjects();
    // markItems: the items themselves get modified marks.
    void ReportItemsModified(const CWorkspaceItemArray& items, bool markItems);
    void LoadWorkspaceFile();
    // False when the file could not be read, or what the start makes of the items read failed; the file is
    // then kept aside.
    bool ReadWorkspaceFile(const CUnicodeString& path);
    void KeepUnreadableFileAside(const CUnicodeString& path, const CUnicodeString& reason);
    // Keeps a damaged journal, with a copy of the file it follows, where the next save cannot remove it.
    void KeepDamagedJournalAside(const CUnicodeString& path, const CUnicodeString& damage);
    // Tells the operator, and the log, what the start found damaged and what it kept.
    static void WarnAndLog(const CUnicodeString& text);
    void EnsureUnsortedBatchType();
    void DeleteAllBatches();
    // The selection as the items read are marked, without the marks the selection rules forbid (logged); the
    // marks that reading took as none are logged too.
    void RebuildSelection();
    // The batch of the selection, or the one the file names among the selected batches, becomes active.
    void ActivateSelectedBatch();
    void CreateFirstBatch();
    // Writes the workspace file whole; the journal starts again after it.
    void WriteFile();
    // Saving by journal (WorkspaceJournaling.cpp): false when the journal cannot follow the file or has
    // grown enough, and the file must be written whole.
    bool AppendJournalRecord();
    // Writes what changed below the item since the last save into its "Items" element; false when new
    // children find no room between the slots of their neighbours.
    static bool WriteChanges(CWorkspaceItem* item, CXmlElement items);
    // The tree is in the file just written whole: nothing in it is changed any more.
    void NoteWholeFileWritten();
    bool IsAnythingModified() const;
    void ClearModifiedMarks();
    void SaveOnClose();
    void RewritePartlyExportTaskFiles();

    // Identifiers in use after loading, and the files nobody uses.
    void RebuildIdentifiers();
    // A page read with an identifier that another page has already, and its entry among the pages whose
    // files the start-up check looks for.
    struct CRepeatedPage
    {
        static constexpr size_t kNotLooked = SIZE_MAX;
        CPage* Page;
        size_t FileEntry;
    };
    // An attachment read with an identifier that another attachment has already: the item, and the name.
    struct CRepeatedAttachment
    {
        CWorkspaceItem* Item;
        CUnicodeString Name;
    };
    // The identifiers that the item and the items below it use; pages and attachments whose identifier
    // another has already go to the repeated ones, pages whose files the check looks for to filePages.
    void RegisterItemIdentifiers(CWorkspaceItem* item, const CBatch& batch, std::vector<CRepeatedPage>& repeatedPages,
                                 std::vector<CRepeatedAttachment>& repeatedAttachments,
                                 std::vector<CStartupFileCheck::CPageFiles>& filePages);
    // The attachment identifiers of the item itself.
    void RegisterAttachmentIDs(CWorkspaceItem* item, std::vector<CRepeatedAttachment>& repeated);
    // Two pages, or two attachments, with one identifier would share their files, and freeing one would
    // delete the other's: the later one gets copies under a free identifier that names no file, which the
    // check then looks for. No file that is there is written over.
    void GiveFilesOfTheirOwn(const std::vector<CRepeatedPage>& repeatedPages,
                             const std::vector<CRepeatedAttachment>& repeatedAttachments,
                             std::vector<CStartupFileCheck::CPageFiles>& filePages);
    // The look at the files of the workspace on disk (WorkspaceFileChecks.cpp): the pages that have no
    // image file are marked and the operator is told; the files that nothing names go to a folder of this
    // start below the kept files, or, when a file that may name them could not be read, keep their
    // identifiers from being handed out.
    void StartFileChecks(std::vector<CStartupFileCheck::CPageFiles> pages);
    void ReportPagesWithoutImages(const std::vector<CStartupFileCheck::CPageFiles>& pages);
    void KeepUnusedFilesAside(const CStartupFileCheck::CInput& checked, const CStartupFileCheck::CResult& result,
                              CIdentifierSpace* const* spaces);
    // The file identifier spaces in the order the start-up check numbers them.
    enum TFileSpace : int32_t
    {
        PageSpace,
        RawImageSpace,
        ScanProfileSpace,
        ToolbarBitmapSpace,
        AttachmentSpace,
        FileSpaceCount
    };
    std::array<CIdentifierSpace*, FileSpaceCount> FileSpaces();
    int32_t AllocateFileID(TFileSpace space, int32_t references);
    // The check goes with what it found, unweighed; the identifiers handed out are no longer noted.
    void DropFileChecks();
    // Whether the file of that space belongs to a batch that reading dropped and no item uses it now.
    bool IsFileOfDroppedBatch(int32_t space, const CUnicodeString& name);
    // After the first whole write of the file: the files of the batches that reading dropped and that no
    // item uses are removed.
    void RemoveFilesOfDroppedBatches();
    // The folders of the kept files that a start made more than the days given ago go, each with a line
    // in the log.
    static void RemoveOldKeptFiles(int32_t days);
    // The files that writes cut short by the end of an earlier run left under temporary names go, with a line
    // in the log; first thing in Open, before this process writes a file of its own under such a name.
    static void RemoveLeftoverFiles();

    // Items may be put into a batch of a server rescan task that is not rescanned entirely only at a
    // page or into a document: "ERR_PY_MODIFY_QV_BATCH" otherwise.
    static void CheckRescanTaskTarget(const CWorkspaceItem* target, bool inside);

    bool CanSelect(CWorkspaceItem* item) const;
    // The first selected item in pre-order, looked for only when not known; null without a selection.
    CWorkspaceItem* GetFirstSelected() const;
    // The selected documents or pages sorted by their places in the tree; false when one of them has no
    // number in its batch yet.
    bool SortSelectionByPlace(CWorkspaceItemArray& items) const;
    // The tree changed: the first selected item is looked for again when it is needed.
    void ForgetFirstSelected() { m_firstSelected = nullptr; }
    void SetItemSelected(CWorkspaceItem* item, bool select, bool keepActive);
    void SelectItemCore(CWorkspaceItem* item, bool add, bool range);
    void SelectRange(CWorkspaceItem* item, CWorkspaceItem* anchor);
    // The item after this one in the tree as the tree view shows it, with its expanded items open except
    // those of closedKind (0: none).
    CWorkspaceItem* NextShown(CWorkspaceItem* item, int32_t closedKind) const;
    void SelectOnly(CWorkspaceItem* item);
    void MarkSelectionForClipboard(int32_t mark);
    // The views redraw the items; their content and export state did not change.
    void NotifyItemsRedraw(const CWorkspaceItemArray& items);
    CBatch* FindNextBatchToSelect(const CWorkspaceItemArray& batches) const;

    IWorkspaceCallback* m_callback;
    CBatch* m_activeBatch = nullptr;
    int32_t m_activeBatchIndex = -1;
    CUnicodeString m_currentBatchTypeUID;

    // The changes saved since the workspace file was written whole.
    CWorkspaceJournal m_journal;
    int64_t m_wholeFileSize = 0;

    // The items whose selection mark is set, so that selection work follows the selection, not the tree.
    QSet<CWorkspaceItem*> m_selectedItems;
    int32_t m_selectionType = 0;
    // The selection marks of the file being read that were taken as none.
    int32_t m_oddSelectionMarks = 0;
    CWorkspaceItem* m_focusItem = nullptr;
    // The first selected document or page; null when not known.
    mutable CWorkspaceItem* m_firstSelected = nullptr;
    bool m_selectionBatching = false;
    CWorkspaceItemArray m_pendingSelected;
    CWorkspaceItemArray m_pendingDeselected;
    CWorkspaceItem* m_rememberedItem = nullptr;
    const CWorkspaceItemArray* m_itemsLeaving = nullptr;
    bool m_rememberedToggle = false;
    bool m_dragInProgress = false;
    int32_t m_clipboardMarkCount = 0;
    int32_t m_clipboardMarkKind = 0;

    CMap<int32_t, CBatch*> m_batchesByID;
    int32_t m_currentTaskID = 1;
    int32_t m_nextBatchItemID = 0;
    int32_t m_nextDocumentItemID = 0;
    int32_t m_nextPageItemID = 0;
    CIdentifierSpace m_pageIDs;
    CIdentifierSpace m_rawImageIDs;
    CIdentifierSpace m_scanProfileIDs;
    CIdentifierSpace m_toolbarBitmapIDs;
    CIdentifierSpace m_attachmentIDs;
    // The workspace file or its journal could not be read whole in this run: files stay where they are.
    bool m_workspaceFileUnreadable = false;
    // The file identifiers of the batches that reading dropped, space by space, and whether their files
    // are still to be removed.
    std::array<QSet<int32_t>, FileSpaceCount> m_droppedFileIDs;
    bool m_droppedFilesPending = false;

    CArray<CScriptWorkspace*> m_scriptObjects;
    // Made at the first script run.
    std::unique_ptr<CWorkspaceScriptSpace> m_scriptSpace;
    bool m_closing = false;
    // The closing script runs to answer whether the window may close.
    bool m_askingToClose = false;
    bool m_pageSizeWarningsGiven = false;
    int32_t m_importsRunning = 0;
    // "DisableEventScripts" as read at the first event of the run.
    std::optional<bool> m_eventScriptsDisabled;
    // Open ran: the workspace is saved when it is destroyed.
    bool m_opened = false;
    // Stopped first when the workspace goes: what it found then is not reported.
    std::unique_ptr<CStartupFileCheck> m_fileCheck;
    // Why the last Close failed, for the log line of a workspace destroyed open.
    CUnicodeString m_closeFailure;
};
