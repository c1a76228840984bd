/*
 * Runs scans on one SANE device by handing work to the worker thread and following it from the
 * caller's thread. Scan prepares the device in a waited call, then posts the run without waiting;
 * a timer watches for a worker stuck in a call. The device slot and the run are shared with the
 * worker's tasks, so a task that finishes late still has what it uses. Close queues behind the
 * run, and a later scan opens the device again.
 */
#include "Platform/Scanner/SaneSource.h"

#include "Platform/Scanner/CallbackRelay.h"
#include "Platform/Scanner/SaneDevice.h"
#include "Platform/Scanner/SaneWorker.h"
#include "Platform/Scanner/ScanRun.h"

#include <QFileInfo>
#include <QTimer>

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

// The device of a source, opened on first need; touched on the worker only.
struct CSaneSource::CDeviceSlot
{
    CDeviceSlot(const QByteArray& saneName, const CUnicodeString& name) : SaneName(saneName), Name(name) {}

    CSaneDevice& Open()
    {
        // When opening throws, the slot stays empty and the next call tries again.
        if (!Device)
            Device = std::make_unique<CSaneDevice>(SaneName, Name);
        return *Device;
    }

    const QByteArray SaneName;
    const CUnicodeString Name;
    std::unique_ptr<CSaneDevice> Device;
};

CSaneSource::CSaneSource(std::shared_ptr<CSaneWorker> worker, const QByteArray& saneName, const CUnicodeString& name,
                         TPageHook pageHook)
    : m_worker(std::move(worker)), m_saneName(saneName), m_name(name), m_pageHook(std::move(pageHook)),
      m_device(std::make_shared<CDeviceSlot>(saneName, name))
{
    PY_ASSERT(m_worker);
}

CSaneSource::~CSaneSource()
{
    Close();
}

void CSaneSource::ReadDeviceInfo()
{
    // The values outlive Close, so asking for them again does not reopen the device.
    if (m_capabilities)
        return;
    auto [values, defaults] = m_worker->Call(
        [slot = m_device] {
            CSaneDevice& device = slot->Open();
            return std::make_pair(device.Capabilities(), device.DefaultSettings());
        },
        m_name);
    m_defaults = defaults;
    // Set last, because its presence marks both values as read.
    m_capabilities = MakeObject<CScanSourceCapabilities>(values);
}

void CSaneSource::Scan(IScanSettings* settings, const CUnicodeString& folder, IScanCallback* callback, quintptr)
{
    PY_ASSERT(settings && callback && !folder.isEmpty());
    if (GetState() == SS_Busy) {
        // A run that is merely unfinished gives the busy error; one stuck past the answer deadline
        // gives the lasting-stall error instead.
        if (m_worker->TimeUntilStalled() <= CSaneWorker::TDuration::zero())
            CSaneWorker::ThrowNotAnswering(m_name, CSaneWorker::TStall::Lasting);
        GenerateCheck(QStringLiteral("ERR_SCANNER_BUSY"), m_name);
    }
    if (!QFileInfo(folder).isDir())
        ThrowFileException(ENOENT, folder, AnsiToUnicode(std::strerror(ENOENT)));
    ReadDeviceInfo();
    // The run keeps to the settings as they are now. The device stays open until Close, whose task comes
    // after the run on the worker.
    const CPtr<IScanSettings> own = settings->Duplicate();
    // A setting that Prepare refuses is thrown from here, before m_run changes, so the source
    // stays idle. The slot and settings are captured by value because the task may still run after
    // this wait has given up.
    const auto [device, plan] = m_worker->Call(
        [slot = m_device, own] {
            CSaneDevice& device = slot->Open();
            return std::make_pair(&device, device.Prepare(*own));
        },
        m_name);

    auto* relay = new CCallbackRelay(callback);
    auto run = std::make_shared<CScanRun>(*device, plan, folder, *relay, m_pageHook);
    m_run = run;
    // Entries turn null once their relay is deleted.
    m_relays.removeAll(nullptr);
    m_relays.append(relay);
    m_worker->Post([run] { run->Execute(); });
    WatchForStall();
}

void CSaneSource::WatchForStall()
{
    // Also ends the watch: a finished run does not start the timer again.
    if (!m_run || m_run->IsDone())
        return;
    const CSaneWorker::TDuration left = m_worker->TimeUntilStalled();
    if (left > CSaneWorker::TDuration::zero()) {
        if (!m_stallWatch) {
            m_stallWatch = std::make_unique<QTimer>();
            m_stallWatch->setSingleShot(true);
            QObject::connect(m_stallWatch.get(), &QTimer::timeout, m_stallWatch.get(), [this] { WatchForStall(); });
        }
        // With a deadline of 120 s and a call begun 30 s ago, this looks again in 90 s; by then
        // another call may have begun, which moves the limit on. Rounding up keeps a remainder
        // below one millisecond from becoming a zero timeout.
        m_stallWatch->start(std::chrono::ceil<std::chrono::milliseconds>(left));
        return;
    }
    // The run goes no further once the device answers again.
    m_run->RequestStop();
    if (const QPointer<CCallbackRelay>& relay = m_relays.last())
        relay->PostStalled(CSaneWorker::NotAnsweringError(m_name));
}

void CSaneSource::EditNativeProfile(const CUnicodeString&, quintptr)
{
    GenerateCheck(QStringLiteral("ERR_SCANNER_NO_DRIVER_WINDOW"), m_name);
}

void CSaneSource::Stop()
{
    // Only asks: the source stays busy until the run is done.
    if (m_run)
        m_run->RequestStop();
}

void CSaneSource::Close()
{
    Stop();
    if (m_stallWatch)
        m_stallWatch->stop();
    // Closes the device after the scan has left the worker, and waits for that unless the device does not
    // answer: it is closed once it does.
    m_worker->Post([slot = m_device] { CSaneWorker::AsCall([&slot] { slot->Device.reset(); }); });
    // Tasks run in order, so the empty one returns only after the run and the closing. A wait that
    // gives up is swallowed, as the destructor comes through here too.
    try {
        m_worker->Call([] {}, m_name);
    } catch (const CException&) {
    }
    for (const QPointer<CCallbackRelay>& relay : std::exchange(m_relays, {})) {
        if (relay)
            relay->Detach();
    }
    // From here GetState reports idle, even if a stuck worker still holds its own share of the
    // run.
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
    // The kept defaults are never handed out themselves, only a duplicate.
    return m_defaults->Duplicate();
}
} // namespace Imbrel
