/*
 * Takes the page of a preview scan: OnImageReady moves its file to the profile's preview path and
 * shows it. The busy flag, set from outside, is cleared here, and the thread is then woken so that
 * idle work sees the change.
 */
#include "ScanSupport/PreviewScanCallback.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/IScanDialog.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"

#include <QAbstractEventDispatcher>

void WakeUpThread()
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

CPreviewScanCallback::CPreviewScanCallback(IPreviewWindow* preview, int32_t profileId,
                                           Imbrel::IScanCallback* scanTarget)
    : m_preview(preview), m_profileId(profileId), m_scanTarget(scanTarget)
{
}

void CPreviewScanCallback::OnImageReady(Imbrel::IScannedImage* image)
{
    PY_ASSERT(image);
    try {
        const CUnicodeString target = GetScanPreviewPath(m_profileId);
        FileSystem::CreateFolder(FileSystem::GetDrivePath(target));
        MoveFileSafe(target, image->GetFilePath());
        // Loaded from the new path, since the move has taken the scanner's own file away.
        if (m_preview)
            m_preview->LoadImage(target);
    } catch (const CException& error) {
        // A failure ends as a warning, so the busy flag below is still cleared.
        Warning(error);
    }
    m_busy = false;
    WakeUpThread();
}

void CPreviewScanCallback::OnScanFinished()
{
    if (m_preview && m_preview->IsVisible())
        m_busy = false;
    else if (m_scanTarget)
        m_scanTarget->OnScanFinished();
    WakeUpThread();
}
