#include "Platform/Scanner/SaneSource.h"

#include "Platform/Scanner/CallbackRelay.h"
#include "Platform/Scanner/SaneDevice.h"
#include "Platform/Scanner/SaneWorker.h"
#include "Platform/Scanner/ScanRun.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace Imbrel
{
namespace
{
// SANE devices are driven through the workstation's own dialog only.
class CSaneSourceInfo : public IScanSourceInfo
{
public:
    bool SupportsOwnDialog() const override { return true; }
    bool SupportsNativeDialog() const override { return false; }
    bool IsUnnecessary() const override { return false; }
};
} // namespace

CSaneSource::CSaneSource(std::shared_ptr<CSaneWorker> worker, const QByteArray& saneName, const CUnicodeString& name,
                         TPageHook pageHook)
    : m_worker(std::move(worker)), m_saneName(saneName), m_name(name), m_pageHook(std::move(pageHook))
{
    PY_ASSERT(m_worker);
}

CSaneSource::~CSaneSource()
{
    Close();
}

CSaneDevice& CSaneSource::OpenDevice()
{
    if (!m_device)
        m_device = std::make_unique<CSaneDevice>(m_saneName, m_name);
    return *m_device;
}

void CSaneSource::ReadDeviceInfo()
{
    if (m_capabilities)
        return;
    auto [values, defaults] = m_worker->Call([this] {
        CSaneDevice& device = OpenDevice();
        return std::make_pair(device.Capabilities(), device.DefaultSettings());
    });
    m_defaults = defaults;
    m_capabilities = MakeObject<CScanSourceCapabilities>(values);
}

void CSaneSource::Scan(IScanSettings* settings, const CUnicodeString& folder, IScanCallback* callback, quintptr)
{
    PY_ASSERT(settings && callback && !folder.isEmpty());
    if (GetState() == SS_Busy)
        GenerateCheck(QStringLiteral("ERR_SCANNER_BUSY"), m_name);
    if (!QFileInfo(folder).isDir())
        ThrowFileException(ENOENT, folder, AnsiToUnicode(std::strerror(ENOENT)));
    ReadDeviceInfo();
    // The run keeps to the settings as they are now.
    const CPtr<IScanSettings> own = settings->Duplicate();
    CSaneDevice* device = nullptr;
    const CScanPlan plan = m_worker->Call([this, &own, &device] {
        device = &OpenDevice();
        return device->Prepare(*own);
    });

    auto* relay = new CCallbackRelay(callback);
    auto run = std::make_shared<CScanRun>(*device, plan, folder, *relay, m_pageHook);
    m_run = run;
    m_relays.removeAll(nullptr);
    m_relays.append(relay);
    m_worker->Post([run] { run->Execute(); });
}

void CSaneSource::EditNativeProfile(const CUnicodeString&, quintptr)
{
    GenerateCheck(QStringLiteral("ERR_SCANNER_NO_DRIVER_WINDOW"), m_name);
}

void CSaneSource::Stop()
{
    if (m_run)
        m_run->RequestStop();
}

void CSaneSource::Close()
{
    Stop();
    // Runs after the scan has left the worker.
    m_worker->Call([this] { m_device.reset(); });
    for (const QPointer<CCallbackRelay>& relay : std::exchange(m_relays, {})) {
        if (relay)
            relay->Detach();
    }
    m_run.reset();
}

int32_t CSaneSource::GetState() const
{
    return m_run && !m_run->IsDone() ? SS_Busy : SS_Idle;
}

CPtr<IScanSourceCapabilities> CSaneSource::GetCapabilities()
{
    ReadDeviceInfo();
    return m_capabilities;
}

CPtr<IScanSourceInfo> CSaneSource::GetInfo()
{
    return MakeObject<CSaneSourceInfo>();
}

CPtr<IScanSourceSettings> CSaneSource::GetDefaultSettings()
{
    ReadDeviceInfo();
    return m_defaults->Duplicate();
}
} // namespace Imbrel
