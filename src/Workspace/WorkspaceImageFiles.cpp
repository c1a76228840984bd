/*
 * Adds image files at a target item of the workspace, either a whole list with progress and error
 * questions or one single file. Both ways check the target first and then hand the paths to an
 * adder that lives only for the call. The list version turns a failed file into an abort, retry or
 * ignore question, while the single version lets the exception reach its caller.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/ImageFileAdder.h"
#include "Workspace/WorkspaceCallback.h"

#include <QFileInfo>

#include <new>

using namespace Qt::StringLiterals;

void CWorkspace::AddImageFiles(const CArray<CUnicodeString>& files, CWorkspaceItem* target, bool inside)
{
    PY_ASSERT(!files.IsEmpty() && target);
    CheckRescanTaskTarget(target, inside);
    {
        // The inner block destroys the adder before the progress is hidden below.
        CImageFileAdder adder(*this, target, inside, true);
        const int32_t count = files.GetSize();
        // The index moves on only at the end of the body, so Retry runs the same file again.
        for (int32_t i = 0; i < count;) {
            if (m_callback && m_callback->DrainBeforeNextImageFile())
                break;
            CUnicodeString failure;
            try {
                if (m_callback && adder.GetPagesAdded() == 0)
                    m_callback->ShowProgress(0, count, true);
                adder.AddFile(files[i]);
            } catch (const CException& e) {
                failure = e.GetMessage();
            } catch (const std::bad_alloc&) {
                failure = CMemoryException().GetMessage();
            }
            if (!failure.isEmpty()) {
                const int32_t answer = AskAbortRetryIgnore(
                    Messages::Format(u"MSG_PY_FAIL_IMAGE_LOADING"_s, {QFileInfo(files[i]).fileName(), failure}));
                if (answer == AbortRetryIgnore::Retry)
                    continue;
                adder.AbandonFile();
                if (answer == AbortRetryIgnore::Abort)
                    break;
            }
            // With 5 files, finishing index 2 reports 3 done and 2 left. An ignored file counts as
            // done.
            if (m_callback)
                m_callback->ShowProgress(i + 1, count - i - 1, true);
            ++i;
        }
    }
    if (m_callback)
        m_callback->HideProgress();
}

int32_t CWorkspace::AddImageFile(const CUnicodeString& path, CWorkspaceItem* target, bool inside)
{
    PY_ASSERT(target);
    CheckRescanTaskTarget(target, inside);
    CImageFileAdder adder(*this, target, inside, false);
    return adder.AddFile(path);
}
