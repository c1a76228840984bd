#pragma once

#include "Platform/Objects/EnumItem.h"
#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

// The layer between the XML documents of the system (workspace, batch types, export tasks) and its
// records. Every record has one serializer for both directions: it is called with a node and a `reading`
// flag and calls the helpers below in a fixed order; each helper either writes the field into the node or
// reads it back into the same field.
//
// Documents are pugixml documents (UTF-8 inside); nodes and elements are pugixml handles, and an empty
// handle stands for "absent" when reading. Values cross this boundary as CUnicodeString.

using CXmlDocumentPtr = std::shared_ptr<pugi::xml_document>;
using CXmlNode = pugi::xml_node;
using CXmlElement = pugi::xml_node;

// The name of an element or attribute as the parser takes it (UTF-8). A literal of ASCII letters passes as
// it is; a CUnicodeString is converted, on the stack when it is short: reading a large file looks names up
// many times for each item.
class CXmlName
{
public:
    CXmlName() : m_text("") {}
    CXmlName(const char* utf8) : m_text(utf8) {}
    CXmlName(const CUnicodeString& name);
    CXmlName(const CXmlName&) = delete;
    CXmlName& operator=(const CXmlName&) = delete;

    const char* c_str() const { return m_text; }

private:
    char m_buffer[64];
    std::string m_other;
    const char* m_text = m_buffer;
};

CXmlDocumentPtr CreateXmlDocument();
// False when the file cannot be read or is not well formed (a second root element, text beside the root);
// the caller raises its own error.
bool LoadXmlDocument(const CXmlDocumentPtr& document, const CUnicodeString& path);
// The same from the bytes of a file.
bool LoadXmlDocumentBytes(const CXmlDocumentPtr& document, const QByteArray& bytes);
// The document as a file holds it (no XML declaration).
QByteArray XmlDocumentBytes(const CXmlDocumentPtr& document);
// Writes the document (no XML declaration) through FileSystem::WriteFileSafely: a crash or a full disk
// never leaves a half-written file. Failures raise the file exception with the system's reason.
void SaveXmlDocument(const CXmlDocumentPtr& document, const CUnicodeString& path);
// The same with the bytes XmlDocumentBytes gave.
void SaveXmlDocumentBytes(const QByteArray& bytes, const CUnicodeString& path);
// The same for a temporary file that nothing names and that need not outlive a crash: not synced.
void SaveTemporaryXmlDocument(const CXmlDocumentPtr& document, const CUnicodeString& path);

// Reading: the document element whatever its name, empty when there is none. Writing: appends a new root
// element of that name.
CXmlElement GetDocumentElement(const CXmlDocumentPtr& document, bool reading, const CXmlName& rootName);
// Reading: the first element that the name selects below the node (a plain name: the first child element
// of that name; otherwise an XPath selection), empty when none. Writing: always appends a new child.
CXmlElement GetOrCreateChildElement(CXmlNode node, bool reading, const CXmlName& name);

// Appends the text to the node: units below 32 become control-character markers, then the text goes in
// as a text node, or as CDATA sections where it holds two blanks in a row.
void SetXmlNodeText(CXmlNode node, const CUnicodeString& text);
// The node's text as stored: its text and CDATA children joined, markers not yet decoded.
CUnicodeString GetXmlNodeText(CXmlNode node);
CUnicodeString EscapeXmlControlChars(const CUnicodeString& text);
CUnicodeString UnescapeXmlControlChars(const CUnicodeString& text);

// Attribute text is stored as it is. The only exception are the units below 32 that XML cannot carry in
// any form (all but tab, line feed and carriage return): they are written as control-character markers
// and decoded when read, so that every text reads back unchanged from a well-formed file.
void SetXmlAttribute(CXmlElement element, const CXmlName& name, const CUnicodeString& text);
// Empty when the element has no such attribute.
std::optional<CUnicodeString> GetXmlAttribute(CXmlElement element, const CXmlName& name);

// Typed helpers: writing always writes and returns true; reading returns false and leaves the field
// alone when the element or attribute is absent, and true after storing the value read. A text that does
// not convert raises "ERR_XML_UNCONVERTABLE_VALUE" with the text as read and leaves the field alone.
bool XmlSerializeBool(CXmlNode node, bool reading, bool& value, const CXmlName& name);
bool XmlSerializeInt(CXmlNode node, bool reading, int32_t& value, const CXmlName& name);
bool XmlSerializeULong(CXmlNode node, bool reading, uint32_t& value, const CXmlName& name);
bool XmlSerializeString(CXmlNode node, bool reading, CUnicodeString& value, const CXmlName& name);
bool XmlSerializeId(CXmlElement element, bool reading, int32_t& value, const CXmlName& name);
bool SerializeBoolAttribute(CXmlElement element, bool reading, bool& value, const CXmlName& name);
bool SerializeStringAttribute(CXmlElement element, bool reading, CUnicodeString& value, const CXmlName& name);
// An enumeration stored as an attribute holding the name that the table gives the value. Reading takes the
// first name of the table equal to the text without regard to case; a value missing from the table is an
// internal error when writing.
bool SerializeEnumValue(CXmlElement element, bool reading, int32_t& value, const CXmlName& name,
                        const CEnumItem* table);

template <class E>
requires std::is_enum_v<E>
bool SerializeEnumValue(CXmlElement element, bool reading, E& value, const CXmlName& name, const CEnumItem* table)
{
    int32_t number = static_cast<int32_t>(value);
    if (!SerializeEnumValue(element, reading, number, name, table))
        return false;
    value = static_cast<E>(number);
    return true;
}
