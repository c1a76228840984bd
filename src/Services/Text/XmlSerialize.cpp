/*
 * Reads and writes XML documents and the single values in them. Each serialize function serves
 * both directions: with reading set it looks up an element or attribute and converts its text,
 * otherwise it stores the value as text. Characters that XML cannot hold travel as markers, added
 * on the way in and decoded on the way out. Loading goes through a buffer that the document takes
 * over; the save functions share one set of output options, so bytes in memory match those in a
 * file.
 */
#include "Services/Text/XmlSerialize.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/Text/ValueText.h"
#include "Services/Text/XmlFileBuffer.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace
{
// A marker holds the unit's decimal number between these two texts, so unit 1 is stored with the
// number 1. The semicolon belongs to the end marker.
const QString kStartMarker = QStringLiteral("<scrp>&#");
const QString kEndMarker = QStringLiteral(";</scrp>");
// This older pair is only decoded; Marker writes the current one.
const QString kOldStartMarker = QStringLiteral("<test>&#");
const QString kOldEndMarker = QStringLiteral(";</test>");

// Raw output adds no indentation or line breaks. Without a declaration XML readers assume UTF-8,
// which is the encoding passed to each save.
constexpr unsigned kSaveOptions = pugi::format_raw | pugi::format_no_declaration;

std::string Utf8(const CUnicodeString& text)
{
    return text.toStdString();
}

CUnicodeString FromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The texts last read from single text nodes, shared by later reads of the same bytes instead of converted
// and stored again: the pages of a workspace mostly name a few folders and sources. Short texts only, and a
// few of them for each thread, the least recently read going first.
class CRecentTexts
{
public:
    CUnicodeString Get(const char* utf8)
    {
        const std::string_view bytes(utf8);
        // Empty and long texts bypass the store, so they push out no entry.
        if (bytes.empty() || bytes.size() > kLongest)
            return FromUtf8(utf8);
        // Unused entries have LastRead 0 and are therefore filled before a used one is replaced.
        // The counter is raised before it is stored, so a used entry is never 0.
        CEntry* oldest = &m_entries[0];
        for (CEntry& entry : m_entries) {
            if (entry.LastRead != 0 && entry.Bytes == bytes) {
                entry.LastRead = ++m_reads;
                return entry.Text;
            }
            if (entry.LastRead < oldest->LastRead)
                oldest = &entry;
        }
        oldest->Bytes.assign(bytes);
        oldest->Text = FromUtf8(utf8);
        oldest->LastRead = ++m_reads;
        return oldest->Text;
    }

private:
    static constexpr size_t kLongest = 256;
    struct CEntry
    {
        std::string Bytes;
        CUnicodeString Text;
        uint64_t LastRead = 0;
    };
    std::array<CEntry, 4> m_entries;
    uint64_t m_reads = 0;
};

void AppendTextNode(CXmlNode node, pugi::xml_node_type type, const CUnicodeString& text)
{
    // The node is added after those already there, which keeps the pieces of a split text in
    // order.
    pugi::xml_node child = node.append_child(type);
    if (!child)
        ThrowMemoryException();
    child.set_value(Utf8(text).c_str());
}

// Units that no XML text can hold, not even as a character reference.
bool IsForbiddenInXml(QChar c)
{
    return c.unicode() < 32 && c != u'\t' && c != u'\n' && c != u'\r';
}

CUnicodeString Marker(char16_t unit)
{
    return kStartMarker + QString::number(unit) + kEndMarker;
}

[[noreturn]] void Unconvertable(const CUnicodeString& text)
{
    // The function is declared as not returning, so GenerateCheck must throw here; the callers go
    // on to use the parsed value without another test.
    GenerateCheck(QStringLiteral("ERR_XML_UNCONVERTABLE_VALUE"), text);
}

// Reads a child element's text (markers decoded) and converts it; absent gives false.
template <class T, class Parse>
bool ReadElementValue(CXmlNode node, T& value, const CXmlName& name, Parse parse)
{
    const CXmlElement child = GetOrCreateChildElement(node, true, name);
    if (!child)
        return false;
    const CUnicodeString raw = GetXmlNodeText(child);
    const auto parsed = parse(UnescapeXmlControlChars(raw));
    // The check names the text as stored, with its markers, not the decoded form. The caller's
    // value is still untouched at this point.
    if (!parsed)
        Unconvertable(raw);
    value = *parsed;
    return true;
}

void WriteElementValue(CXmlNode node, const CUnicodeString& text, const CXmlName& name)
{
    SetXmlNodeText(GetOrCreateChildElement(node, false, name), text);
}

template <class T, class Parse>
bool ReadAttributeValue(CXmlElement element, T& value, const CXmlName& name, Parse parse)
{
    const auto text = GetXmlAttribute(element, name);
    if (!text)
        return false;
    // GetXmlAttribute has already decoded the markers, so the text is parsed as it comes.
    const auto parsed = parse(*text);
    if (!parsed)
        Unconvertable(*text);
    value = *parsed;
    return true;
}

// A decimal of at most nine digits with an optional sign, as nearly every number of a file is: read where it
// lies; anything else gives nullopt and goes the general way.
std::optional<int32_t> ShortDecimal(const char* text)
{
    const char* c = text;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    const char* digits = c;
    int32_t value = 0;
    // Nine digits give at most 999999999, so the sum cannot overflow. In "1234567890" the loop
    // stops before the tenth digit, the test below finds no end of text, and the general way takes
    // over.
    while (*c >= '0' && *c <= '9' && c - digits < 9)
        value = value * 10 + (*c++ - '0');
    if (*c != '\0' || c == digits)
        return std::nullopt;
    return negative ? -value : value;
}

// An attribute holding an integer; false when absent.
bool ReadIntAttribute(CXmlElement element, int32_t& value, const CXmlName& name)
{
    const pugi::xml_attribute attribute = element.attribute(name.c_str());
    if (!attribute)
        return false;
    if (const std::optional<int32_t> quick = ShortDecimal(attribute.value())) {
        value = *quick;
        return true;
    }
    // Ten-digit numbers such as 2147483647 are read here, and an empty or malformed value raises
    // the check.
    return ReadAttributeValue(element, value, name, ValueText::ToInt);
}

// The ASCII units of a plain name. Reading asks this of every name it does not find, and most fields are
// absent from most items.
constexpr std::array<bool, 256> kPlainAscii = [] {
    // The entry for the zero byte stays false, which is what stops the loop in IsPlainName at the
    // end of the name.
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
    return plain;
}();

bool IsPlainName(const char* name)
{
    const char* c = name;
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    while (kPlainAscii[static_cast<unsigned char>(*c)])
        ++c;
    // All units were plain ASCII; what remains is to refuse an empty name and one that starts with
    // a digit, "-" or ".".
    if (*c == '\0')
        return *name && !(*name >= '0' && *name <= '9') && *name != '-' && *name != '.';
    // Some unit was not plain ASCII. A name with an accented letter can still pass, while a path
    // such as "a/b" fails at the slash.
    const CUnicodeString text = FromUtf8(name);
    for (QChar unit : text) {
        if (!(unit.isLetterOrNumber() || unit == u'_' || unit == u'-' || unit == u'.'))
            return false;
    }
    return !text[0].isDigit() && text[0] != u'-' && text[0] != u'.';
}
} // namespace

CXmlName::CXmlName(const CUnicodeString& name)
{
    const qsizetype size = name.size();
    // The strict comparison leaves room for the closing zero. Short ASCII names stay in the
    // object's own buffer and need no allocation.
    if (size < qsizetype(sizeof(m_buffer))) {
        qsizetype i = 0;
        for (; i < size; ++i) {
            const char16_t unit = name[i].unicode();
            // A zero unit would end the name early in the buffer, and units from 0x80 need UTF-8
            // conversion; both leave the loop with i short of size.
            if (unit == 0 || unit >= 0x80)
                break;
            m_buffer[i] = char(unit);
        }
        if (i == size) {
            m_buffer[size] = '\0';
            return;
        }
    }
    m_other = Utf8(name);
    // The pointer refers to m_other's own storage, so m_other must not change after this.
    m_text = m_other.c_str();
}

CXmlDocumentPtr CreateXmlDocument()
{
    try {
        return std::make_shared<pugi::xml_document>();
    } catch (const std::bad_alloc&) {
        // Lack of memory is reported in the same way as by the functions that add nodes.
        ThrowMemoryException();
    }
}

bool LoadXmlDocument(const CXmlDocumentPtr& document, const CUnicodeString& path)
{
    PY_ASSERT(document);
    QFile file(path);
    // A file that cannot be opened, read or parsed gives false rather than an exception, so
    // callers must test the result.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    CXmlFileBuffer buffer;
    return buffer.Read(file) && buffer.Load(*document);
}

bool LoadXmlDocumentBytes(const CXmlDocumentPtr& document, const QByteArray& bytes)
{
    PY_ASSERT(document);
    // The buffer holds a copy, so parsing in place does not alter the caller's bytes. The document
    // takes the copy over, and the temporary has nothing left to free.
    return CXmlFileBuffer(bytes).Load(*document);
}

namespace
{
class CFileXmlWriter : public pugi::xml_writer
{
public:
    explicit CFileXmlWriter(CFile& file) : m_file(file) {}
    void write(const void* data, size_t size) override { m_file.Write(data, int64_t(size)); }

private:
    CFile& m_file;
};

std::function<void(CFile&)> XmlDocumentWriter(const CXmlDocumentPtr& document)
{
    PY_ASSERT(document);
    // The pointer is captured by value, so the document lives as long as the returned function.
    return [document](CFile& file) {
        CFileXmlWriter writer(file);
        document->save(writer, "", kSaveOptions, pugi::encoding_utf8);
    };
}
} // namespace

void SaveXmlDocument(const CXmlDocumentPtr& document, const CUnicodeString& path)
{
    // The workspace and export descriptions name page files that were copied without syncing.
    FileSystem::WriteFileSafely(path, XmlDocumentWriter(document), std::nullopt,
                                FileSystem::TDurable::WithWrittenFiles);
}

void SaveXmlDocumentBytes(const QByteArray& bytes, const CUnicodeString& path)
{
    // The bytes are written as they are, without being parsed first. They are captured by
    // reference, so the writer has to run before this call ends.
    FileSystem::WriteFileSafely(
        path, [&bytes](CFile& file) { file.Write(bytes.constData(), bytes.size()); }, std::nullopt,
        FileSystem::TDurable::WithWrittenFiles);
}

QByteArray XmlDocumentBytes(const CXmlDocumentPtr& document)
{
    PY_ASSERT(document);
    QByteArray bytes;
    class CBytesWriter : public pugi::xml_writer
    {
    public:
        explicit CBytesWriter(QByteArray& bytes) : m_bytes(bytes) {}
        void write(const void* data, size_t size) override
        {
            // The document is handed over in consecutive pieces, so each is appended.
            m_bytes.append(static_cast<const char*>(data), qsizetype(size));
        }

    private:
        QByteArray& m_bytes;
    } writer(bytes);
    document->save(writer, "", kSaveOptions, pugi::encoding_utf8);
    return bytes;
}

void SaveTemporaryXmlDocument(const CXmlDocumentPtr& document, const CUnicodeString& path)
{
    FileSystem::WriteFileWhole(path, XmlDocumentWriter(document));
}

CXmlElement GetDocumentElement(const CXmlDocumentPtr& document, bool reading, const CXmlName& rootName)
{
    PY_ASSERT(document);
    // When reading, the root is returned whatever its name, and rootName is not looked at. An
    // empty document gives a null element.
    if (reading)
        return document->document_element();
    // Call this once per document when writing: a second call adds a second root, which loading
    // refuses.
    return GetOrCreateChildElement(*document, false, rootName);
}

CXmlElement GetOrCreateChildElement(CXmlNode node, bool reading, const CXmlName& name)
{
    PY_ASSERT(node);
    // Writing appends without looking for an existing child, so writing one name twice gives two
    // elements, of which reading finds the first.
    if (!reading) {
        CXmlElement child = node.append_child(name.c_str());
        if (!child)
            ThrowMemoryException();
        return child;
    }
    // A child of that name is what a plain name selects, and no selection of another form names an element.
    if (const CXmlElement child = node.child(name.c_str()))
        return child;
    // A plain name that is no child is simply absent, which saves the costly XPath query.
    if (IsPlainName(name.c_str()))
        return {};
    try {
        // Other names are evaluated as XPath from this node, so "a/b" finds a grandchild. A match
        // that is an attribute or a text counts as absent.
        const pugi::xml_node found = node.select_node(name.c_str()).node();
        return found.type() == pugi::node_element ? found : CXmlElement();
    } catch (const pugi::xpath_exception&) {
        // A name that is not valid XPath is an internal error, not an absent element.
        PY_INTERNAL_ERROR();
    }
}

CUnicodeString EscapeXmlControlChars(const CUnicodeString& text)
{
    // Tab, CR and LF are marked too, unlike in attributes. CDATA cannot hold character references,
    // and XML parsers turn a bare CR into LF, so the unit would otherwise be lost.
    const auto isControl = [](QChar c) { return c.unicode() < 32; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    CUnicodeString escaped;
    escaped.reserve(text.size() + 16);
    for (QChar c : text) {
        if (isControl(c))
            escaped += Marker(c.unicode());
        else
            escaped += c;
    }
    return escaped;
}

void SetXmlNodeText(CXmlNode node, const CUnicodeString& text)
{
    PY_ASSERT(node);
    static const QString twoBlanks = QStringLiteral("  ");
    static const QString cdataEnd = QStringLiteral("]]>");
    // Escaping comes first, so the pieces below are cut from text that already holds its markers.
    // Empty text adds no node and reads back as empty. Text already in the node is kept, and the
    // new text follows it.
    QString rest = EscapeXmlControlChars(text);
    // Blanks in runs go into CDATA; a CDATA section never holds "]]>", so that sequence starts the next
    // piece. A piece that begins with "]]>" and still needs CDATA after it gets the three characters as a
    // text node of their own, so every step shortens the rest.
    while (!rest.isEmpty()) {
        if (!rest.contains(twoBlanks)) {
            AppendTextNode(node, pugi::node_pcdata, rest);
            return;
        }
        // For "a  b]]>c" the first step writes "a  b" as CDATA; the rest, "]]>c", has no run of
        // blanks and becomes a plain text node.
        const qsizetype end = rest.indexOf(cdataEnd);
        if (end < 0) {
            AppendTextNode(node, pugi::node_cdata, rest);
            return;
        }
        // For "]]>a  b" the position is 0, so the three characters go out as plain text and "a  b"
        // follows as CDATA.
        const qsizetype cut = end > 0 ? end : cdataEnd.size();
        AppendTextNode(node, end > 0 ? pugi::node_cdata : pugi::node_pcdata, rest.left(cut));
        rest.remove(0, cut);
    }
}

CUnicodeString GetXmlNodeText(CXmlNode node)
{
    PY_ASSERT(node);
    // Only direct text and CDATA children count; comments and child elements between them are
    // skipped.
    const auto isText = [](pugi::xml_node child) {
        return child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata;
    };
    pugi::xml_node first = node.first_child();
    while (first && !isText(first))
        first = first.next_sibling();
    if (!first)
        return QString::fromStdString({});
    pugi::xml_node second = first.next_sibling();
    while (second && !isText(second))
        second = second.next_sibling();
    // Nearly every value is a single text node: it is converted where it lies, or shared with an equal one.
    if (!second) {
        // One store per thread, so no lock is needed.
        thread_local CRecentTexts recent;
        return recent.Get(first.value());
    }
    // SetXmlNodeText may have split the value into several nodes; joining them in document order
    // restores it.
    std::string text = first.value();
    for (pugi::xml_node child = second; child; child = child.next_sibling()) {
        if (isText(child))
            text += child.value();
    }
    return QString::fromStdString(text);
}

CUnicodeString UnescapeXmlControlChars(const CUnicodeString& text)
{
    // Every marker starts with '<'; a text without one is its own result, shared rather than copied.
    if (!text.contains(u'<'))
        return text;
    // One kind of marker is decoded per text: if a current start marker occurs anywhere, old ones
    // are left as plain text.
    const bool current = text.contains(kStartMarker);
    const QString& start = current ? kStartMarker : kOldStartMarker;
    const QString& end = current ? kEndMarker : kOldEndMarker;

    CUnicodeString result;
    QStringView working(text);
    for (;;) {
        const qsizetype startAt = working.indexOf(start);
        if (startAt < 0)
            break;
        result += working.left(startAt);
        const qsizetype codeAt = startAt + start.size();
        const qsizetype endAt = working.indexOf(end, codeAt);
        // A start marker without an end is ordinary text: it and all that follows are kept as they
        // are.
        if (endAt < 0) {
            working = working.mid(startAt);
            break;
        }
        bool ok = false;
        const uint code = working.mid(codeAt, endAt - codeAt).toUInt(&ok, 10);
        // A marker whose number is unreadable or outside 1 to 65535 vanishes from the result; 9
        // gives a tab.
        if (ok && code >= 1 && code <= 65535)
            result += QChar(char16_t(code));
        // The search goes on behind the end marker, so a decoded unit is never taken as part of
        // another marker.
        working = working.mid(endAt + end.size());
    }
    result += working;
    return result;
}

void SetXmlAttribute(CXmlElement element, const CXmlName& name, const CUnicodeString& text)
{
    PY_ASSERT(element);
    CUnicodeString stored = text;
    // Most texts need no marker and are stored as they are; otherwise the text is rebuilt unit by
    // unit, with tab, CR and LF left unmarked.
    if (std::any_of(text.begin(), text.end(), IsForbiddenInXml)) {
        stored.clear();
        for (QChar c : text)
            stored += IsForbiddenInXml(c) ? Marker(c.unicode()) : QString(c);
    }
    // An existing attribute is overwritten, so unlike an element it can be written twice without a
    // duplicate.
    pugi::xml_attribute attribute = element.attribute(name.c_str());
    if (!attribute)
        attribute = element.append_attribute(name.c_str());
    if (!attribute)
        ThrowMemoryException();
    attribute.set_value(Utf8(stored).c_str());
}

std::optional<CUnicodeString> GetXmlAttribute(CXmlElement element, const CXmlName& name)
{
    PY_ASSERT(element);
    const pugi::xml_attribute attribute = element.attribute(name.c_str());
    if (!attribute)
        return std::nullopt;
    const CUnicodeString text = FromUtf8(attribute.value());
    // Only the current start marker triggers decoding here; an attribute with old markers alone is
    // returned unchanged.
    return text.contains(kStartMarker) ? UnescapeXmlControlChars(text) : text;
}

bool XmlSerializeBool(CXmlNode node, bool reading, bool& value, const CXmlName& name)
{
    // False means the element is absent and leaves the value as it was, so a default set
    // beforehand stays. Text that is there but does not convert raises the check instead. Writing
    // returns true.
    if (reading)
        return ReadElementValue(node, value, name, ValueText::ToBool);
    WriteElementValue(node, ValueText::FromBool(value), name);
    return true;
}

bool XmlSerializeInt(CXmlNode node, bool reading, int32_t& value, const CXmlName& name)
{
    if (reading)
        return ReadElementValue(node, value, name, ValueText::ToInt);
    WriteElementValue(node, ValueText::FromInt(value), name);
    return true;
}

bool XmlSerializeULong(CXmlNode node, bool reading, uint32_t& value, const CXmlName& name)
{
    // The full unsigned range up to 4294967295 is read, and a minus sign raises the check.
    if (reading)
        return ReadElementValue(node, value, name, ValueText::ToULong);
    WriteElementValue(node, ValueText::FromULong(value), name);
    return true;
}

bool XmlSerializeString(CXmlNode node, bool reading, CUnicodeString& value, const CXmlName& name)
{
    // Any text is accepted, so only absence gives false; an empty element gives true and an empty
    // string.
    if (reading)
        return ReadElementValue(node, value, name, [](const CUnicodeString& t) { return std::optional(t); });
    WriteElementValue(node, value, name);
    return true;
}

bool XmlSerializeId(CXmlElement element, bool reading, int32_t& value, const CXmlName& name)
{
    // Takes the short path for common numbers, which spares creating a string.
    if (reading)
        return ReadIntAttribute(element, value, name);
    SetXmlAttribute(element, name, ValueText::FromInt(value));
    return true;
}

bool SerializeBoolAttribute(CXmlElement element, bool reading, bool& value, const CXmlName& name)
{
    if (reading)
        return ReadAttributeValue(element, value, name, ValueText::ToBool);
    SetXmlAttribute(element, name, ValueText::FromBool(value));
    return true;
}

bool SerializeStringAttribute(CXmlElement element, bool reading, CUnicodeString& value, const CXmlName& name)
{
    // The caller can tell an absent attribute (false) from an empty one (true with an empty
    // string).
    if (reading)
        return ReadAttributeValue(element, value, name, [](const CUnicodeString& t) { return std::optional(t); });
    SetXmlAttribute(element, name, value);
    return true;
}

bool SerializeEnumValue(CXmlElement element, bool reading, int32_t& value, const CXmlName& name, const CEnumItem* table)
{
    if (reading) {
        const pugi::xml_attribute attribute = element.attribute(name.c_str());
        if (!attribute)
            return false;
        // A text without markers is looked up where it lies.
        if (const char* raw = attribute.value();
            !std::strchr(raw, '<') && GetEnumValue(QUtf8StringView(raw), table, value))
            return true;
        return ReadAttributeValue(element, value, name, [table](const CUnicodeString& text) {
            // The lookup fills a local variable, so a failed one on this path does not reach the
            // caller's value.
            int32_t found = 0;
            return GetEnumValue(text, table, found) ? std::optional<int32_t>(found) : std::nullopt;
        });
    }
    SetXmlAttribute(element, name, GetEnumName(value, table));
    return true;
}
