#pragma once

#include "Platform/Scanner/PageHook.h"
#include "Platform/Scanner/SaneDevice.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Imbrel
{
class CCallbackRelay;

// One asynchronous scan of a device: started on the UI thread, carried out on the SANE worker. Each page
// is written to a file of its own in the folder and reported when complete; a page cut short by Stop or
// by an error is removed. Whatever happens, the run ends with one end report.
class CScanRun
{
public:
    // The device and the relay must stay until Execute has returned.
    CScanRun(CSaneDevice& device, const CScanPlan& plan, const CUnicodeString& folder, CCallbackRelay& relay,
             TPageHook pageHook);

    // On the worker.
    void Execute();

    // Any thread: the scan ends after the page being read (which is dropped) or the pause.
    void RequestStop();
    // The worker is done with the device; the end report may still be on its way.
    bool IsDone() const { return m_done.load(); }

private:
    void ScanPages();
    // False when the page was dropped because of Stop.
    bool ReadPage();
    // False when Stop ended the pause.
    bool Pause(int32_t seconds);
    bool IsStopRequested() const { return m_stopRequested.load(); }
    [[noreturn]] void ThrowStatus(SANE_Status status) const;

    CSaneDevice& m_device;
    const CScanPlan m_plan;
    const CUnicodeString m_folder;
    CCallbackRelay& m_relay;
    const TPageHook m_pageHook;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_done{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
};
} // namespace Imbrel
