#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Map.h"
#include "Platform/Objects/Tree.h"
#include "Services/Text/XmlSerialize.h"
#include "Workspace/Items/ItemValue.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Storage/ItemSaveState.h"

#include <QByteArray>

#include <cstdint>

class CBatch;
class CWorkspace;
class CWorkspaceItem;

// Items handed around by operations and notifications; the array does not own them.
using CWorkspaceItemArray = CArray<CWorkspaceItem*>;

// The contents of an attachment that a script has read into memory (and may have changed). The name is
// always a key of the owner's attachment identifiers; the data goes back to the attachment's file
// whenever the owner is written.
class CLoadedAttachment
{
public:
    CUnicodeString Name;
    QByteArray Data;
    CWorkspaceItem* Owner = nullptr;
};

// Writes an attachment's content to its file through a new file renamed over it; an empty content has no
// file.
void WriteAttachmentFile(const CUnicodeString& path, const QByteArray& content);

// The clipboard marks of documents and pages.
namespace ClipboardMark
{
enum : int32_t
{
    None = 0,
    Copied = 1,
    Cut = 2
};
}

// A node of the item tree: the workspace at the root, batches below it, documents and pages in the
// batches. An item owns its children; deleting it deletes its subtree. The base keeps what every item
// has (lock count, modified mark, custom properties and attachments) and writes and reads that part of
// the item's XML element, the child items included.
class CWorkspaceItem : public CTree<CWorkspaceItem>
{
public:
    CWorkspaceItem() = default;
    // The children go first, and the item then leaves its parent, so that the parent is told.
    ~CWorkspaceItem() override;

    virtual int32_t GetType() const = 0;
    virtual CUnicodeString GetName() const = 0;
    // The text shown for the item.
    virtual CUnicodeString GetCaption() const { return GetName(); }
    // The batch the item belongs to (a batch is its own batch).
    virtual CBatch* GetBatch() const = 0;
    // Writes the item into its element or reads it from there, children included. forExport leaves out
    // what only this workstation needs (the export task files). False when reading decided that the item
    // must be dropped.
    virtual bool Serialize(CXmlElement element, bool reading, bool forExport);
    // An empty child of the kind, for reading; the caller puts it into the tree. A kind the item cannot
    // hold raises "ERR_PY_WORKSPACE_CORRUPTED".
    virtual CWorkspaceItem* CreateChild(int32_t kind) = 0;
    virtual bool IsSelected() const = 0;
    virtual void SetSelected(bool selected) = 0;
    // Only documents and pages keep the marks of the export tasks that exported them and clipboard marks;
    // setting them on another item is an internal error.
    virtual bool IsExportedByTask(int32_t taskId) const;
    virtual void SetExportedByTask(int32_t taskId, bool exported);
    virtual void ClearExportedByTasks();
    virtual int32_t GetClipboardMark() const;
    virtual void SetClipboardMark(int32_t mark);
    // The run-time item identifier; -1 for the workspace.
    virtual int32_t GetId() const;
    virtual CWorkspaceItemKey GetItemKey() const;

    // The workspace at the root of the tree the item is in; an internal error outside a workspace.
    CWorkspace& GetWorkspace() const;

    // An item is locked while it or an item below it is held by a running operation
    // (CWorkspaceItemPtrArray); locked items cannot be removed.
    bool IsLocked() const;
    int32_t GetLockCount() const { return m_lockCount; }
    void Lock() { ++m_lockCount; }
    void Unlock();

    // Whether a direct child's name equals the name exactly.
    bool HasChildNamed(const CUnicodeString& name) const;

    // The modified mark: set by every change that must reach the workspace file (the values the item's
    // element holds mark it themselves, CItemValue; a child that comes marks itself); cleared when the
    // file has been written. Setting it notes the item as changed for the next save.
    class CModifiedMark
    {
    public:
        explicit CModifiedMark(CWorkspaceItem& item) : m_item(item) {}
        CModifiedMark(const CModifiedMark&) = delete;
        CModifiedMark& operator=(const CModifiedMark&) = delete;
        CModifiedMark& operator=(bool modified);
        operator bool() const { return m_modified; }

    private:
        CWorkspaceItem& m_item;
        bool m_modified = false;
    };
    CModifiedMark Modified{*this};
    // What the last save holds of the item; the save (WorkspaceJournaling.cpp) reads and updates it.
    CItemSaveState& SaveState() { return m_saveState; }
    const CItemSaveState& SaveState() const { return m_saveState; }
    // Named texts that scripts attach to the item.
    CItemValue<CMap<CUnicodeString, CUnicodeString>, CWorkspaceItem> CustomProperties{*this};
    // Attachment name to the identifier that names its file.
    CItemValue<CMap<CUnicodeString, int32_t>, CWorkspaceItem> AttachmentIDs{*this};
    // Written to the attachments' files whenever the item is written.
    CItemValue<CArray<CLoadedAttachment>, CWorkspaceItem> LoadedAttachments{*this};
    // Takes over the properties and attachments of an item that is made again; the loaded attachments
    // become the item's.
    void TakeOverTables(const CMap<CUnicodeString, CUnicodeString>& customProperties,
                        const CMap<CUnicodeString, int32_t>& attachmentIDs,
                        const CArray<CLoadedAttachment>& loadedAttachments);

protected:
    // The part of Serialize that is the item's own, without its children.
    void SerializeOwnPart(CXmlElement element, bool reading);
    // The item's selection mark. Reading takes a value other than a true or false one (a hand-edited file) as no
    // mark: the item is marked modified, so that the next save writes it without one, and the workspace counts
    // it for the start's log.
    void SerializeSelectedMark(CXmlElement element, bool reading, bool& selected);
    // Writes the child as an "Item" element appended to the "Items" element. Without its children, an
    // empty "Items" element stands where they go.
    static CXmlElement WriteChild(CXmlElement items, CWorkspaceItem* child, bool forExport, bool withChildren = true);

    // Set or clear the item's marks of the export tasks that exported it, marking the item when they
    // change.
    void SetTaskMark(CHashTable<int32_t>& marks, int32_t taskId, bool exported);
    void ClearTaskMarks(CHashTable<int32_t>& marks);
    // Writes the item without its children: an empty "Items" element stands where they go.
    void WriteOwnPart(CXmlElement element);

    void OnChildAdded(CWorkspaceItem* child) override;
    void OnChildRemoved(CWorkspaceItem* child) noexcept override;

private:
    // Notes the item's own part (its element without its children) as changed for the next save.
    void NoteChanged();
    void SerializeChildren(CXmlElement element, bool reading, bool forExport);
    void WriteLoadedAttachments() const;
    // Puts the item, and its ancestors up to the first one already there, into their parents' lists of
    // changed children.
    void ListChanged();
    void UnlistChanged(CWorkspaceItem* child) noexcept;

    int32_t m_lockCount = 0;
    CItemSaveState m_saveState;
    // While the item is written without its children.
    bool m_childrenLeftOut = false;
};

// True when an item of the list or below one is locked.
bool AnyItemIsLocked(const CWorkspaceItemArray& items);

// The name of an item kind in the workspace file ("Workspace", "Batch", "Document", "Page").
CUnicodeString GetItemTypeName(int32_t kind);
