#include "Platform/Barcode/LibraryReading.h"

#include "Platform/Barcode/IsolatedRun.h"
#include "Platform/Barcode/ZBarReader.h"
#include "Platform/Objects/Exceptions.h"

#include <cstring>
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
    AnswerOutOfMemory = 'M',
};

void PutNumber(std::string& out, int32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, const std::string& text)
{
    PutNumber(out, int32_t(text.size()));
    out += text;
}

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
    std::string Text()
    {
        const int32_t length = Number();
        Need(length < 0 ? m_answer.size() + 1 : size_t(length));
        std::string text = m_answer.substr(m_offset, size_t(length));
        m_offset += size_t(length);
        return text;
    }

private:
    void Need(size_t bytes) const
    {
        if (bytes > m_answer.size() - m_offset)
            GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QStringLiteral("truncated answer"));
    }

    const std::string& m_answer;
    size_t m_offset = 0;
};

std::string Encode(const std::vector<CFoundBarcode>& found)
{
    std::string out(1, AnswerFound);
    for (const auto& f : found) {
        PutNumber(out, f.Rect.Left);
        PutNumber(out, f.Rect.Top);
        PutNumber(out, f.Rect.Right);
        PutNumber(out, f.Rect.Bottom);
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
    if (answer[0] == AnswerOutOfMemory)
        ThrowMemoryException();
    if (answer[0] != AnswerFound)
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QString::fromStdString(answer.substr(1)));
    const std::string body = answer.substr(1);
    CAnswerReader reader(body);
    std::vector<CFoundBarcode> found;
    while (!reader.AtEnd()) {
        CFoundBarcode f;
        f.Rect.Left = reader.Number();
        f.Rect.Top = reader.Number();
        f.Rect.Right = reader.Number();
        f.Rect.Bottom = reader.Number();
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

std::vector<CFoundBarcode> ReadWithLibraries(const uint8_t* gray, int32_t width, int32_t height, uint32_t types,
                                             bool twoDimensional, bool bilevel, int32_t lineStep,
                                             const std::vector<CSearchArea>& areas)
{
    const std::optional<std::string> answer = RunIsolated("reading with zbar and zxing-cpp", [&] {
        std::vector<CFoundBarcode> found;
        try {
            if (ZBarTypes(types))
                ReadWithZBar(gray, width, height, types, lineStep, found);
            if (ZXingTypes(types, twoDimensional))
                ReadWithZXing(gray, width, height, types, twoDimensional, bilevel, areas, found);
        } catch (const std::bad_alloc&) {
            return std::string(1, AnswerOutOfMemory);
        } catch (const std::exception& e) {
            return char(AnswerFailed) + std::string(e.what());
        }
        return Encode(found);
    });
    return answer ? Decode(*answer) : std::vector<CFoundBarcode>{};
}
} // namespace VexaBarcodes
