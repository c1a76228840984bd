/*
 * Implements the identity of a page, its place in the tree and its form in the workspace file. A
 * page finds its batch and document through its parent, so those lookups depend on where it hangs.
 * Its number in the batch is not computed on request but set by UpdateIndexInBatch, which has to
 * run in page order. Serialize handles both reading and writing, working on the stored values
 * directly so that neither sets the modified mark.
 */
#include "Workspace/Items/Page.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"

using namespace Qt::StringLiterals;

CPageSourceInfo::CPageSourceInfo(const CUnicodeString& text, int32_t pageIndex) : SourceFilePageIndex(pageIndex)
{
    // The path "/scans/a.tif" with index 2 is split into the folder "/scans/" and the file
    // "a.tif"; the details stay empty.
    if (pageIndex == -1) {
        SourceDetails = text;
    } else {
        SourcePath = FileSystem::GetDrivePath(text);
        SourceFile = FileSystem::GetFileName(text);
    }
}

// Each value keeps a reference to this page for marking it later; giving the initial values here
// sets no mark.
CPage::CPage(int32_t itemId, int32_t rawId, int32_t rawIndex, int32_t id, int32_t modificationNumber,
             const CPageSourceInfo& sourceInfo, int32_t qvPageId, int32_t qvPageVersion)
    : Id(*this, id), RawId(*this, rawId), RawIndex(*this, rawIndex), ModificationNumber(*this, modificationNumber),
      SourceInfo(*this, sourceInfo), QVPageID(*this, qvPageId), QVPageVersion(*this, qvPageVersion), m_itemId(itemId)
{
}

CPage::~CPage() = default;

void CPage::SetSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    Modified = true;
}

CUnicodeString CPage::GetName() const
{
    return Messages::Format(u"MSG_PY_PAGE_NAME"_s, {QString::number(m_indexInBatch + 1)});
}

CBatch* CPage::GetBatch() const
{
    // The batch is at most two levels up: the parent itself, or the parent of the document that
    // holds the page.
    CWorkspaceItem* parent = Parent();
    PY_ASSERT(parent);
    if (parent->GetType() != ItemType::Batch)
        parent = parent->Parent();
    PY_ASSERT(parent && parent->GetType() == ItemType::Batch);
    return static_cast<CBatch*>(parent);
}

CWorkspaceItemKey CPage::GetItemKey() const
{
    PY_ASSERT(Parent());
    // The parent's key already tells the batch and, where there is one, the document; only the
    // page part is added.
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

bool CPage::UpdateIndexInBatch(const CPage* previous)
{
    // A page after one with index 4 gets 5 and is shown as number 6. The index starts as -1, so
    // the first numbering reports a change.
    const int32_t index = previous ? previous->m_indexInBatch + 1 : 0;
    if (index == m_indexInBatch)
        return false;
    m_indexInBatch = index;
    return true;
}

bool CPage::Serialize(CXmlElement element, bool reading, bool forExport)
{
    // Reading tries every attribute, while writing leaves out those whose condition fails, mostly
    // because they hold their default.
    const auto due = [reading](bool condition) { return reading || condition; };
    int32_t& id = Id.Stored();
    int32_t& rawId = RawId.Stored();
    int32_t& rawIndex = RawIndex.Stored();
    int32_t& qvPageId = QVPageID.Stored();
    int32_t& qvPageVersion = QVPageVersion.Stored();
    int32_t& modificationNumber = ModificationNumber.Stored();
    CPageSourceInfo& source = SourceInfo.Stored();

    XmlSerializeId(element, reading, id, "Id");
    if (due(rawId != -1))
        XmlSerializeId(element, reading, rawId, "RawId");
    if (due(rawIndex > 0))
        XmlSerializeId(element, reading, rawIndex, "RawIndex");
    // An index of 0 is not written, so one still at -1 after reading is set to 0.
    if (reading && rawIndex == -1)
        rawIndex = 0;
    // This must come before the modification number, whose condition tests the identifier just
    // read.
    if (due(qvPageId != -1))
        XmlSerializeId(element, reading, qvPageId, "QVPageID");
    // The modification number matters only to the data-capture server.
    if (qvPageId != -1 && due(modificationNumber > 0))
        XmlSerializeId(element, reading, modificationNumber, "ModificationNumber");
    // An export leaves out the state that belongs to the workspace: the page version, the
    // selection and the task marks.
    if (!forExport) {
        if (due(qvPageVersion != -1))
            XmlSerializeId(element, reading, qvPageVersion, "QVPageVersion");
        if (due(m_selected))
            SerializeSelectedMark(element, reading, m_selected);
        if (due(!m_exportedByTasks.IsEmpty())) {
            CUnicodeString text = IndexSetToString(m_exportedByTasks);
            // The set is rebuilt only when the attribute was there; without it the present marks
            // stay.
            if (SerializeStringAttribute(element, reading, text, "ExportedByTasks") && reading)
                IndexSetFromString(text, m_exportedByTasks);
        }
    }

    if (due(!source.SourceDetails.isEmpty()))
        XmlSerializeString(element, reading, source.SourceDetails, "SourceDetails");
    if (due(!source.SourcePath.isEmpty()))
        XmlSerializeString(element, reading, source.SourcePath, "SourcePath");
    if (due(!source.SourceFile.isEmpty()))
        XmlSerializeString(element, reading, source.SourceFile, "SourceFile");
    if (due(source.SourceFilePageIndex > 0))
        XmlSerializeInt(element, reading, source.SourceFilePageIndex, "SourceFilePageIndex");
    // Index 0 is left out on writing, so a file name without an index means the first page of that
    // file. Leaving -1 would say that the page came from no file.
    if (reading && !source.SourceFile.isEmpty() && source.SourceFilePageIndex == -1)
        source.SourceFilePageIndex = 0;

    return CWorkspaceItem::Serialize(element, reading, forExport);
}

// The identifiers are all -1 and no parent is set here, so GetDocument is overridden to answer
// from m_document.
CEmptyDocumentPage::CEmptyDocumentPage(CDocument* document)
    : CPage(-1, -1, 0, -1, 0, CPageSourceInfo({}, -1), -1, -1), m_document(document)
{
}
