/*
 * Gives a script its view of one batch, document or page: calls arrive through the member table at
 * the end, are checked here and then go on to the item, its workspace or the run. GetItem is the
 * gate that script members pass before they touch the item, and it throws once the deleted mark is
 * set. MarkDeleted and MarkAlive carry that mark on to the objects the wrapper handed out, so they
 * shut and open together with it. Move and Copy share CheckPlace, which settles the target before
 * the tree changes. Refusals go out through GenerateCheck, and the code after such a call relies
 * on it not returning.
 */
#include "Workspace/Scripts/ScriptWorkspaceItem.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageFileSaver.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/ScriptPageTransforms.h"
#include "Workspace/Scripts/ScriptWorkspaceItems.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

// Makes one of the three info objects, chosen by the item's type, and leaves the other two null;
// the null tests in OnItemModified and in the marking methods rest on that. The properties and
// attachments are made for every kind, so those are marked without a test.
CScriptWorkspaceItem::CScriptWorkspaceItem(CWorkspaceItem* item, CWorkspaceScriptObject* run) : m_item(item), m_run(run)
{
    PY_ASSERT(item && run);
    switch (item->GetType()) {
    case ItemType::Batch:
        m_batchInfo = MakeObject<CScriptBatchInfo>(CheckedCast<CBatch>(item), run);
        break;
    case ItemType::Document:
        m_documentInfo = MakeObject<CScriptDocumentInfo>(CheckedCast<CDocument>(item));
        break;
    case ItemType::Page:
        m_pageInfo = MakeObject<CScriptPageInfo>(CheckedCast<CPage>(item));
        break;
    // An item of any other type would end up with no info object at all.
    default:
        PY_ASSERT(false);
    }
    // What a script sets goes with the next save.
    m_scriptProperties = MakeObject<CScriptProperties>(item->CustomProperties);
    m_attachments = MakeObject<CAttachments>(item);
}

CScriptWorkspaceItem::~CScriptWorkspaceItem()
{
    // What the wrapper handed out may outlive it; none of it may reach the item again.
    MarkDeleted();
}

// The mark is tested on each call, so a member learns of a removal that happened since the last
// one. Code that holds on to the returned pointer loses that test.
CWorkspaceItem* CScriptWorkspaceItem::GetItem() const
{
    CheckNotDeleted(m_deleted);
    return m_item;
}

// Serves the three info properties: a page asked for its BatchInfo ends in the error instead of
// giving the script a null object.
CWorkspaceItem* CScriptWorkspaceItem::GetItemOfKind(int32_t kind) const
{
    CWorkspaceItem* item = GetItem();
    if (item->GetType() != kind)
        GenerateCheck(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s);
    return item;
}

// Makes no deleted test of its own that would throw, so the Children member has to call GetItem
// first.
CScriptWorkspaceItems* CScriptWorkspaceItem::GetChildren()
{
    if (!m_children && m_item->GetType() != ItemType::Page) {
        m_children = MakeObject<CScriptWorkspaceItems>(m_item, m_run);
        // MarkDeleted reached only the objects that existed when it ran, so a collection made
        // later takes the mark over here.
        if (m_deleted)
            m_children->MarkDeleted();
    }
    return m_children.Get();
}

// Zero-based: the third child of a document gives 2. The collection of the parent answers, so the
// position comes from its map of children and not from a walk along the siblings for each
// question.
int32_t CScriptWorkspaceItem::GetIndex() const
{
    const CWorkspaceItem* item = GetItem();
    return m_run->ChildrenOf(item->Parent())->IndexOf(item);
}

// Passes the change on to a batch or document info; a page info is not told. At most one of the
// two exists, hence the else.
void CScriptWorkspaceItem::OnItemModified()
{
    if (m_batchInfo)
        m_batchInfo->OnItemModified();
    else if (m_documentInfo)
        m_documentInfo->OnItemModified();
}

// A script may still hold the info, properties, attachments or children object after it let go of
// the wrapper, so each gets the mark itself. An object added to this class that reaches the item
// has to be added here and in MarkAlive.
void CScriptWorkspaceItem::MarkDeleted()
{
    m_deleted = true;
    if (m_batchInfo)
        m_batchInfo->MarkDeleted();
    if (m_documentInfo)
        m_documentInfo->MarkDeleted();
    if (m_pageInfo)
        m_pageInfo->MarkDeleted();
    // Null until the children are first asked for. Only the collection is marked; the wrappers of
    // the child items are not reached from here and need their own marks.
    if (m_children)
        m_children->MarkDeleted();
    m_scriptProperties->MarkDeleted();
    m_attachments->MarkDeleted();
}

// Has to clear whatever MarkDeleted sets, or a part would go on refusing after the item is back in
// the tree. The children collection also drops the order it had read, so changes made in the
// meantime show up.
void CScriptWorkspaceItem::MarkAlive()
{
    m_deleted = false;
    if (m_batchInfo)
        m_batchInfo->MarkAlive();
    if (m_documentInfo)
        m_documentInfo->MarkAlive();
    if (m_pageInfo)
        m_pageInfo->MarkAlive();
    if (m_children)
        m_children->MarkAlive();
    m_scriptProperties->MarkAlive();
    m_attachments->MarkAlive();
}

// The trimmed text is what gets compared, checked and stored: " Invoice 7 " given to an item named
// "Invoice 7" changes nothing. All checks come before the one call that sets the name.
void CScriptWorkspaceItem::SetName(const CUnicodeString& text)
{
    CWorkspaceItem* item = GetItem();
    const int32_t kind = item->GetType();
    // A script can read the name of a page but not set it.
    if (kind == ItemType::Page)
        GenerateCheck(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s);
    const CUnicodeString name = text.trimmed();
    // Has to come before the search for used names, which could otherwise find the item itself and
    // report its own name as taken.
    if (name == item->GetName())
        return;
    const bool isBatch = kind == ItemType::Batch;
    CUnicodeString reason;
    if (!CWorkspace::CheckItemName(name, isBatch, reason))
        GenerateCheck(isBatch ? u"MSG_PY_BATCH_SCHEMA_INVALID"_s : u"MSG_PY_DOCUMENT_SCHEMA_INVALID"_s);
    // A batch name must be unique in the workspace, a document name only within its batch, so two
    // batches may each hold a document of the same name.
    if (isBatch) {
        CBatch* batch = CheckedCast<CBatch>(item);
        if (batch->GetWorkspace().HasBatchNamed(name))
            GenerateCheck(u"MSG_PY_USED_ITEM_NAME"_s);
        batch->SetName(name, {});
    } else {
        CDocument* document = CheckedCast<CDocument>(item);
        if (document->GetBatch()->HasDocumentNamed(name))
            GenerateCheck(u"MSG_PY_USED_ITEM_NAME"_s);
        document->SetName(name, {});
    }
}

void CScriptWorkspaceItem::SetSelected(bool selected)
{
    CWorkspaceItem* item = GetItem();
    CWorkspace& workspace = item->GetWorkspace();
    // Tested before the comparison below, so even an assignment that would change nothing is
    // refused while a callback is busy.
    if (workspace.IsCallbackBusy())
        GenerateCheck(u"ERR_PY_MODIFYING_FORBIDDEN"_s);
    if (item->IsSelected() == selected)
        return;
    workspace.SetFocusItem(item);
}

// In the exporting and exported events the run knows which export it belongs to, and that id
// counts for items of the event's batch. In other events, and for items of other batches, the
// batch's own current task is taken.
int32_t CScriptWorkspaceItem::GetTaskId(const CWorkspaceItem& item) const
{
    const int32_t event = m_run->GetEvent();
    if ((event == ScriptEvent::OnBatchExporting || event == ScriptEvent::OnBatchExported) &&
        m_run->IsEventBatch(item.GetBatch()))
        return m_run->GetExportTaskID();
    return item.GetBatch()->GetCurrentExportTaskId();
}

// The stage of the batch decides first: with Complete everything in it counts as exported, with
// Before nothing does. Only in between do the marks of single items matter, and the batch itself
// is then still not exported.
bool CScriptWorkspaceItem::IsExported() const
{
    const CWorkspaceItem* item = GetItem();
    const int32_t stage = item->GetBatch()->GetExportStage();
    if (stage == ExportStage::Complete)
        return true;
    if (stage == ExportStage::Before || item->GetType() == ItemType::Batch)
        return false;
    const int32_t taskId = GetTaskId(*item);
    const CWorkspaceItem* parent = item->Parent();
    // A page also counts through its document: if task 5 has marked the document but not the page,
    // the page still gives true. It does not work upwards, as a document is judged by its own mark
    // alone.
    if (item->GetType() == ItemType::Page && parent->GetType() == ItemType::Document &&
        parent->IsExportedByTask(taskId))
        return true;
    return item->IsExportedByTask(taskId);
}

// Marks can be changed only by the script of the exporting event, and only on documents and pages
// of the batch that event is about.
void CScriptWorkspaceItem::SetExported(bool exported)
{
    CWorkspaceItem* item = GetItem();
    if (m_run->GetEvent() != ScriptEvent::OnBatchExporting || !m_run->IsEventBatch(item->GetBatch()) ||
        item->GetType() == ItemType::Batch)
        GenerateCheck(u"ERR_PY_SCRIPT_CHANGE_EXPORTED_FAILED"_s);
    // With the conditions above met, GetTaskId gives this same id, so IsExported looks for the
    // mark where it is written here.
    const int32_t taskId = m_run->GetExportTaskID();
    // Compares the item's own mark and not IsExported: setting true on an unmarked page of a
    // marked document still writes a mark for the page.
    if (item->IsExportedByTask(taskId) != exported)
        item->SetExportedByTask(taskId, exported);
}

// Move and Copy call this before they open their undo group, so a refused call leaves no undo step
// behind.
CWorkspaceItem* CScriptWorkspaceItem::CheckPlace(const CVariant& target, const CVariant& inside, bool& intoTarget) const
{
    // The target has to hold an object before it can be turned into a wrapper below.
    if (target.Deref().IsNull() || !target.Deref().ObjectValue())
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    CWorkspaceItem* item = GetItem();
    CWorkspace& workspace = item->GetWorkspace();
    if (workspace.IsDragInProgress())
        GenerateCheck(u"ERR_PY_MODIFYING_FORBIDDEN"_s);
    if (item->GetType() == ItemType::Batch)
        GenerateCheck(u"ERR_PY_BATCH_MOVE_FORBIDDEN"_s);
    // GetItem on the target's wrapper also refuses a target that has itself left the tree.
    CWorkspaceItem* place = VariantToObject<CScriptWorkspaceItem>(target)->GetItem();
    place->GetBatch()->CheckNotExporting();
    const int32_t placeKind = place->GetType();
    intoTarget = inside.Deref().IsEmpty() ? placeKind == ItemType::Batch : VariantToBool(inside);
    // A page cannot take anything into itself, and a document or page cannot stand next to a
    // batch. So inside = true with a page and inside = false with a batch both fail.
    if (intoTarget ? placeKind == ItemType::Page : placeKind == ItemType::Batch)
        GenerateCheck(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s);
    // Documents do not nest. A document is refused inside another document and also next to a page
    // that lies in one, since it would become that page's sibling; next to a page lying directly
    // in a batch it is allowed.
    if (item->GetType() == ItemType::Document &&
        (place->Parent()->GetType() == ItemType::Document || (intoTarget && placeKind == ItemType::Document)))
        GenerateCheck(u"ERR_PY_DOCUMENT_MOVE_FORBIDDEN"_s);
    return place;
}

void CScriptWorkspaceItem::Move(const CVariant& target, const CVariant& inside)
{
    bool intoTarget = false;
    CWorkspaceItem* place = CheckPlace(target, inside, intoTarget);
    CWorkspaceItem* item = GetItem();
    // A move takes the item away from its place, so a locked item stays; Copy leaves the original
    // alone and has no such test.
    if (AnyItemIsLocked({item}))
        GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
    CWorkspace& workspace = item->GetWorkspace();
    // Taken before the move: afterwards the item may answer with the batch of the target, while
    // the batch it left is the one to tidy up.
    CBatch* source = item->GetBatch();
    // Lives to the end of the method, so the removal of emptied documents is undone together with
    // the move.
    CUndoGroupGuard group(workspace.UndoStack);
    // The source keeps the document the item may leave empty until the move is over; a move the
    // workspace refuses is shown to the operator there and is no failure of the script.
    source->BusyFlag.Lock();
    try {
        workspace.MoveItems({item}, place, intoTarget, false);
    } catch (...) {
        // No guard object holds the lock, so the failing path has to release it too, or the batch
        // would stay busy after the script's error.
        source->BusyFlag.Unlock();
        throw;
    }
    // Released before the clean-up, because the lock is what keeps the emptied document in place.
    source->BusyFlag.Unlock();
    source->RemoveEmptyDocuments(false, false);
}

CPtr<CScriptWorkspaceItem> CScriptWorkspaceItem::Copy(const CVariant& target, const CVariant& inside)
{
    bool intoTarget = false;
    CWorkspaceItem* place = CheckPlace(target, inside, intoTarget);
    CWorkspaceItem* item = GetItem();
    CWorkspace& workspace = item->GetWorkspace();
    CUndoGroupGuard group(workspace.UndoStack);
    // Goes in as the target and comes back as the new item, which is why it is a separate variable
    // from the place.
    CWorkspaceItem* copy = place;
    workspace.InsertPages({item}, copy, intoTarget, true);
    // When the operator gave the copy up, the place still names the target: there is no copy to give.
    CPtr<CScriptWorkspaceItem> wrapper = copy == place ? nullptr : m_run->WrapItem(copy);
    // Tidies the batch that received the copy, or the target's batch when the copy was given up.
    copy->GetBatch()->RemoveEmptyDocuments(false, false);
    // If nothing is selected by now, that same batch becomes the selection.
    if (workspace.GetSelectionCount() == 0)
        workspace.SelectItem(copy->GetBatch(), false, false);
    return wrapper;
}

void CScriptWorkspaceItem::SaveAs(const CUnicodeString& fileName, const CVariant& options)
{
    CWorkspaceItem* item = GetItem();
    // While the batch types are locked, items of a batch whose type does not exist cannot be
    // saved.
    if (GetApplicationShell().AreBatchTypesLocked() && !item->GetBatch()->DoesTypeExist())
        GenerateCheck(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s);
    const CArray<CPage*> pages = CollectItemPages(*item);
    // A batch or document without pages is refused here, before the saver is given a file name.
    if (pages.IsEmpty())
        GenerateCheck(u"ERR_PY_NO_PAGE_SAVING"_s);
    GetPageImageFileSaver().SavePages(pages, fileName, options);
}

// The kind selects the transformation and also how the arguments are read. The parameters are
// complete before TransformItemPages starts, so arguments refused while they are built leave the
// pages as they were.
void CScriptWorkspaceItem::Transform(int32_t kind, std::span<const CVariant> arguments)
{
    CWorkspaceItem* item = GetItem();
    TransformItemPages(item, kind, ScriptTransformParams(*item, kind, arguments));
}

// Built on the first call and then shared by all wrappers: the functions in it get the object as
// self and keep none of their own.
const CMemberTable& CScriptWorkspaceItem::MemberTable()
{
    using Self = CScriptWorkspaceItem;
    static const CMemberTable table = [] {
        CMembers<Self> members;
        // The Get and Put of a property share one id. A new member needs an id that is free here
        // and also outside the range the transformations below take up.
        members
            .Get(u"IsBatch"_s, 0x60020000,
                 [](Self& self) { return CVariant(self.GetItem()->GetType() == ItemType::Batch); })
            .Get(u"IsDocument"_s, 0x60020001,
                 [](Self& self) { return CVariant(self.GetItem()->GetType() == ItemType::Document); })
            .Get(u"IsPage"_s, 0x60020002,
                 [](Self& self) { return CVariant(self.GetItem()->GetType() == ItemType::Page); })
            .Get(u"BatchInfo"_s, 0x60020003,
                 [](Self& self) {
                     // Called for its checks alone, the result is not needed: the deleted mark and
                     // the kind. The next two properties do the same.
                     self.GetItemOfKind(ItemType::Batch);
                     return CVariant(self.m_batchInfo);
                 })
            .Get(u"DocumentInfo"_s, 0x60020004,
                 [](Self& self) {
                     self.GetItemOfKind(ItemType::Document);
                     return CVariant(self.m_documentInfo);
                 })
            .Get(u"PageInfo"_s, 0x60020005,
                 [](Self& self) {
                     self.GetItemOfKind(ItemType::Page);
                     return CVariant(self.m_pageInfo);
                 })
            .Get(u"Children"_s, 0x60020006,
                 [](Self& self) {
                     // Stops a deleted wrapper with the error before GetChildren looks at the
                     // item.
                     self.GetItem();
                     return CVariant(CPtr<IObject>(self.GetChildren()));
                 })
            .Get(u"Parent"_s, 0x60020007,
                 [](Self& self) { return CVariant(CPtr<IObject>(self.m_run->WrapItem(self.GetItem()->Parent()))); })
            .Get(u"Prev"_s, 0x60020008,
                 [](Self& self) { return CVariant(CPtr<IObject>(self.m_run->WrapItem(self.GetItem()->Prev()))); })
            .Get(u"Next"_s, 0x60020009,
                 [](Self& self) { return CVariant(CPtr<IObject>(self.m_run->WrapItem(self.GetItem()->Next()))); })
            .Get(u"index"_s, 0x6002000a, [](Self& self) { return CVariant(self.GetIndex()); })
            .Get(u"Name"_s, 0x6002000b, [](Self& self) { return CVariant(self.GetItem()->GetName()); })
            .Put(u"Name"_s, 0x6002000b, VarType::String,
                 [](Self& self, const CVariant& v) { self.SetName(v.StringValue()); })
            .Get(u"ScriptProperties"_s, 0x6002000d,
                 [](Self& self) {
                     self.GetItem();
                     return CVariant(self.m_scriptProperties);
                 })
            .Get(u"Attachments"_s, 0x6002000e,
                 [](Self& self) {
                     self.GetItem();
                     return CVariant(self.m_attachments);
                 })
            .Get(u"IsSelected"_s, 0x6002000f, [](Self& self) { return CVariant(self.GetItem()->IsSelected()); })
            .Put(u"IsSelected"_s, 0x6002000f, VarType::I4,
                 [](Self& self, const CVariant& v) { self.SetSelected(IsVariantTrue(v)); })
            .Get(u"IsExported"_s, 0x60020011, [](Self& self) { return CVariant(self.IsExported()); })
            .Put(u"IsExported"_s, 0x60020011, VarType::I4,
                 [](Self& self, const CVariant& v) { self.SetExported(IsVariantTrue(v)); })
            .Method(u"Move"_s, 0x60020014, {{VarType::Variant}, {VarType::Variant, true}},
                    [](Self& self, std::span<const CVariant> a) {
                        // The second argument is read even if the script left it out; CheckPlace
                        // then expects an empty variant.
                        self.Move(a[0], a[1]);
                        return CVariant();
                    })
            .Method(u"Copy"_s, 0x60020015, {{VarType::Variant}, {VarType::Variant, true}},
                    [](Self& self, std::span<const CVariant> a) {
                        // A copy the operator gave up reaches the script as a null object and not
                        // as an error.
                        return CVariant(CPtr<IObject>(self.Copy(a[0], a[1]).Get()));
                    })
            .Method(u"SaveAs"_s, 0x60020013, {{VarType::String}, {VarType::Variant, true}},
                    [](Self& self, std::span<const CVariant> a) {
                        self.SaveAs(a[0].StringValue(), a[1]);
                        return CVariant();
                    });
        // The transformations, by kind; their arguments go to the kind's parameters.
        struct CTransformMember
        {
            const char16_t* name;
            // Gives both the member's id and the argument of Transform, so renumbering a kind also
            // changes the id of its member.
            int32_t kind;
            // Has to fit what ScriptTransformParams reads for the kind.
            std::vector<CDispatchParam> params;
        };
        const CDispatchParam integer{VarType::I4};
        const CDispatchParam optional{VarType::Variant, true};
        for (const CTransformMember& m : std::initializer_list<CTransformMember>{
                 {u"Rotate", PageTransformKind::Rotate, {integer}},
                 {u"FlipHorizontal", PageTransformKind::FlipHorizontal, {}},
                 {u"FlipVertical", PageTransformKind::FlipVertical, {}},
                 {u"Invert", PageTransformKind::Invert, {optional}},
                 {u"ConvertToBW", PageTransformKind::ConvertToBW, {}},
                 {u"Descew", PageTransformKind::Descew, {optional, optional, optional}},
                 {u"Despeckle", PageTransformKind::Despeckle, {optional}},
                 {u"Erase", PageTransformKind::Erase, {{VarType::Variant}, optional, optional, optional}},
                 {u"Crop", PageTransformKind::Crop, {{VarType::Variant}}},
                 {u"SplitHorizontal", PageTransformKind::SplitHorizontal, {integer}},
                 {u"SplitVertical", PageTransformKind::SplitVertical, {integer}},
                 {u"ChangeResolution", PageTransformKind::ChangeResolution, {integer}},
                 {u"Scale", PageTransformKind::Scale, {integer}},
                 {u"FreeScale", PageTransformKind::FreeScale, {integer, integer, integer}}}) {
            // The list and m are gone after the loop while the function stays in the table, so it
            // captures this copy by value.
            const int32_t kind = m.kind;
            // A kind numbered 3 gets the id 0x60020019. Kinds have to be zero or more: -1 would
            // give 0x60020015, the id of Copy.
            members.Method(QString::fromUtf16(m.name), 0x60020016 + kind, m.params,
                           [kind](Self& self, std::span<const CVariant> a) {
                               self.Transform(kind, a);
                               return CVariant();
                           });
        }
        return members.Table();
    }();
    return table;
}
