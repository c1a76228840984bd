/*
 * Reads a page's barcodes in a worker process and carries question and answer across as bytes.
 * ReadWithLibraries encodes the options, hands them with the pixels to the shared worker, and
 * Decode turns the answer into results or an exception. In the worker, ReadRequestedPage decodes
 * the same request, runs the libraries and encodes what they found. Writing and reading must agree
 * field by field, since the bytes carry no names or version.
 */
#include "Platform/Barcode/LibraryReading.h"

#include "Platform/Barcode/IsolatedWorker.h"
#include "Platform/Barcode/ZBarReader.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"

#include <QFile>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace VexaBarcodes
{
namespace
{
// The child's answer: a status byte, then either the results or the text of the failure.
enum : char
{
    AnswerFound = 'F',
    AnswerFailed = 'E',
    // Has its own status so that the caller raises a memory exception instead of a failed search.
    AnswerOutOfMemory = 'M',
};

// Appends the four bytes as they lie in memory; both processes run on one machine, so the byte
// order needs no conversion.
void PutNumber(std::string& out, int32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutRect(std::string& out, const Image::CRect& rect)
{
    for (const int32_t n : {rect.Left, rect.Top, rect.Right, rect.Bottom})
        PutNumber(out, n);
}

void PutText(std::string& out, const std::string& text)
{
    // The length counts bytes, not characters, and goes first because the text has no terminator.
    PutNumber(out, int32_t(text.size()));
    out += text;
}

// Takes values back in the order in which the Put functions wrote them. It keeps a reference to
// the string, which must therefore outlive the reader.
class CAnswerReader
{
public:
    explicit CAnswerReader(const std::string& answer) : m_answer(answer) {}

    bool AtEnd() const { return m_offset == m_answer.size(); }
    int32_t Number()
    {
        int32_t value = 0;
        Need(sizeof value);
        std::memcpy(&value, m_answer.data() + m_offset, sizeof value);
        m_offset += sizeof value;
        return value;
    }
    Image::CRect Rect()
    {
        Image::CRect rect;
        rect.Left = Number();
        rect.Top = Number();
        rect.Right = Number();
        rect.Bottom = Number();
        return rect;
    }
    std::string Text()
    {
        const int32_t length = Number();
        // A negative length becomes one byte more than the whole answer, which Need refuses at any
        // offset.
        Need(length < 0 ? m_answer.size() + 1 : size_t(length));
        std::string text = m_answer.substr(m_offset, size_t(length));
        m_offset += size_t(length);
        return text;
    }

private:
    void Need(size_t bytes) const
    {
        // Compares with what is left instead of adding to the offset, so a huge length cannot
        // overflow. The offset never passes the end, so the subtraction cannot wrap.
        if (bytes > m_answer.size() - m_offset)
            GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QStringLiteral("truncated answer"));
    }

    const std::string& m_answer;
    size_t m_offset = 0;
};

// With nothing found the answer is still the status byte, which keeps it apart from the empty
// answer that Decode rejects.
std::string Encode(const std::vector<CFoundBarcode>& found)
{
    std::string out(1, AnswerFound);
    for (const auto& f : found) {
        PutRect(out, f.Rect);
        PutNumber(out, int32_t(f.Type));
        PutNumber(out, int32_t(f.Orientation));
        PutText(out, f.Text.toStdString());
    }
    return out;
}

std::vector<CFoundBarcode> Decode(const std::string& answer)
{
    if (answer.empty())
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QStringLiteral("no answer"));
    // Must come before the next test, which takes every status but AnswerFound for a failure with
    // a text.
    if (answer[0] == AnswerOutOfMemory)
        ThrowMemoryException();
    if (answer[0] != AnswerFound)
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QString::fromStdString(answer.substr(1)));
    const std::string body = answer.substr(1);
    CAnswerReader reader(body);
    std::vector<CFoundBarcode> found;
    // No count is sent: the results run to the end of the answer, and one cut short raises
    // "truncated answer" in the reader.
    while (!reader.AtEnd()) {
        CFoundBarcode f;
        f.Rect = reader.Rect();
        f.Type = uint32_t(reader.Number());
        f.Orientation = uint32_t(reader.Number());
        f.Text = CUnicodeString::fromStdString(reader.Text());
        found.push_back(std::move(f));
    }
    return found;
}
} // namespace

uint32_t LibraryTypes(uint32_t types, bool twoDimensional)
{
    return ZBarTypes(types) | ZXingTypes(types, twoDimensional);
}

namespace
{
// What the worker is asked besides the page's bytes.
struct CReadingRequest
{
    int32_t Width = 0, Height = 0;
    uint32_t Types = 0;
    int32_t TwoDimensional = 0, Bilevel = 0, LineStep = 0;
    std::vector<CSearchArea> Areas;
};

// Six numbers, then five for each area: a request with two areas takes 24 + 2 * 20 = 64 bytes. A
// new field must be added at the same place in DecodeRequest.
std::string EncodeRequest(const CReadingRequest& r)
{
    std::string out;
    for (const int32_t n : {r.Width, r.Height, int32_t(r.Types), r.TwoDimensional, r.Bilevel, r.LineStep})
        PutNumber(out, n);
    for (const auto& area : r.Areas) {
        PutRect(out, area.Rect);
        PutNumber(out, int32_t(area.Types));
    }
    return out;
}

CReadingRequest DecodeRequest(std::string_view bytes)
{
    // The reader needs a std::string that stays alive while it reads, so the view is copied into a
    // named one.
    const std::string copy(bytes);
    CAnswerReader reader(copy);
    CReadingRequest r;
    r.Width = reader.Number();
    r.Height = reader.Number();
    r.Types = uint32_t(reader.Number());
    r.TwoDimensional = reader.Number();
    r.Bilevel = reader.Number();
    r.LineStep = reader.Number();
    while (!reader.AtEnd()) {
        CSearchArea area;
        area.Rect = reader.Rect();
        area.Types = uint32_t(reader.Number());
        r.Areas.push_back(area);
    }
    return r;
}

constexpr char What[] = "reading with zbar and zxing-cpp";

// One worker for the whole run of the program: starting a process for every page costs more than the
// reading of most pages.
struct CReader
{
    std::mutex Lock;
    std::shared_ptr<CIsolatedWorker> Worker;
};

// Created at the first use, which the language makes safe between threads.
CReader& Reader()
{
    static CReader reader;
    return reader;
}

// The lock covers only the creation and the copying of the pointer, not the reading. The caller's
// copy keeps its worker alive even if SetLibraryReader replaces it meanwhile.
std::shared_ptr<CIsolatedWorker> ReadingWorker()
{
    CReader& reader = Reader();
    const std::lock_guard<std::mutex> guard(reader.Lock);
    if (!reader.Worker) {
        const CUnicodeString program =
            FileSystem::GetDrivePath(FileSystem::GetModuleFileName()) + QStringLiteral("pellary-barcode");
        reader.Worker =
            std::make_shared<CIsolatedWorker>(What, QFile::encodeName(program).toStdString(), LibraryReadingDeadline);
    }
    return reader.Worker;
}
} // namespace

void SetLibraryReader(const std::string& program, std::chrono::milliseconds deadline)
{
    auto worker = std::make_shared<CIsolatedWorker>(What, program, deadline);
    CReader& reader = Reader();
    const std::lock_guard<std::mutex> guard(reader.Lock);
    // The old worker moves into the local pointer, which is declared before the guard and so
    // released after the lock is. A reading that still holds the old worker keeps it until it is
    // done.
    reader.Worker.swap(worker);
}

// Failures that the libraries raise become an answer with a status, because an exception that left
// the handler would end the worker.
std::string ReadRequestedPage(std::string_view requestBytes, std::span<const uint8_t> gray)
{
    std::vector<CFoundBarcode> found;
    try {
        const CReadingRequest r = DecodeRequest(requestBytes);
        // The product is formed in size_t, as 50000 by 50000 pixels would already overflow
        // int32_t.
        if (gray.size() < size_t(r.Width) * size_t(r.Height))
            return char(AnswerFailed) + std::string("the page's bytes are missing");
        if (ZBarTypes(r.Types))
            ReadWithZBar(gray.data(), r.Width, r.Height, r.Types, r.LineStep, found);
        if (ZXingTypes(r.Types, r.TwoDimensional))
            ReadWithZXing(gray.data(), r.Width, r.Height, r.Types, r.TwoDimensional, r.Bilevel, r.Areas, found);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is a std::exception too, so it has to be caught first.
        return std::string(1, AnswerOutOfMemory);
    } catch (const std::exception& e) {
        return char(AnswerFailed) + std::string(e.what());
    }
    return Encode(found);
}

std::vector<CFoundBarcode> ReadWithLibraries(const uint8_t* gray, int32_t width, int32_t height, uint32_t types,
                                             bool twoDimensional, bool bilevel, int32_t lineStep,
                                             const std::vector<CSearchArea>& areas)
{
    const CReadingRequest request{width, height, types, twoDimensional, bilevel, lineStep, areas};
    // `gray` must hold width * height bytes without padding between the rows.
    return Decode(ReadingWorker()->Run(EncodeRequest(request), {gray, size_t(width) * size_t(height)}));
}
} // namespace VexaBarcodes
