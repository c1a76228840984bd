// Saving by journal: a save appends to the journal the workspace's own elements and, below them, only what
// changed since the last save: the slots of the children that left an item, the children that are new
// where they are (written whole), and the items that changed themselves or below them (their own part,
// and their changes in turn). The items that changed are listed where they change (CItemSaveState), so
// that the save never looks at the others. The file is written whole at the first save after a start,
// when the journal has grown as large as the file or holds many records, and on closing.

#include "Workspace/Workspace.h"

#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{
// A journal may grow to the size of the workspace file, and at least this, before the file is written whole.
constexpr int64_t kSmallestJournalLimit = 4 << 20;
// And to this many records, so that reading it at a start stays short.
constexpr int32_t kMostJournalRecords = 2000;
constexpr int64_t kStep = CItemSaveState::SlotStep;

template <class Item, class Visit>
void ForEachChanged(Item* item, const Visit& visit)
{
    for (Item* child = item->SaveState().FirstChanged; child;) {
        Item* next = child->SaveState().NextChanged;
        visit(child);
        child = next;
    }
}

// Gives the new children of the item in a run between two saved ones slots between theirs; false when
// the slots of a run's neighbours leave no room for it.
bool GiveNewChildrenSlots(CWorkspaceItem* item)
{
    QSet<CWorkspaceItem*> done;
    std::vector<CWorkspaceItem*> run;
    bool room = true;
    ForEachChanged(item, [&](CWorkspaceItem* child) {
        if (!room || child->SaveState().Saved || done.contains(child))
            return;
        CWorkspaceItem* first = child;
        while (first->Prev() && !first->Prev()->SaveState().Saved)
            first = first->Prev();
        run.clear();
        CWorkspaceItem* after = first;
        for (; after && !after->SaveState().Saved; after = after->Next()) {
            run.push_back(after);
            done.insert(after);
        }
        const CWorkspaceItem* before = first->Prev();
        const auto count = int64_t(run.size());
        int64_t start = 0;
        int64_t step = kStep;
        if (before && after) {
            const int64_t low = before->SaveState().Slot;
            const int64_t high = after->SaveState().Slot;
            step = (high - low) / (count + 1);
            start = low + step;
            room = step > 0;
        } else if (before) {
            start = before->SaveState().Slot + kStep;
            room = start <= INT64_MAX / 2;
        } else if (after) {
            start = after->SaveState().Slot - count * kStep;
            room = start >= INT64_MIN / 2;
        }
        for (int64_t i = 0; i < count; ++i)
            run[size_t(i)]->SaveState().Slot = start + i * step;
    });
    return room;
}

void SetSlot(CXmlElement element, int64_t slot)
{
    element.prepend_attribute("Slot").set_value(static_cast<long long>(slot));
}

// Clears the marks and the changes of the item and of everything below it; its children get the slots of
// children written whole.
void NoteWrittenWhole(CWorkspaceItem* item)
{
    CItemSaveState& state = item->SaveState();
    item->Modified = false;
    state.OwnChanged = false;
    state.RemovedSlots.clear();
    state.FirstChanged = nullptr;
    int64_t slot = 0;
    for (CWorkspaceItem* child = item->First(); child; child = child->Next(), slot += kStep) {
        CItemSaveState& childState = child->SaveState();
        childState.Saved = true;
        childState.Slot = slot;
        childState.Listed = false;
        childState.PrevChanged = childState.NextChanged = nullptr;
        NoteWrittenWhole(child);
    }
}

// The changes below the item are in the journal: its marks and changes are cleared, along the items that
// changed only.
void NoteChangesWritten(CWorkspaceItem* item)
{
    CItemSaveState& state = item->SaveState();
    item->Modified = false;
    state.OwnChanged = false;
    state.RemovedSlots.clear();
    ForEachChanged(item, [](CWorkspaceItem* child) {
        CItemSaveState& childState = child->SaveState();
        if (childState.Saved) {
            NoteChangesWritten(child);
        } else {
            childState.Saved = true;
            NoteWrittenWhole(child);
        }
        childState.Listed = false;
        childState.PrevChanged = childState.NextChanged = nullptr;
    });
    state.FirstChanged = nullptr;
}

// A mark, or a saved child that left the item.
bool HasModifiedMark(const CWorkspaceItem* item)
{
    if (item->Modified || !item->SaveState().RemovedSlots.empty())
        return true;
    for (const CWorkspaceItem* child = item->SaveState().FirstChanged; child; child = child->SaveState().NextChanged) {
        if (HasModifiedMark(child))
            return true;
    }
    return false;
}
} // namespace

bool CWorkspace::IsAnythingModified() const
{
    return HasModifiedMark(this) || (!BatchTypes.Types.IsEmpty() && BatchTypes.Types[0]->Modified);
}

void CWorkspace::NoteWholeFileWritten()
{
    NoteWrittenWhole(this);
}

bool CWorkspace::WriteChanges(CWorkspaceItem* item, CXmlElement items)
{
    for (const int64_t slot : item->SaveState().RemovedSlots)
        SetSlot(items.append_child("Removed"), slot);
    if (!GiveNewChildrenSlots(item))
        return false;
    ForEachChanged(item, [&items](CWorkspaceItem* child) {
        CItemSaveState& state = child->SaveState();
        if (state.Saved) {
            CXmlElement changed = WriteChild(items, child, false, false);
            changed.set_name("Changed");
            SetSlot(changed, state.Slot);
            if (WriteChanges(child, changed.child("Items")))
                return;
            // No room for its new children's slots: it is written whole in its place, its children with
            // new slots.
            items.remove_child(changed);
            state.Saved = false;
        }
        SetSlot(WriteChild(items, child, false), state.Slot);
    });
    return true;
}

bool CWorkspace::AppendJournalRecord()
{
    if (!m_journal.Follows() || m_journal.GetSize() >= std::max(kSmallestJournalLimit, m_wholeFileSize) ||
        m_journal.GetRecordCount() >= kMostJournalRecords)
        return false;
    const CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement root = GetDocumentElement(document, false, u"Workspace"_s);
    WriteOwnPart(root);
    // A failure leaves the journal behind the tree; the next save then writes the file whole.
    if (!WriteChanges(this, root.child("Items")))
        return false;
    m_journal.Append(XmlDocumentBytes(document));
    NoteChangesWritten(this);
    return true;
}
