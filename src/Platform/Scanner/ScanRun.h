#pragma once

#include "Platform/Scanner/BackendThreads.h"
#include "Platform/Scanner/PageHook.h"
#include "Platform/Scanner/SaneDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Imbrel
{
class CCallbackRelay;

// One asynchronous scan of a device: started on the UI thread, carried out on the SANE worker. Each page
// is written to a file of its own in the folder and reported when complete; a page cut short by Stop or
// by an error is removed. Whatever happens, the run ends with one end report.
//
// Many backends read a page in a thread of their own and end it by asynchronous cancellation when the page
// ends or is cancelled; a reader caught that way inside the memory allocator leaves it locked for the whole
// process (and loses its buffer). So a page is not cancelled while its data still come: a page cut short is
// read to its end, and before the page's last data are read or the page is cancelled, the backend's threads of
// the page get a moment to end on their own. Both come under one deadline, the stop read limit from the moment
// the page is cut short: a page that has not ended by then is cancelled with its reader at work, so a stopped
// page is cancelled within the limit and one read of the backend's.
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

    // How long a page cut short is still read, and its threads waited for, before it is cancelled: 30 seconds.
    // For all runs, at once.
    static std::chrono::milliseconds StopReadLimit();
    static void SetStopReadLimit(std::chrono::milliseconds limit);

private:
    void ScanPages();
    // False when the page was dropped because of Stop.
    bool ReadPage();
    // Reads the next data of the started page into the chunk; any status but good ends the page's data.
    SANE_Status ReadPageData(SANE_Int& length);
    // Reads the rest of the started page and drops it, until the page's drop deadline.
    void DropRestOfPage();
    // Waits a moment, never past the page's drop deadline, for the backend's threads of the page to end; whether
    // they did.
    bool LetPageThreadsEnd();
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

    // The worker's own.
    std::vector<uint8_t> m_chunk;
    // A page was started and its data may still be read.
    bool m_pageOpen = false;
    // The bytes of the started page not read yet; negative when the device does not tell the page's length.
    int64_t m_pageBytesLeft = -1;
    // Once the started page is cut short: the moment by which it is cancelled, whether it has ended or not.
    std::optional<std::chrono::steady_clock::time_point> m_dropUntil;
    // The threads the backend started with the page, until they were waited for.
    CBackendThreads m_pageThreads;
    // Off once the threads of a page did not end on their own by its last data: the backend keeps them
    // until the page ends, and the next pages do not wait for them in vain.
    bool m_watchPageThreads = true;
};
} // namespace Imbrel
