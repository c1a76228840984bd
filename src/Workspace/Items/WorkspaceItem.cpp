/*
 * Ties the item tree to its XML form and keeps track of what has changed since the last save.
 * Serialize handles the item's own tables first and then its children, each of which goes through
 * its own Serialize, so one call covers a whole subtree. Setting Modified, or adding or removing a
 * child, threads the items concerned into linked lists of changed children, which lead from the
 * root down to the changes. Locks, clipboard marks and task marks have base behaviour here that
 * item classes can override or build on.
 */
#include "Workspace/Items/WorkspaceItem.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/EnumItem.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Services/Text/ValueText.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QScopeGuard>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{
// Reading looks the names up in this order.
const CEnumItem kItemTypeNames[] = {{ItemType::Page, "Page"},
                                    {ItemType::Document, "Document"},
                                    {ItemType::Batch, "Batch"},
                                    {ItemType::Workspace, "Workspace"},
                                    {0, nullptr}};

// Reading replaces the map: it is emptied first, so an element without the list leaves no old
// entries behind. Writing an empty map adds no element, which reads back as empty. One entry "a"
// with value "x" becomes a single Item whose Key attribute is "a" and whose text is "x".
void SerializeCustomProperties(CXmlElement element, bool reading, CMap<CUnicodeString, CUnicodeString>& map)
{
    if (reading) {
        map.FreeAll();
        const CXmlElement list = GetOrCreateChildElement(element, true, "CustomProperties");
        if (!list)
            return;
        for (CXmlElement item : list.children("Item")) {
            CUnicodeString key;
            SerializeStringAttribute(item, true, key, "Key");
            map.SetAt(key, UnescapeXmlControlChars(GetXmlNodeText(item)));
        }
        return;
    }
    if (map.IsEmpty())
        return;
    const CXmlElement list = GetOrCreateChildElement(element, false, "CustomProperties");
    for (int32_t p = map.GetFirstPosition(); p >= 0; p = map.GetNextPosition(p)) {
        CXmlElement item = GetOrCreateChildElement(list, false, "Item");
        CUnicodeString key = map.GetKeyAt(p);
        SerializeStringAttribute(item, false, key, "Key");
        SetXmlNodeText(item, map.GetValueAt(p));
    }
}

// Same layout as the custom properties, with the identifier as decimal text: 12 is written as "12"
// and must convert back on reading.
void SerializeAttachmentIDs(CXmlElement element, bool reading, CMap<CUnicodeString, int32_t>& map)
{
    if (reading) {
        map.FreeAll();
        const CXmlElement list = GetOrCreateChildElement(element, true, "AttachmentIDs");
        if (!list)
            return;
        for (CXmlElement item : list.children("Item")) {
            CUnicodeString key;
            SerializeStringAttribute(item, true, key, "Key");
            const CUnicodeString text = UnescapeXmlControlChars(GetXmlNodeText(item));
            // Text that is not an integer ends the reading with an error; GenerateCheck does not
            // return, so the id is set when it is stored below.
            const std::optional<int32_t> id = ValueText::ToInt(text);
            if (!id)
                GenerateCheck(u"ERR_XML_UNCONVERTABLE_VALUE"_s, text);
            map.SetAt(key, *id);
        }
        return;
    }
    if (map.IsEmpty())
        return;
    const CXmlElement list = GetOrCreateChildElement(element, false, "AttachmentIDs");
    for (int32_t p = map.GetFirstPosition(); p >= 0; p = map.GetNextPosition(p)) {
        CXmlElement item = GetOrCreateChildElement(list, false, "Item");
        CUnicodeString key = map.GetKeyAt(p);
        SerializeStringAttribute(item, false, key, "Key");
        SetXmlNodeText(item, QString::number(map.GetValueAt(p)));
    }
}
} // namespace

CUnicodeString GetItemTypeName(int32_t kind)
{
    return GetEnumName(kind, kItemTypeNames);
}

// The base part does not reject an item; an override that wants it dropped returns false itself.
// Overrides handle their own attributes and then call this one, as CPage does.
bool CWorkspaceItem::Serialize(CXmlElement element, bool reading, bool forExport)
{
    SerializeOwnPart(element, reading);
    SerializeChildren(element, reading, forExport);
    return true;
}

void CWorkspaceItem::SerializeOwnPart(CXmlElement element, bool reading)
{
    SerializeCustomProperties(element, reading, CustomProperties.Stored());
    // The identifiers belong to the item's own part because the attachment files written next are
    // named by looking them up.
    SerializeAttachmentIDs(element, reading, AttachmentIDs.Stored());
    if (!reading)
        WriteLoadedAttachments();
}

// An absent attribute leaves the caller's value as it is. Text such as "abc" gives false and sets
// Modified; that mark survives because SerializeChildren clears the child's mark before it calls
// Serialize, not after. GetWorkspace climbs the parents, so the item must already be in the tree.
void CWorkspaceItem::SerializeSelectedMark(CXmlElement element, bool reading, bool& selected)
{
    if (!reading) {
        SerializeBoolAttribute(element, false, selected, "Selected");
        return;
    }
    const std::optional<CUnicodeString> text = GetXmlAttribute(element, "Selected");
    if (!text)
        return;
    const std::optional<bool> value = ValueText::ToBool(*text);
    selected = value.value_or(false);
    if (!value) {
        Modified = true;
        GetWorkspace().NoteOddSelectionMark();
    }
}

CWorkspaceItem::~CWorkspaceItem()
{
    // Each child that goes can put this item into its parent's list of changes, so the item
    // detaches last: OnChildRemoved of the parent then unlinks it, and no pointer to a deleted
    // item stays in that list.
    DeleteChildren();
    Detach();
}

// Clearing resets this flag alone. OwnChanged and the item's place in its parent's list stay, and
// have to be reset separately.
CWorkspaceItem::CModifiedMark& CWorkspaceItem::CModifiedMark::operator=(bool modified)
{
    m_modified = modified;
    if (modified)
        m_item.NoteChanged();
    return *this;
}

void CWorkspaceItem::NoteChanged()
{
    m_saveState.OwnChanged = true;
    ListChanged();
}

// A listed item has its ancestors listed too, up to the one below the root, so the climb can stop
// at the first listed item. The first change of a page in a document lists page, document and
// batch; a change of a second page there lists just that page. New entries go to the head of the
// list, and the root, having no parent, is not listed.
void CWorkspaceItem::ListChanged()
{
    for (CWorkspaceItem* item = this; item->Parent() && !item->m_saveState.Listed; item = item->Parent()) {
        CItemSaveState& state = item->m_saveState;
        CItemSaveState& parent = item->Parent()->m_saveState;
        state.Listed = true;
        state.PrevChanged = nullptr;
        state.NextChanged = parent.FirstChanged;
        if (parent.FirstChanged)
            parent.FirstChanged->m_saveState.PrevChanged = item;
        parent.FirstChanged = item;
    }
}

// Must be called on the child's parent, whose FirstChanged is the head of the list. A child
// without a predecessor is the head, so the head moves to its successor. The child's own list of
// changed children is left alone; calling this for an unlisted child does nothing.
void CWorkspaceItem::UnlistChanged(CWorkspaceItem* child) noexcept
{
    CItemSaveState& state = child->m_saveState;
    if (!state.Listed)
        return;
    (state.PrevChanged ? state.PrevChanged->m_saveState.NextChanged : m_saveState.FirstChanged) = state.NextChanged;
    if (state.NextChanged)
        state.NextChanged->m_saveState.PrevChanged = state.PrevChanged;
    state.Listed = false;
    state.PrevChanged = state.NextChanged = nullptr;
}

void CWorkspaceItem::OnChildAdded(CWorkspaceItem* child)
{
    // Wherever it was before, the last save does not hold it here.
    child->m_saveState.Saved = false;
    // Setting the mark lists the child and its new ancestors through Parent(), so the child must
    // already hang in the tree here.
    child->Modified = true;
}

// A slot is noted just for a child the last save holds; one added and removed between two saves
// leaves no trace. The parent is listed without OwnChanged, since its own part has not changed.
void CWorkspaceItem::OnChildRemoved(CWorkspaceItem* child) noexcept
{
    UnlistChanged(child);
    CItemSaveState& state = child->m_saveState;
    if (state.Saved)
        m_saveState.RemovedSlots.push_back(state.Slot);
    state.Saved = false;
    ListChanged();
}

CXmlElement CWorkspaceItem::WriteChild(CXmlElement items, CWorkspaceItem* child, bool forExport, bool withChildren)
{
    CXmlElement item = GetOrCreateChildElement(items, false, "Item");
    int32_t kind = child->GetType();
    SerializeEnumValue(item, false, kind, "Type", kItemTypeNames);
    if (withChildren)
        child->Serialize(item, false, forExport);
    else
        child->WriteOwnPart(item);
    return item;
}

// Goes through the virtual Serialize, so that attributes of the derived class are written as well;
// the flag makes SerializeChildren stop after the empty "Items". The guard resets it even when
// writing throws, as otherwise later writes would lose the children.
void CWorkspaceItem::WriteOwnPart(CXmlElement element)
{
    m_childrenLeftOut = true;
    const auto restore = qScopeGuard([this] { m_childrenLeftOut = false; });
    Serialize(element, false, false);
}

void CWorkspaceItem::TakeOverTables(const CMap<CUnicodeString, CUnicodeString>& customProperties,
                                    const CMap<CUnicodeString, int32_t>& attachmentIDs,
                                    const CArray<CLoadedAttachment>& loadedAttachments)
{
    CustomProperties = customProperties;
    AttachmentIDs = attachmentIDs;
    LoadedAttachments = loadedAttachments;
    // The copied entries still name the item they came from as their owner, so each is pointed at
    // this one.
    LoadedAttachments.Change([this](CArray<CLoadedAttachment>& attachments) {
        for (CLoadedAttachment& attachment : attachments)
            attachment.Owner = this;
    });
}

void WriteAttachmentFile(const CUnicodeString& path, const QByteArray& content)
{
    if (content.isEmpty()) {
        RemoveFileIgnoreErrors(path);
        return;
    }
    // The folder must exist before the new file can be created in it.
    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
    FileSystem::WriteFileSafely(path, content);
}

void CWorkspaceItem::WriteLoadedAttachments() const
{
    for (const CLoadedAttachment& attachment : LoadedAttachments) {
        int32_t id = -1;
        // The asserted lookup is also what fills id, on which the file path depends.
        PY_ASSERT(AttachmentIDs->Lookup(attachment.Name, id));
        const CUnicodeString path = GetAttachmentFilePath(id);
        WriteAttachmentFile(path, attachment.Data);
    }
}

void CWorkspaceItem::SerializeChildren(CXmlElement element, bool reading, bool forExport)
{
    // An item with no children gets no "Items" element, whereas one written without its children
    // gets an empty one even if it has none.
    if (!reading) {
        if (m_childrenLeftOut)
            GetOrCreateChildElement(element, false, "Items");
        if (m_childrenLeftOut || !HasChildren())
            return;
        const CXmlElement items = GetOrCreateChildElement(element, false, "Items");
        for (CWorkspaceItem* child = First(); child; child = child->Next())
            WriteChild(items, child, forExport);
        return;
    }

    // Reading replaces the children, so the old ones go even when the element has no "Items".
    DeleteChildren();
    CXmlElement items = GetOrCreateChildElement(element, true, "Items");
    if (!items)
        return;
    const bool savedWhole = !GetWorkspace().JournalFollows();
    for (CXmlElement item = items.child("Item"), next; item; item = next) {
        // Taken before the body runs, because a batch's element is removed there and has no
        // siblings afterwards.
        next = item.next_sibling("Item");
        int32_t kind = -1;
        // Files of this system always name the kind; an element without one is not an item of ours.
        if (!SerializeEnumValue(item, true, kind, "Type", kItemTypeNames))
            GenerateCheck(u"ERR_PY_WORKSPACE_CORRUPTED"_s);
        // Holds the child until AppendChild takes it over. It joins the tree before it is read,
        // since reading needs its parents to find the batch and the workspace.
        std::unique_ptr<CWorkspaceItem> owned(CreateChild(kind));
        CWorkspaceItem* child = owned.get();
        AppendChild(owned.release());
        // Read, not changed: a mark comes only from what reading it changes.
        child->Modified = false;
        // A document is registered before its pages, which register while it is being read; a page
        // is registered after its own element has been read.
        if (kind == ItemType::Document)
            GetBatch()->RegisterItem(child);
        const bool kept = child->Serialize(item, true, forExport);
        // A batch's element goes once it is read: the items of the batches after it take over its memory,
        // so that reading a large workspace does not hold the whole document and all the items at once.
        if (kind == ItemType::Batch)
            items.remove_child(item);
        // A dropped batch is reported while it still exists, then taken out and deleted; it never
        // reaches RegisterBatch below.
        if (!kept) {
            PY_ASSERT(kind == ItemType::Batch);
            GetWorkspace().NoteDroppedBatch(*CheckedCast<CBatch>(child));
            delete child->Detach();
            continue;
        }
        if (kind == ItemType::Batch)
            GetWorkspace().RegisterBatch(CheckedCast<CBatch>(child));
        else if (kind == ItemType::Page)
            GetBatch()->RegisterItem(child);
        // Until the journal follows the file, the next save writes everything: a child that reading left
        // without a mark, and nothing marked below it, need not stand among the changes, which every look for
        // marks would walk.
        const CItemSaveState& state = child->m_saveState;
        if (savedWhole && !child->Modified && !state.FirstChanged && state.RemovedSlots.empty())
            UnlistChanged(child);
    }
}

bool CWorkspaceItem::IsExportedByTask(int32_t /*taskId*/) const
{
    return false;
}

void CWorkspaceItem::SetExportedByTask(int32_t /*taskId*/, bool /*exported*/)
{
    PY_INTERNAL_ERROR();
}

void CWorkspaceItem::ClearExportedByTasks()
{
    PY_INTERNAL_ERROR();
}

// Setting a mark that is already there, or clearing one that is not, returns early, so that the
// item is not saved again for nothing.
void CWorkspaceItem::SetTaskMark(CHashTable<int32_t>& marks, int32_t taskId, bool exported)
{
    if (exported == marks.Has(taskId))
        return;
    if (exported)
        marks.Add(taskId);
    else
        marks.Delete(taskId);
    Modified = true;
}

void CWorkspaceItem::ClearTaskMarks(CHashTable<int32_t>& marks)
{
    if (marks.IsEmpty())
        return;
    marks.DeleteAll();
    Modified = true;
}

int32_t CWorkspaceItem::GetClipboardMark() const
{
    return ClipboardMark::None;
}

void CWorkspaceItem::SetClipboardMark(int32_t /*mark*/)
{
    PY_INTERNAL_ERROR();
}

int32_t CWorkspaceItem::GetId() const
{
    return -1;
}

// The default key is (-1, -1, -1), which CWorkspaceItemKey::GetType takes as the workspace.
CWorkspaceItemKey CWorkspaceItem::GetItemKey() const
{
    return {};
}

CWorkspace& CWorkspaceItem::GetWorkspace() const
{
    const CWorkspaceItem* root = this;
    while (root->Parent())
        root = root->Parent();
    return *const_cast<CWorkspace*>(CheckedCast<CWorkspace>(root));
}

// Looks downwards, not upwards: a locked page makes its document, batch and workspace count as
// locked, but a locked batch does not make its pages so. An unlocked answer costs a walk through
// the whole subtree.
bool CWorkspaceItem::IsLocked() const
{
    if (m_lockCount > 0)
        return true;
    for (const CWorkspaceItem* child = First(); child; child = child->Next()) {
        if (child->IsLocked())
            return true;
    }
    return false;
}

// Locks are counted, so an item locked twice needs two calls before it is free.
void CWorkspaceItem::Unlock()
{
    PY_ASSERT(m_lockCount > 0);
    --m_lockCount;
}

bool CWorkspaceItem::HasChildNamed(const CUnicodeString& name) const
{
    for (const CWorkspaceItem* child = First(); child; child = child->Next()) {
        if (child->GetName() == name)
            return true;
    }
    return false;
}

bool AnyItemIsLocked(const CWorkspaceItemArray& items)
{
    for (const CWorkspaceItem* item : items) {
        if (item->IsLocked())
            return true;
    }
    return false;
}
