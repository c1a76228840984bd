// Saving by journal: a save appends to the journal the workspace's own elements and the batches that
// changed since the last save; the batches that did not change are named by their place in the last save.
// The file is written whole at the first save after a start, when the journal has grown as large as the
// file or holds many records, and on closing.

#include "Workspace/Workspace.h"

#include "Workspace/Batch.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
// A journal may grow to the size of the workspace file, and at least this, before the file is written whole.
constexpr int64_t kSmallestJournalLimit = 4 << 20;
// And to this many records, so that reading it at a start stays short.
constexpr int32_t kMostJournalRecords = 2000;

uint64_t Mix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

// Folds the kinds, run-time identifiers and selection marks of the items below the item, in order, into
// the fingerprint, so that an item added, removed, moved, selected or deselected changes it (selecting
// leaves no modified mark); tells whether any of them carries a modified mark.
void Survey(const CWorkspaceItem* item, uint64_t& fingerprint, bool& modified)
{
    for (const CWorkspaceItem* child = item->First(); child; child = child->Next()) {
        fingerprint = Mix(fingerprint, (uint64_t(uint32_t(child->GetId())) << 3) |
                                           (uint64_t(child->IsSelected()) << 2) | uint64_t(child->GetType()));
        modified = modified || child->Modified;
        if (child->HasChildren()) {
            fingerprint = Mix(fingerprint, 1);
            Survey(child, fingerprint, modified);
            fingerprint = Mix(fingerprint, 2);
        }
    }
}
} // namespace

CArray<CWorkspace::CSavedBatch> CWorkspace::SurveyBatches(CArray<bool>* changed) const
{
    CArray<CSavedBatch> batches;
    for (const CWorkspaceItem* batch = First(); batch; batch = batch->Next()) {
        CSavedBatch saved;
        saved.Id = batch->GetId();
        saved.Fingerprint = batch->IsSelected() ? 1 : 0;
        bool modified = batch->Modified;
        Survey(batch, saved.Fingerprint, modified);
        batches.Add(saved);
        if (changed)
            changed->Add(modified);
    }
    return batches;
}

bool CWorkspace::AppendJournalRecord()
{
    if (!m_journal.Follows() || m_journal.GetSize() >= std::max(kSmallestJournalLimit, m_wholeFileSize) ||
        m_journal.GetRecordCount() >= kMostJournalRecords)
        return false;
    CArray<bool> modified;
    const CArray<CSavedBatch> batches = SurveyBatches(&modified);
    QHash<int32_t, int32_t> savedPlaces;
    savedPlaces.reserve(m_savedBatches.GetSize());
    for (int32_t i = 0; i < m_savedBatches.GetSize(); ++i)
        savedPlaces.insert(m_savedBatches[i].Id, i);

    const CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement root = GetDocumentElement(document, false, u"Workspace"_s);
    SerializeWorkspace(root, false, false, false);
    CXmlElement items = root.child("Items");
    // Unchanged batches that stood one after the other in the last save are named as one run.
    int32_t runStart = -1;
    int32_t runLength = 0;
    const auto endRun = [&] {
        if (runLength == 0)
            return;
        CXmlElement same = items.append_child("Same");
        same.append_attribute("From").set_value(runStart);
        same.append_attribute("Count").set_value(runLength);
        runLength = 0;
    };
    CWorkspaceItem* batch = First();
    for (int32_t i = 0; i < batches.GetSize(); ++i, batch = batch->Next()) {
        const auto saved = savedPlaces.constFind(batches[i].Id);
        if (modified[i] || saved == savedPlaces.cend() ||
            m_savedBatches[saved.value()].Fingerprint != batches[i].Fingerprint) {
            endRun();
            WriteChild(items, batch, false);
        } else if (runLength > 0 && saved.value() == runStart + runLength) {
            ++runLength;
        } else {
            endRun();
            runStart = saved.value();
            runLength = 1;
        }
    }
    endRun();
    m_journal.Append(XmlDocumentBytes(document));
    m_savedBatches = batches;
    return true;
}
