#pragma once

#include "Platform/Scanner/Imbrel.h"

#include <cstdint>

class IPreviewWindow;

// Receives the page of a preview scan: it becomes the batch type's preview file ("<ScanID>.prv" in the
// profiles folder) and is shown in the preview window.
class CPreviewScanCallback : public Imbrel::IScanCallback
{
public:
    // The preview window may be null (no preview shown); so may the scan target, the receiver that hears
    // the end of a preview scan when no preview is visible.
    CPreviewScanCallback(IPreviewWindow* preview, int32_t profileId, Imbrel::IScanCallback* scanTarget);

    void OnImageReady(Imbrel::IScannedImage* image) override;
    void OnPageStarted() override {}
    void OnScanFinished() override;

    // A preview scan runs.
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }

private:
    IPreviewWindow* m_preview;
    int32_t m_profileId;
    bool m_busy = false;
    Imbrel::IScanCallback* m_scanTarget;
};

// Wakes the event loop of the calling thread, so that its idle work runs.
void WakeUpThread();
