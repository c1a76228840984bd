#include "Platform/Scanner/ScanRun.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scanner/CallbackRelay.h"
#include "Platform/Scanner/PageFileWriter.h"
#include "Platform/Scanner/SaneWorker.h"

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

namespace Imbrel
{
namespace
{
constexpr SANE_Int g_readChunk = 256 * 1024;
} // namespace

CScanRun::CScanRun(CSaneDevice& device, const CScanPlan& plan, const CUnicodeString& folder, CCallbackRelay& relay,
                   TPageHook pageHook)
    : m_device(device), m_plan(plan), m_folder(folder), m_relay(relay), m_pageHook(std::move(pageHook))
{
}

void CScanRun::Execute()
{
    std::unique_ptr<CException> error;
    try {
        ScanPages();
    } catch (const CException& exception) {
        error = exception.Clone();
    } catch (const std::bad_alloc&) {
        error = CMemoryException().Clone();
    }
    // Ends the batch of frames, also after the last page and after errors.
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
            return sane_start(m_device.Handle());
        });
        // An emptied feeder ends a run that has pages; at the first page it is the operator's to know.
        if (status == SANE_STATUS_NO_DOCS && m_plan.Feeder && page > 0)
            return;
        if (status == SANE_STATUS_CANCELLED && IsStopRequested())
            return;
        if (status != SANE_STATUS_GOOD)
            ThrowStatus(status);
        m_relay.PostPageStarted();
        if (m_pageHook)
            CSaneWorker::AsCall([this, page] { m_pageHook(m_device, page, TPageStage::Started); });
        if (!ReadPage() || !m_plan.MultiPage)
            return;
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
    if (bilevelCompression != (kind == TPageKind::BlackWhite) && m_plan.Compression != CO_None)
        GenerateCheck(QStringLiteral("ERR_SCANNER_COMPRESSION_NOT_SUPPORTED"), m_device.Name(),
                      QString::number(m_plan.Compression));

    CPageFileWriter writer(m_folder, kind, parameters.pixels_per_line, m_plan.Resolution, m_plan.Resolution,
                           m_plan.Compression);
    const int32_t lineBytes = parameters.bytes_per_line;
    if (lineBytes < writer.RowBytes() * (depth == 16 ? 2 : 1))
        GenerateCheck(QStringLiteral("ERR_SCANNER_UNSUPPORTED_FORMAT"), m_device.Name());

    std::vector<uint8_t> chunk(static_cast<size_t>(g_readChunk));
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    std::vector<uint8_t> row(static_cast<size_t>(writer.RowBytes()));
    size_t filled = 0;
    // Sixteen-bit samples (in the machine's byte order) keep their upper eight bits.
    auto writeLine = [&](uint8_t* data) {
        if (depth != 16) {
            writer.WriteRow(data);
            return;
        }
        for (size_t i = 0; i < row.size(); ++i) {
            uint16_t sample = 0;
            std::memcpy(&sample, data + 2 * i, sizeof sample);
            row[i] = uint8_t(sample >> 8);
        }
        writer.WriteRow(row.data());
    };

    // Stop takes effect once the page's data flows. Backends that read in a thread of their own (SANE's
    // reader threads) end it with an asynchronous cancel; one cancelled while it is still starting can stop
    // inside the memory allocator and leave it locked for the whole process.
    bool dataArrived = false;
    for (;;) {
        if (dataArrived && IsStopRequested()) {
            CSaneWorker::AsCall([handle] { sane_cancel(handle); });
            return false;
        }
        SANE_Int length = 0;
        const SANE_Status status =
            CSaneWorker::AsCall([&] { return sane_read(handle, chunk.data(), g_readChunk, &length); });
        if (status == SANE_STATUS_EOF)
            break;
        if (status == SANE_STATUS_CANCELLED && IsStopRequested())
            return false;
        if (status != SANE_STATUS_GOOD)
            ThrowStatus(status);
        dataArrived = dataArrived || length > 0;
        uint8_t* data = chunk.data();
        size_t left = size_t(std::max<SANE_Int>(length, 0));
        while (left > 0) {
            // Whole lines are written straight from the chunk.
            if (filled == 0 && left >= line.size()) {
                writeLine(data);
                data += line.size();
                left -= line.size();
                continue;
            }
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
    const int32_t rows = writer.Rows();
    m_relay.PostImageReady(writer.Finish(), {parameters.pixels_per_line, rows, m_plan.Resolution, m_plan.Resolution});
    return true;
}

bool CScanRun::Pause(int32_t seconds)
{
    std::unique_lock lock(m_pauseMutex);
    return !m_pauseWake.wait_for(lock, std::chrono::seconds(seconds), [this] { return IsStopRequested(); });
}

void CScanRun::ThrowStatus(SANE_Status status) const
{
    const CUnicodeString& name = m_device.Name();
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
