/*
 * Acts as the pipeline's sink when image files are added to the tree: the pipeline reads and
 * copies, then calls DeliverPage for each page, AfterPage to learn whether to go on, and OnFailure
 * to choose what follows an error. DeliverPage moves the target on, so pages keep their order.
 */
#include "Workspace/ImageFiles/ImageFileAdder.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace ImageFilePage;

CImageFileAdder::CImageFileAdder(CWorkspace& workspace, CWorkspaceItem* target, bool inside, bool interactive)
    : m_workspace(workspace), m_locked(target), m_group(workspace.UndoStack), m_target(target), m_inside(inside),
      m_interactive(interactive), m_pipeline(workspace, *this, true, false)
{
}

CImageFileAdder::~CImageFileAdder() = default;

TDelivery CImageFileAdder::DeliverPage(const CImageFilePage& page)
{
    // A half of a split page comes with RawId -1 and RawIndex -1; it is passed on with index 0.
    CPage* added =
        m_target->GetBatch()->AddPage(m_target, m_inside, page.RawId, page.RawId == -1 ? 0 : page.RawIndex, page.PageId,
                                      CPageSourceInfo(page.SourcePath, page.SourceIndex), -1, -1, false);
    if (added) {
        m_target = added;
        m_inside = false;
        m_locked.AddLocked(added);
        m_added.Add(added);
        if (m_interactive) {
            m_workspace.SelectItem(added, m_anySelected, false);
            m_anySelected = true;
        }
    }
    ++m_pagesAdded;
    if (IWorkspaceCallback* callback = m_workspace.GetCallback())
        callback->UpdateViews();
    return Added;
}

bool CImageFileAdder::AfterPage()
{
    // False ends the current file before its next page; pages already added stay.
    return !ScriptStopped() && !m_workspace.IsClosing();
}

TFailure CImageFileAdder::OnFailure(const CUnicodeString& path, const CUnicodeString& failure)
{
    if (!m_interactive)
        return Raise;
    const int32_t answer = m_workspace.AskAbortRetryIgnore(
        Messages::Format(u"MSG_PY_FAIL_IMAGE_LOADING"_s, {QFileInfo(path).fileName(), failure}));
    if (answer == AbortRetryIgnore::Retry)
        return Retry;
    // An answer other than retry or abort skips the file.
    return answer == AbortRetryIgnore::Abort ? Stop : SkipFile;
}

CPtr<Image::IImage> CImageFileAdder::ProcessPage(const Image::IImage&)
{
    // ProcessesPages is false for this sink, so the pipeline does not call this.
    PY_INTERNAL_ERROR();
}
