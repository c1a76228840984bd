#pragma once

#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/ScanSupport.h"
#include "ScanSupport/ScanSupportShell.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// The main window's part of a scan: each wake-up runs the scan support's idle pass once, as the message
// loop runs it; a scan dialog only when the test makes one.
class CFakeScanSupportShell : public IScanSupportShell
{
public:
    void PostIdleWakeUp() override
    {
        if (!scanSupport || idlePending)
            return;
        idlePending = true;
        QTimer::singleShot(0, &m_context, [this] {
            idlePending = false;
            if (scanSupport)
                scanSupport->OnIdle();
        });
    }
    void RunIdle() override {}
    quintptr GetActiveWindow() override { return 0; }
    void SetWaitCursor(bool) override {}
    std::unique_ptr<IScanDialog> OpenScanDialog(int32_t, Imbrel::IScanSource*, Imbrel::IScanSettings*,
                                                const CUnicodeString&, Imbrel::IScanCallback* callback) override
    {
        return openDialog ? openDialog(callback) : nullptr;
    }

    CScanSupport* scanSupport = nullptr;
    bool idlePending = false;
    std::function<std::unique_ptr<IScanDialog>(Imbrel::IScanCallback*)> openDialog;

private:
    QObject m_context;
};
