/*
 * Adds image files to the workspace through a CImageFileAdder, answers whether a file or page item
 * is already there, and keeps the pending moves together with the Modified mark. AddImageFiles
 * runs a whole list with read-ahead, progress and a save at the end; AddImageFile takes a single
 * file and leaves saving to others.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/ImageFiles/ImageFileAdder.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/WorkspaceCallback.h"

void CWorkspace::AddImageFiles(const CArray<CUnicodeString>& files, CWorkspaceItem* target, bool inside)
{
    PY_ASSERT(!files.IsEmpty() && target);
    // The target is checked before the adder exists, so a refused one starts no reading.
    CheckRescanTaskTarget(target, inside);
    {
        const CImportScope import(*this);
        CImageFileAdder adder(*this, target, inside, true);
        adder.ReadAhead(files);
        const int32_t count = files.GetSize();
        for (int32_t i = 0; i < count; ++i) {
            // Stopping is possible only between files here. The callback is asked last, and not at
            // all when a script or closing has already ended the import.
            if (adder.ScriptStopped() || m_closing || (m_callback && m_callback->DrainBeforeNextImageFile()))
                break;
            if (m_callback && adder.GetPagesAdded() == 0)
                m_callback->ShowProgress(0, count, true);
            if (!adder.AddFile(files[i]).Go)
                break;
            // Done and remaining add up to count: after the second of five files, 2 and 3.
            if (m_callback)
                m_callback->ShowProgress(i + 1, count - i - 1, true);
        }
        // Reached after a break as well, so the files taken before a stop are saved; an exception
        // skips it.
        Save();
    }
    if (m_callback)
        m_callback->HideProgress();
}

int32_t CWorkspace::AddImageFile(const CUnicodeString& path, CWorkspaceItem* target, bool inside,
                                 CWorkspaceItemArray* added)
{
    PY_ASSERT(target);
    CheckRescanTaskTarget(target, inside);
    CImageFileAdder adder(*this, target, inside, false);
    const int32_t count = adder.AddFile(path).PageCount;
    if (added)
        *added = adder.GetAddedPages();
    return count;
}

bool CWorkspace::HasPageFromFile(const CUnicodeString& path) const
{
    // CPageSourceInfo splits the path into the two fields that are compared below.
    const CPageSourceInfo file(path, 0);
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        const CBatch* batch = CheckedCast<CBatch>(child);
        for (CPage* page = batch->GetFirstPage(); page; page = batch->GetNextPage(page)) {
            const CPageSourceInfo& source = page->SourceInfo;
            // Pages with index -1 are passed over, whatever their path fields hold.
            if (source.SourceFilePageIndex != -1 && source.SourceFile == file.SourceFile &&
                source.SourcePath == file.SourcePath)
                return true;
        }
    }
    return false;
}

bool CWorkspace::HasPageItem(int32_t pageItemId) const
{
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        if (CheckedCast<CBatch>(child)->FindPage(pageItemId))
            return true;
    }
    return false;
}

void CWorkspace::AddPendingMove(const CPendingMoves::CRecord& record)
{
    PendingMoves.Add(record);
    Modified = true;
}

void CWorkspace::ForgetPendingMove(const CUnicodeString& path)
{
    // A path without a record leaves the workspace unmarked, so it causes no needless save.
    if (PendingMoves.Forget(path))
        Modified = true;
}
