/*
 * Runs one scan from its first page to its end report. Execute drives the page loop, and each page
 * is started, read in chunks, cut into lines for a page file and announced through the relay.
 * Failures travel up as exceptions to Execute, which winds the device down before it reports them.
 * The open-page flag, the count of unread bytes, the page's threads and the drop deadline link
 * reading to winding down: ReadPageData keeps them current, and the other steps rely on them. A
 * stop request is just a flag, polled between reads and pages, that also wakes a pause.
 */
#include "Platform/Scanner/ScanRun.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scanner/CallbackRelay.h"
#include "Platform/Scanner/PageFileWriter.h"
#include "Platform/Scanner/SaneWorker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

namespace Imbrel
{
namespace
{
constexpr SANE_Int g_readChunk = 256 * 1024;

// A reader thread ends within microseconds of its last data; this leaves room for a busy machine.
constexpr std::chrono::seconds g_pageThreadsEndLimit(1);

std::atomic<int64_t> g_stopReadLimitMs{std::chrono::milliseconds(std::chrono::seconds(30)).count()};
} // namespace

// The chunk is allocated once here and reused for each read, so running out of memory for it
// reaches the constructor's caller and not the relay.
CScanRun::CScanRun(CSaneDevice& device, const CScanPlan& plan, const CUnicodeString& folder, CCallbackRelay& relay,
                   TPageHook pageHook)
    : m_device(device), m_plan(plan), m_folder(folder), m_relay(relay), m_pageHook(std::move(pageHook)),
      m_chunk(size_t(g_readChunk))
{
}

std::chrono::milliseconds CScanRun::StopReadLimit()
{
    return std::chrono::milliseconds(g_stopReadLimitMs.load());
}

void CScanRun::SetStopReadLimit(std::chrono::milliseconds limit)
{
    // A page already being dropped keeps the deadline computed from the earlier limit; the new
    // value counts from the next drop.
    g_stopReadLimitMs.store(limit.count());
}

void CScanRun::Execute()
{
    // Holds a copy of the failure beyond its catch block, since it is posted only after the device
    // has been cancelled.
    std::unique_ptr<CException> error;
    try {
        ScanPages();
    } catch (const CException& exception) {
        error = exception.Clone();
    } catch (const std::bad_alloc&) {
        error = CMemoryException().Clone();
    }
    // A page that an error of ours cut short; a stopped one was dropped already.
    if (m_pageOpen)
        DropRestOfPage();
    // Ends the batch of frames, also after the last page and after errors. A page still open here met its drop
    // deadline with its reader busy, and is cancelled at once.
    LetPageThreadsEnd();
    CSaneWorker::AsCall([this] { sane_cancel(m_device.Handle()); });
    if (error)
        m_relay.PostError(*error);
    // Idle before the end is reported, so that the receiver of the end finds the source idle.
    m_done = true;
    m_relay.PostFinished();
}

void CScanRun::RequestStop()
{
    {
        // The flag is set under the pause's mutex. Without it, the notification could fall between
        // Pause's check of the flag and its going to sleep, and the pause would run its full time.
        std::lock_guard lock(m_pauseMutex);
        m_stopRequested = true;
    }
    m_pauseWake.notify_all();
}

void CScanRun::ScanPages()
{
    for (int32_t page = 0;; ++page) {
        if (IsStopRequested())
            return;
        const SANE_Status status = CSaneWorker::AsCall([this, page] {
            if (m_pageHook)
                m_pageHook(m_device, page, TPageStage::Starting);
            // The backend's threads are found by comparison: those running after sane_start that
            // were not running before it. Both snapshots and the start share one worker call.
            const CBackendThreads before = m_watchPageThreads ? CBackendThreads::Running() : CBackendThreads();
            const SANE_Status started = sane_start(m_device.Handle());
            if (started == SANE_STATUS_GOOD && m_watchPageThreads)
                m_pageThreads = CBackendThreads::Running().StartedSince(before);
            return started;
        });
        // An emptied feeder ends a run that has pages; at the first page it is the operator's to know.
        if (status == SANE_STATUS_NO_DOCS && m_plan.Feeder && page > 0)
            return;
        if (status == SANE_STATUS_CANCELLED && IsStopRequested())
            return;
        // Also reached by an empty feeder at the first page, and by a cancellation that nobody
        // requested here.
        if (status != SANE_STATUS_GOOD)
            ThrowStatus(status);
        // From here on an exception leaves the page open, which tells Execute to read off the
        // rest. The deadline of an earlier page must not carry over, or this page would be dropped
        // with no time left.
        m_pageOpen = true;
        m_pageBytesLeft = -1;
        m_dropUntil.reset();
        m_relay.PostPageStarted();
        if (m_pageHook)
            CSaneWorker::AsCall([this, page] { m_pageHook(m_device, page, TPageStage::Started); });
        if (!ReadPage() || !m_plan.MultiPage)
            return;
        // A pause lets even a flatbed scan go on to another page; without one, only a feeder does.
        if (m_plan.Pause) {
            if (!Pause(m_plan.PauseSeconds))
                return;
        } else if (!m_plan.Feeder) {
            // The glass holds one sheet.
            return;
        }
    }
}

bool CScanRun::ReadPage()
{
    const SANE_Handle handle = m_device.Handle();
    SANE_Parameters parameters{};
    if (const SANE_Status status = CSaneWorker::AsCall([&] { return sane_get_parameters(handle, &parameters); });
        status != SANE_STATUS_GOOD)
        ThrowStatus(status);
    // For example, 3300 lines of 2550 bytes give 8,415,000 bytes. The product is taken in 64 bits,
    // as large scans exceed 32. Without a known line count the value stays at -1.
    if (parameters.lines > 0 && parameters.bytes_per_line > 0)
        m_pageBytesLeft = int64_t(parameters.lines) * parameters.bytes_per_line;
    const bool grey = parameters.format == SANE_FRAME_GRAY;
    const bool colour = parameters.format == SANE_FRAME_RGB;
    const int depth = parameters.depth;
    const bool formatKnown =
        (grey && (depth == 1 || depth == 8 || depth == 16)) || (colour && (depth == 8 || depth == 16));
    // Colour in three frames, one per channel, is not taken.
    if (!formatKnown || !parameters.last_frame || parameters.pixels_per_line <= 0)
        GenerateCheck(QStringLiteral("ERR_SCANNER_UNSUPPORTED_FORMAT"), m_device.Name());
    const TPageKind kind = grey && depth == 1 ? TPageKind::BlackWhite : grey ? TPageKind::Grey : TPageKind::Colour;
    const bool bilevelCompression = m_plan.Compression == CO_Group3 || m_plan.Compression == CO_Group4;
    // Group 3 and Group 4 go with black and white only, JPEG with grey and colour only; CO_None
    // passes for each kind.
    if (bilevelCompression != (kind == TPageKind::BlackWhite) && m_plan.Compression != CO_None)
        GenerateCheck(QStringLiteral("ERR_SCANNER_COMPRESSION_NOT_SUPPORTED"), m_device.Name(),
                      QString::number(m_plan.Compression));

    CPageFileWriter writer(m_folder, kind, parameters.pixels_per_line, m_plan.Resolution, m_plan.Resolution,
                           m_plan.Compression);
    const int32_t lineBytes = parameters.bytes_per_line;
    // A device line may be longer than a file row, and the surplus at its end is ignored, but a
    // shorter one would make writeLine read past the line.
    if (lineBytes < writer.RowBytes() * (depth == 16 ? 2 : 1))
        GenerateCheck(QStringLiteral("ERR_SCANNER_UNSUPPORTED_FORMAT"), m_device.Name());

    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    std::vector<uint8_t> row(static_cast<size_t>(writer.RowBytes()));
    size_t filled = 0;
    // Sixteen-bit samples (in the machine's byte order) keep their upper eight bits.
    auto writeLine = [&](uint8_t* data) {
        if (depth != 16) {
            writer.WriteRow(data);
            return;
        }
        // A sample of 0xABCD becomes 0xAB. Going through memcpy avoids reading a 16-bit value from
        // an odd address, as lines can start anywhere in the chunk.
        for (size_t i = 0; i < row.size(); ++i) {
            uint16_t sample = 0;
            std::memcpy(&sample, data + 2 * i, sizeof sample);
            row[i] = uint8_t(sample >> 8);
        }
        writer.WriteRow(row.data());
    };

    for (;;) {
        if (IsStopRequested()) {
            DropRestOfPage();
            return false;
        }
        SANE_Int length = 0;
        const SANE_Status status = ReadPageData(length);
        if (status == SANE_STATUS_EOF)
            break;
        if (status == SANE_STATUS_CANCELLED && IsStopRequested())
            return false;
        if (status != SANE_STATUS_GOOD)
            ThrowStatus(status);
        uint8_t* data = m_chunk.data();
        size_t left = size_t(std::max<SANE_Int>(length, 0));
        while (left > 0) {
            // Whole lines are written straight from the chunk.
            if (filled == 0 && left >= line.size()) {
                writeLine(data);
                data += line.size();
                left -= line.size();
                continue;
            }
            // Collects a line split between chunks. With lines of 2550 bytes, a full chunk of
            // 262,144 holds 102 lines and 2044 bytes over; the next chunk's first 506 bytes
            // complete that line.
            const size_t take = std::min(left, line.size() - filled);
            std::memcpy(line.data() + filled, data, take);
            filled += take;
            data += take;
            left -= take;
            if (filled == line.size()) {
                writeLine(line.data());
                filled = 0;
            }
        }
    }
    // A page without a single line is no page.
    if (writer.Rows() == 0)
        return true;
    // The height reported is the number of rows written, which also serves devices that did not
    // tell the length in advance.
    const int32_t rows = writer.Rows();
    m_relay.PostImageReady(writer.Finish(), {parameters.pixels_per_line, rows, m_plan.Resolution, m_plan.Resolution});
    return true;
}

SANE_Status CScanRun::ReadPageData(SANE_Int& length)
{
    // The last byte is read only once the page's threads had their moment: the backend may end them as it
    // hands it over.
    SANE_Int most = g_readChunk;
    // With 100,000 bytes left, at most 99,999 are asked for. Once a single byte remains, the
    // threads are waited for and their set is emptied, so later reads of the page may ask for a
    // full chunk.
    if (m_pageBytesLeft > 1 && !m_pageThreads.IsEmpty())
        most = SANE_Int(std::min<int64_t>(most, m_pageBytesLeft - 1));
    else if (m_pageBytesLeft >= 0 && !m_pageThreads.IsEmpty() && !LetPageThreadsEnd())
        m_watchPageThreads = false;
    const SANE_Status status =
        CSaneWorker::AsCall([&] { return sane_read(m_device.Handle(), m_chunk.data(), most, &length); });
    if (status != SANE_STATUS_GOOD)
        m_pageOpen = false;
    else if (m_pageBytesLeft > 0)
        m_pageBytesLeft = std::max<int64_t>(m_pageBytesLeft - std::max<SANE_Int>(length, 0), 0);
    return status;
}

void CScanRun::DropRestOfPage()
{
    // Set only once per page, so Execute's second call after an unfinished drop does not extend
    // the time.
    if (!m_dropUntil)
        m_dropUntil = std::chrono::steady_clock::now() + StopReadLimit();
    while (m_pageOpen && std::chrono::steady_clock::now() < *m_dropUntil) {
        SANE_Int length = 0;
        // The status can be ignored: ReadPageData closes the page on anything but good, which ends
        // the loop.
        ReadPageData(length);
    }
}

bool CScanRun::LetPageThreadsEnd()
{
    std::chrono::milliseconds limit = g_pageThreadsEndLimit;
    if (m_dropUntil) {
        // Rounded up, so 0.4 ms left still waits 1 ms; 5 s left is cut to the usual 1 s, and a
        // deadline already past gives no wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_dropUntil - std::chrono::steady_clock::now());
        limit = std::clamp(left, std::chrono::milliseconds::zero(), limit);
    }
    const bool ended = m_pageThreads.WaitForEnd(limit);
    m_pageThreads = {};
    return ended;
}

bool CScanRun::Pause(int32_t seconds)
{
    std::unique_lock lock(m_pauseMutex);
    // wait_for returns the stop flag's final state, so a full pause yields true and a stop made
    // before or during it yields false at once.
    return !m_pauseWake.wait_for(lock, std::chrono::seconds(seconds), [this] { return IsStopRequested(); });
}

void CScanRun::ThrowStatus(SANE_Status status) const
{
    const CUnicodeString& name = m_device.Name();
    // The cases need no break, as GenerateCheck does not return. Statuses without a message of
    // their own carry SANE's text as well.
    switch (status) {
    case SANE_STATUS_JAMMED:
        GenerateCheck(QStringLiteral("ERR_SCANNER_JAMMED"), name);
    case SANE_STATUS_COVER_OPEN:
        GenerateCheck(QStringLiteral("ERR_SCANNER_COVER_OPEN"), name);
    case SANE_STATUS_NO_DOCS:
        GenerateCheck(QStringLiteral("ERR_SCANNER_NO_DOCUMENTS"), name);
    case SANE_STATUS_DEVICE_BUSY:
        GenerateCheck(QStringLiteral("ERR_SCANNER_DEVICE_BUSY"), name);
    case SANE_STATUS_CANCELLED:
        GenerateCheck(QStringLiteral("ERR_SCANNER_CANCELLED_AT_DEVICE"), name);
    default:
        GenerateCheck(QStringLiteral("ERR_SCANNER_FAILURE"), name, AnsiToUnicode(sane_strstatus(status)));
    }
}
} // namespace Imbrel
