#pragma once

#include "Platform/Scanner/Imbrel.h"
#include "Platform/Scanner/PageHook.h"
#include "Platform/Scanner/ScanSourceCapabilities.h"

#include <QByteArray>
#include <QPointer>

#include <memory>

class QTimer;

namespace Imbrel
{
class CCallbackRelay;
class CSaneDevice;
class CSaneWorker;
class CScanRun;

// A SANE device as a TWAIN-kind scan source. It is used from one thread (the one with the event loop
// that receives the scan reports); the device itself is opened on first need and touched only on the
// SANE worker. A scan whose device stops answering ends at the worker's answer deadline with
// "ERR_SCANNER_NOT_RESPONDING"; the source stays busy until the device answers again, and a scan asked for
// meanwhile is refused with "ERR_SCANNER_STILL_NOT_RESPONDING".
class CSaneSource : public IScanSource
{
public:
    CSaneSource(std::shared_ptr<CSaneWorker> worker, const QByteArray& saneName, const CUnicodeString& name,
                TPageHook pageHook);
    ~CSaneSource() override;

    const QByteArray& GetSaneName() const { return m_saneName; }

    CUnicodeString GetName() const override { return m_name; }
    CUnicodeString GetDeviceName() const override { return AnsiToUnicode(m_saneName.constData()); }
    int32_t GetType() const override { return SK_Twain; }
    void Scan(IScanSettings* settings, const CUnicodeString& folder, IScanCallback* callback,
              quintptr ownerWindow) override;
    void EditNativeProfile(const CUnicodeString& path, quintptr ownerWindow) override;
    void Stop() override;
    void Close() override;
    int32_t GetState() const override;
    CPtr<IScanSourceCapabilities> GetCapabilities() override;
    CPtr<IScanSourceInfo> GetInfo() override;
    CPtr<IScanSourceSettings> GetDefaultSettings() override;

private:
    struct CDeviceSlot;

    // Reads what the device offers once; it does not change while the device is there.
    void ReadDeviceInfo();
    // Ends the reports of the running scan when the worker has stopped answering, else looks again when
    // it would.
    void WatchForStall();

    std::shared_ptr<CSaneWorker> m_worker;
    QByteArray m_saneName;
    CUnicodeString m_name;
    TPageHook m_pageHook;
    // Shared with the worker's tasks, which may outlive a wait for them.
    std::shared_ptr<CDeviceSlot> m_device;
    std::unique_ptr<QTimer> m_stallWatch;
    CPtr<CScanSourceCapabilities> m_capabilities;
    CPtr<IScanSourceSettings> m_defaults;
    std::shared_ptr<CScanRun> m_run;
    // The relays of runs whose end has not been delivered yet: the current one, and an earlier one whose
    // end may still be on its way.
    QList<QPointer<CCallbackRelay>> m_relays;
};
} // namespace Imbrel
