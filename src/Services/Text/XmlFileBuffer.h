#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <pugixml.hpp>

class QFile;

// The bytes of an XML file, in a buffer that a document takes over and parses where it lies: a large
// file is held once, not once as read and again as the parser's copy.
class CXmlFileBuffer
{
public:
    CXmlFileBuffer() = default;
    // A copy of the bytes.
    explicit CXmlFileBuffer(QByteArrayView bytes);
    CXmlFileBuffer(const CXmlFileBuffer&) = delete;
    CXmlFileBuffer& operator=(const CXmlFileBuffer&) = delete;
    ~CXmlFileBuffer();

    // Reads the rest of the open file; false when it cannot be read whole.
    bool Read(QFile& file);
    // The bytes as they are until Load; they must not be kept beyond it.
    QByteArray Bytes() const { return QByteArray::fromRawData(m_data, m_size); }
    // The document takes the bytes over, and the buffer is empty from then on. False when they are not a
    // well-formed document (a second root element, text beside the root).
    bool Load(pugi::xml_document& document);

private:
    // A new buffer of the size, with the first `kept` bytes of the present one.
    bool Resize(qsizetype size, qsizetype kept);
    void Free();

    char* m_data = nullptr;
    qsizetype m_size = 0;
};
