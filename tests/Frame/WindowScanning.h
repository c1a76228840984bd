#pragma once

#include "Frame/MainFrame.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "ScanSupport/ScanSupport.h"
#include "Support/SaneTestDevice.h"
#include "Support/SmallScanSettings.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>

#include <memory>

// The scanning service of the main window with SANE's test device, as the start-up sets it: Prepare before the
// settings are read, Start over the window, Stop before the window goes.
class CWindowScanning
{
public:
    // The test device, which scans a one-inch grey square.
    static void Prepare()
    {
        SaneTestDevice::UseTreeSaneConfiguration();
        Imbrel::RegisterScannerClasses();
        WriteSmallScanSettings(SaneTestDevice::DeviceName);
    }

    ~CWindowScanning() { Stop(); }

    CScanSupport* Start(CMainFrame& frame)
    {
        m_scanSupport = std::make_unique<CScanSupport>(&frame);
        SetScanSupport(m_scanSupport.get());
        return m_scanSupport.get();
    }

    void Stop()
    {
        if (!m_scanSupport)
            return;
        SetScanSupport(nullptr);
        m_scanSupport.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The pages of all batches of the workspace.
    static int32_t PageCount(const CWorkspace& workspace)
    {
        int32_t pages = 0;
        for (CWorkspaceItem* batch = workspace.First(); batch; batch = batch->Next())
            pages += static_cast<CBatch*>(batch)->GetPageCount();
        return pages;
    }

private:
    std::unique_ptr<CScanSupport> m_scanSupport;
};
