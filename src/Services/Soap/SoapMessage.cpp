/*
 * Builds SOAP requests as text in one byte buffer and reads answers from a pugixml tree. For a
 * request, Begin, the field calls and End must run in that order, because they append to the
 * shared m_out and Begin leaves the operation element open. For an answer, FindWrapper or
 * ReadFault parses the bytes and checks the envelope, CChildren hands out child elements by name,
 * and the ReadValue overloads convert their contents. Malformed values raise CSoapReadError
 * instead of being replaced by a default.
 */
#include "Services/Soap/SoapMessage.h"

#include <QString>

#include <charconv>
#include <cstring>
#include <limits>

namespace QantivoWebServiceApiVersion2
{
namespace
{
// Narrows each unit to one byte, so names must be ASCII.
void AppendName(QByteArray& out, const char16_t* name)
{
    for (; *name; ++name)
        out += char(*name);
}

// The local part of an element or attribute name, after any prefix.
const char* LocalName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool NameIs(const char* name, const char16_t* wanted)
{
    // Prefixes are ignored because a sender may choose its own: soap:Body and Body both match
    // Body. If the local name is shorter, its terminating zero differs from the wanted character
    // and stops the loop; the final test refuses a longer one.
    const char* local = LocalName(name);
    for (; *wanted; ++wanted, ++local) {
        if (*local != char(*wanted))
            return false;
    }
    return *local == 0;
}

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// All character data of an element that must hold nothing else.
std::string ElementText(pugi::xml_node node)
{
    // Character data interrupted by a CDATA section arrives as several nodes, so the pieces are
    // joined before anything is converted.
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element)
            throw CSoapReadError("element inside a value");
    }
    return text;
}

// The text of a number or flag: XML Schema collapses the white space around it.
std::string_view Collapsed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsXmlBlank(text[begin]))
        ++begin;
    while (end > begin && IsXmlBlank(text[end - 1]))
        --end;
    // The result points into the caller's string, which must outlive it; callers therefore keep
    // the text in a named local.
    return std::string_view(text).substr(begin, end - begin);
}

// Reads a whole element as one decimal number of type T, with nothing but blanks allowed around
// it.
template <class T>
T ReadNumber(pugi::xml_node node)
{
    const std::string text = ElementText(node);
    std::string_view digits = Collapsed(text);
    // from_chars does not accept a plus sign, so one is dropped here: "+7" reads as 7, while "++7"
    // and an empty text are refused below.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || (std::is_unsigned_v<T> && digits.front() == '-'))
        throw CSoapReadError("not a number");
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The error code catches overflow, such as 2147483648 for an Int; the end check catches
    // trailing characters, such as "12a".
    if (error != std::errc() || end != digits.data() + digits.size())
        throw CSoapReadError("not a number");
    return value;
}
} // namespace

// Declares the prefixes that Nil and ArrayType rely on. The operation element makes
// TargetNamespace the default, so the unprefixed elements written inside it belong to that
// namespace.
void CSoapWriter::Begin(const char16_t* operation)
{
    m_out.reserve(1024);
    m_out += "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
             " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
             " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
             " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"><soap:Body><";
    AppendName(m_out, operation);
    m_out += " xmlns=\"";
    m_out += TargetNamespace;
    m_out += "\">";
}

// Needs the same operation name as Begin, or the tags will not match.
void CSoapWriter::End(const char16_t* operation)
{
    CloseTag(operation);
    m_out += "</soap:Body></soap:Envelope>";
}

// Leaves the tag without its closing bracket so that attributes can follow; the caller has to
// finish it.
void CSoapWriter::OpenTag(const char16_t* name)
{
    m_out += '<';
    AppendName(m_out, name);
}

void CSoapWriter::CloseTag(const char16_t* name)
{
    m_out += "</";
    AppendName(m_out, name);
    m_out += '>';
}

// Writes an absent value as an element marked nil, which keeps it distinct from an empty string,
// written by Simple as an element with no content.
void CSoapWriter::Nil(const char16_t* name)
{
    OpenTag(name);
    m_out += " xsi:nil=\"1\"/>";
}

// Inserts the text as it stands, so it must already be escaped or consist of harmless characters
// such as digits or Base64.
void CSoapWriter::Simple(const char16_t* name, const QByteArray& text)
{
    OpenTag(name);
    if (text.isEmpty()) {
        m_out += "/>";
        return;
    }
    m_out += '>';
    m_out += text;
    CloseTag(name);
}

// Adds attributes only, so it must run after OpenTag and before the tag is closed. Three
// RegistrationProperty structures give the type q1:RegistrationProperty[3]; for plain items the
// name is put in the xsd namespace and must be a schema type name.
void CSoapWriter::ArrayType(bool structureItems, const char16_t* itemName, size_t count)
{
    if (structureItems) {
        m_out += " xmlns:q1=\"";
        m_out += TargetNamespace;
        m_out += "\" soapenc:arrayType=\"q1:";
    } else {
        m_out += " soapenc:arrayType=\"xsd:";
    }
    AppendName(m_out, itemName);
    m_out += '[' + QByteArray::number(qulonglong(count)) + "]\"";
}

void CSoapWriter::Field(const char16_t* name, Int value)
{
    Simple(name, QByteArray::number(value));
}

void CSoapWriter::Field(const char16_t* name, UInt value)
{
    Simple(name, QByteArray::number(value));
}

void CSoapWriter::Field(const char16_t* name, Long value)
{
    Simple(name, QByteArray::number(qlonglong(value)));
}

void CSoapWriter::Field(const char16_t* name, Bool value)
{
    Simple(name, value ? "true" : "false");
}

void CSoapWriter::Field(const char16_t* name, const Str& value)
{
    if (value)
        Simple(name, EscapeText(*value));
    else
        Nil(name);
}

void CSoapWriter::Field(const char16_t* name, const Bin& value)
{
    if (value)
        Simple(name, Base64Lines(*value));
    else
        Nil(name);
}

// Writes everything outside printable ASCII as a hexadecimal character reference, so the request
// does not depend on a byte encoding. This includes line breaks and tabs.
QByteArray CSoapWriter::EscapeText(const CUnicodeString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // The longest reference has six hexadecimal digits, which makes ten characters and the
    // terminating zero.
    char reference[16];
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'&') {
            out += "&amp;";
        } else if (unit == u'<') {
            out += "&lt;";
        } else if (unit == u'>') {
            out += "&gt;";
        } else if (unit >= 32 && unit <= 126) {
            out += char(unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < length && text[i + 1].isLowSurrogate()) {
            // A surrogate pair must become one reference: the units D83D DE00 give the code point
            // 01F600. The extra step of the index then skips the low half, which would otherwise
            // be written again.
            const char32_t codePoint = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            std::snprintf(reference, sizeof reference, "&#x%06X;", unsigned(codePoint));
            out += reference;
            ++i;
        } else {
            std::snprintf(reference, sizeof reference, "&#x%04X;", unsigned(unit));
            out += reference;
        }
    }
    return out;
}

// Breaks the Base64 text after every 76 characters, with no break at the end. For example, 100
// bytes encode to 136 characters, written as lines of 76 and 60.
QByteArray CSoapWriter::Base64Lines(const QByteArray& bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    out.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype at = 0; at < plain.size(); at += 76) {
        if (at > 0)
            out += "\r\n";
        out += plain.mid(at, 76);
    }
    return out;
}

// Gathers the child elements once, so that Take can find them in any order. Text between them must
// be blank.
CSoapReader::CChildren::CChildren(pugi::xml_node parent)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            m_nodes.push_back(child);
        else
            CheckBlank(child);
    }
    // Runs parallel to m_nodes: the flag at an index tells whether Take has handed out that
    // element.
    m_taken.assign(m_nodes.size(), false);
}

// Returns an empty node when the element is missing, so the caller decides whether that matters.
// The search goes on after a match because a second element of the same name is an error.
pugi::xml_node CSoapReader::CChildren::Take(const char16_t* name)
{
    pugi::xml_node found;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (!NameIs(m_nodes[i].name(), name))
            continue;
        if (found)
            throw CSoapReadError("element given twice");
        found = m_nodes[i];
        m_taken[i] = true;
    }
    return found;
}

// Call this after the last Take: an element not asked for by then counts as unknown.
void CSoapReader::CChildren::Finish() const
{
    for (const bool taken : m_taken) {
        if (!taken)
            throw CSoapReadError("unknown element");
    }
}

void CSoapReader::CheckBlank(pugi::xml_node node)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        for (const char* c = node.value(); *c; ++c) {
            if (!IsXmlBlank(*c))
                throw CSoapReadError("text between elements");
        }
    }
}

void CSoapReader::ReadValue(pugi::xml_node node, Int& value)
{
    value = ReadNumber<Int>(node);
}

void CSoapReader::ReadValue(pugi::xml_node node, UInt& value)
{
    value = ReadNumber<UInt>(node);
}

void CSoapReader::ReadValue(pugi::xml_node node, Long& value)
{
    value = ReadNumber<Long>(node);
}

void CSoapReader::ReadValue(pugi::xml_node node, Bool& value)
{
    const std::string text = ElementText(node);
    // The comparison is case-sensitive, so "True" is refused.
    const std::string_view word = Collapsed(text);
    if (word == "true" || word == "1")
        value = true;
    else if (word == "false" || word == "0")
        value = false;
    else
        throw CSoapReadError("not a boolean");
}

void CSoapReader::ReadValue(pugi::xml_node node, Str& value)
{
    if (IsNil(node)) {
        value.reset();
        return;
    }
    // An element without content gives an empty string, not nullopt; only the nil attribute makes
    // the value absent.
    const std::string text = ElementText(node);
    value = QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void CSoapReader::ReadValue(pugi::xml_node node, Bin& value)
{
    if (IsNil(node)) {
        value.reset();
        return;
    }
    // The Base64 characters straight from the parsed text, the largest part of a file's answer.
    QByteArray plain;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            throw CSoapReadError("element inside a value");
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            continue;
        const std::string_view text = child.value();
        plain.reserve(plain.size() + qsizetype(text.size()));
        for (const char c : text) {
            // Blanks are dropped here because the strict decoding below stops at characters
            // outside the Base64 alphabet, including the line breaks between Base64 lines.
            if (!IsXmlBlank(c))
                plain += c;
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(plain, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw CSoapReadError("bad Base64");
    // Assigned only after the whole text has been decoded, so bad input leaves the previous value
    // in place.
    value = std::move(*decoded);
}

bool CSoapReader::IsNil(pugi::xml_node node)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        // Accepts any prefix but requires one; a plain nil attribute is ignored.
        if (NameIs(attribute.name(), u"nil") && std::strchr(attribute.name(), ':')) {
            const std::string_view value = attribute.value();
            if (value == "1" || value == "true")
                return true;
            if (value != "0" && value != "false")
                throw CSoapReadError("bad nil attribute");
        }
    }
    return false;
}

// Gives the item count from the arrayType attribute, or -1 when there is no such attribute, which
// differs from an announced count of 0.
int64_t CSoapReader::AnnouncedCount(pugi::xml_node node)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (!NameIs(attribute.name(), u"arrayType") || !std::strchr(attribute.name(), ':'))
            continue;
        const std::string_view value = attribute.value();
        // Takes the last bracket pair, since the type name itself may contain brackets. An empty
        // value finds no bracket, so back() is not reached for it.
        const size_t open = value.rfind('[');
        if (open == std::string_view::npos || value.back() != ']')
            throw CSoapReadError("bad array type");
        // For "q1:Task[12]" the bracket is at index 7 and the size is 11, so two characters from
        // index 8 remain: "12".
        const std::string_view digits = value.substr(open + 1, value.size() - open - 2);
        int64_t count = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
        // Refuses "[]", a negative size, and a size with several dimensions such as "[2,3]", where
        // parsing stops at the comma.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || count < 0)
            throw CSoapReadError("bad array type");
        return count;
    }
    return -1;
}

namespace
{
// Parses the answer in its own memory, which the document then points into.
pugi::xml_node ParseBody(pugi::xml_document& document, QByteArray& answer)
{
    // Parsing in place overwrites the bytes. The non-const data() first detaches the array if it
    // is shared, so other copies keep the original answer.
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(answer.data(), size_t(answer.size()), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        throw CSoapReadError(parsed.description());
    const pugi::xml_node envelope = document.document_element();
    if (!NameIs(envelope.name(), u"Envelope"))
        throw CSoapReadError("no envelope");
    pugi::xml_node body;
    for (pugi::xml_node child = envelope.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // A header is accepted and skipped; any other element beside the body is an error.
        if (NameIs(child.name(), u"Body")) {
            if (body)
                throw CSoapReadError("two bodies");
            body = child;
        } else if (!NameIs(child.name(), u"Header")) {
            throw CSoapReadError("unknown envelope element");
        }
    }
    if (!body)
        throw CSoapReadError("no body");
    return body;
}

// Returns the single child element and refuses none or several; nodes that are not elements are
// passed over.
pugi::xml_node OnlyElement(pugi::xml_node parent)
{
    pugi::xml_node found;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (found)
            throw CSoapReadError("more than one element");
        found = child;
    }
    if (!found)
        throw CSoapReadError("empty body");
    return found;
}
} // namespace

// The returned node belongs to the document, whose strings lie in the answer's bytes. The caller
// must keep both alive and leave the answer unchanged while using the node.
pugi::xml_node CSoapReader::FindWrapper(pugi::xml_document& document, QByteArray& answer, const char16_t* elementName)
{
    const pugi::xml_node wrapper = OnlyElement(ParseBody(document, answer));
    if (!NameIs(wrapper.name(), elementName))
        throw CSoapReadError("unexpected answer element");
    return wrapper;
}

// Takes its own copy of the answer because parsing overwrites it. The text is converted to a new
// string before the document and the bytes go away.
CUnicodeString CSoapReader::ReadFault(QByteArray answer)
{
    pugi::xml_document document;
    const pugi::xml_node fault = OnlyElement(ParseBody(document, answer));
    if (!NameIs(fault.name(), u"Fault"))
        throw CSoapReadError("no fault");
    // The first faultstring wins, and other parts of the fault are skipped. An empty one gives an
    // empty text; only a missing one is an error.
    for (pugi::xml_node child = fault.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && NameIs(child.name(), u"faultstring")) {
            const std::string text = ElementText(child);
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
    }
    throw CSoapReadError("no fault string");
}
} // namespace QantivoWebServiceApiVersion2
