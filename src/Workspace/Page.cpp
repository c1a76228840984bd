/*
 * Implements the leaf of the item tree: a page finds its batch, document and key through its
 * parents, and its displayed number from its position in the batch. Serialize leaves out
 * attributes that hold their defaults and restores those defaults when reading, then hands over to
 * the base for properties and attachments.
 */
#include "Workspace/Page.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/Batch.h"
#include "Workspace/Document.h"

using namespace Qt::StringLiterals;

// An index of -1 means the text is a free description and no path; any other index splits it into
// folder and file name.
CPageSourceInfo::CPageSourceInfo(const CUnicodeString& text, int32_t pageIndex) : SourceFilePageIndex(pageIndex)
{
    if (pageIndex == -1) {
        SourceDetails = text;
    } else {
        SourcePath = FileSystem::GetDrivePath(text);
        SourceFile = FileSystem::GetFileName(text);
    }
}

CPage::CPage(int32_t itemId, int32_t rawId, int32_t rawIndex, int32_t id, int32_t modificationNumber,
             const CPageSourceInfo& sourceInfo, int32_t qvPageId, int32_t qvPageVersion)
    : Id(id), RawId(rawId), RawIndex(rawIndex), ModificationNumber(modificationNumber), SourceInfo(sourceInfo),
      QVPageID(qvPageId), QVPageVersion(qvPageVersion), m_itemId(itemId)
{
}

CPage::~CPage() = default;

CUnicodeString CPage::GetName() const
{
    return Messages::Format(u"MSG_PY_PAGE_NAME"_s, {QString::number(m_indexInBatch + 1)});
}

// The parent is either the batch or a document directly below it, so one step up is enough.
CBatch* CPage::GetBatch() const
{
    CWorkspaceItem* parent = Parent();
    PY_ASSERT(parent);
    if (parent->GetType() != ItemType::Batch)
        parent = parent->Parent();
    PY_ASSERT(parent && parent->GetType() == ItemType::Batch);
    return static_cast<CBatch*>(parent);
}

// Fills the page part into the parent's key: (b, d, -1) becomes (b, d, p), and (b, -1, -1) becomes
// (b, -1, p).
CWorkspaceItemKey CPage::GetItemKey() const
{
    PY_ASSERT(Parent());
    CWorkspaceItemKey key = Parent()->GetItemKey();
    key.PageId = m_itemId;
    return key;
}

CDocument* CPage::GetDocument() const
{
    CWorkspaceItem* parent = Parent();
    return parent && parent->GetType() == ItemType::Document ? static_cast<CDocument*>(parent) : nullptr;
}

CWorkspaceItem* CPage::CreateChild(int32_t /*kind*/)
{
    GenerateCheck(u"ERR_PY_WORKSPACE_CORRUPTED"_s);
}


// Builds on the previous page's stored index, so pages must be updated in batch order: after a
// page with index 4 this one gets 5. The result tells whether the index, and with it the name,
// changed.
bool CPage::UpdateIndexInBatch()
{
    const CPage* previous = GetBatch()->GetPrevPage(this);
    const int32_t index = previous ? previous->m_indexInBatch + 1 : 0;
    if (index == m_indexInBatch)
        return false;
    m_indexInBatch = index;
    return true;
}

bool CPage::Serialize(CXmlElement element, bool reading, bool forExport)
{
    // Reading tries each attribute guarded by this, while writing depends on the condition.
    const auto due = [reading](bool condition) { return reading || condition; };

    XmlSerializeId(element, reading, Id, u"Id"_s);
    if (due(RawId != -1))
        XmlSerializeId(element, reading, RawId, u"RawId"_s);
    if (due(RawIndex > 0))
        XmlSerializeId(element, reading, RawIndex, u"RawIndex"_s);
    // Index 0 is not written, so a missing one that reads as -1 becomes 0 again.
    if (reading && RawIndex == -1)
        RawIndex = 0;
    if (due(QVPageID != -1))
        XmlSerializeId(element, reading, QVPageID, u"QVPageID"_s);
    // The modification number matters only to the data-capture server.
    if (QVPageID != -1 && due(ModificationNumber > 0))
        XmlSerializeId(element, reading, ModificationNumber, u"ModificationNumber"_s);
    // Selection, task marks and the page version stay out of an export.
    if (!forExport) {
        if (due(QVPageVersion != -1))
            XmlSerializeId(element, reading, QVPageVersion, u"QVPageVersion"_s);
        if (due(m_selected))
            SerializeBoolAttribute(element, reading, m_selected, u"Selected"_s);
        if (due(!m_exportedByTasks.IsEmpty())) {
            CUnicodeString text = IndexSetToString(m_exportedByTasks);
            if (SerializeStringAttribute(element, reading, text, u"ExportedByTasks"_s) && reading)
                IndexSetFromString(text, m_exportedByTasks);
        }
    }

    if (due(!SourceInfo.SourceDetails.isEmpty()))
        XmlSerializeString(element, reading, SourceInfo.SourceDetails, u"SourceDetails"_s);
    if (due(!SourceInfo.SourcePath.isEmpty()))
        XmlSerializeString(element, reading, SourceInfo.SourcePath, u"SourcePath"_s);
    if (due(!SourceInfo.SourceFile.isEmpty()))
        XmlSerializeString(element, reading, SourceInfo.SourceFile, u"SourceFile"_s);
    if (due(SourceInfo.SourceFilePageIndex > 0))
        XmlSerializeInt(element, reading, SourceInfo.SourceFilePageIndex, u"SourceFilePageIndex"_s);
    // Index 0 is left out here as well. It is restored just for pages with a source file; for the
    // others -1 keeps its meaning of no file.
    if (reading && !SourceInfo.SourceFile.isEmpty() && SourceInfo.SourceFilePageIndex == -1)
        SourceInfo.SourceFilePageIndex = 0;

    return CWorkspaceItem::Serialize(element, reading, forExport);
}

// Has no identifiers, and the index of -1 sends the empty text to SourceDetails, leaving path and
// file unset.
CEmptyDocumentPage::CEmptyDocumentPage(CDocument* document)
    : CPage(-1, -1, 0, -1, 0, CPageSourceInfo({}, -1), -1, -1), m_document(document)
{
}
