#include "Services/Text/XmlFileBuffer.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Whitespace-only text that is an element's only child is a value (a single blank) and is kept.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// The parser takes a document with several root elements or with text beside the root; XML does not.
bool IsWellFormedDocument(const pugi::xml_document& document)
{
    int elements = 0;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            ++elements;
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return false;
    }
    return elements <= 1;
}
} // namespace

CXmlFileBuffer::CXmlFileBuffer(QByteArrayView bytes)
{
    if (Resize(bytes.size(), 0) && !bytes.isEmpty())
        std::memcpy(m_data, bytes.data(), size_t(bytes.size()));
}

CXmlFileBuffer::~CXmlFileBuffer()
{
    Free();
}

bool CXmlFileBuffer::Read(QFile& file)
{
    // The size is the first guess only, with room to see the end: a file that grows meanwhile is read to
    // its end.
    qsizetype capacity = qsizetype(std::max<qint64>(file.size() - file.pos(), 0)) + 1;
    if (!Resize(capacity, 0))
        return false;
    qsizetype done = 0;
    for (;;) {
        if (done == capacity) {
            capacity *= 2;
            if (!Resize(capacity, done))
                return false;
        }
        const qint64 read = file.read(m_data + done, capacity - done);
        if (read < 0) {
            Free();
            return false;
        }
        if (read == 0)
            break;
        done += qsizetype(read);
    }
    m_size = done;
    return true;
}

bool CXmlFileBuffer::Load(pugi::xml_document& document)
{
    if (!m_data && !Resize(0, 0))
        return false;
    // The document owns the buffer from here on, whether the parse succeeds or not.
    void* data = std::exchange(m_data, nullptr);
    const size_t size = size_t(std::exchange(m_size, 0));
    return document.load_buffer_inplace_own(data, size, kParseOptions) && IsWellFormedDocument(document);
}

bool CXmlFileBuffer::Resize(qsizetype size, qsizetype kept)
{
    // The parser frees the buffer it takes over with its own deallocation function.
    char* data = static_cast<char*>(pugi::get_memory_allocation_function()(size_t(size) + 1));
    if (data && kept > 0)
        std::memcpy(data, m_data, size_t(kept));
    Free();
    m_data = data;
    m_size = data ? size : 0;
    return data != nullptr;
}

void CXmlFileBuffer::Free()
{
    if (m_data)
        pugi::get_memory_deallocation_function()(m_data);
    m_data = nullptr;
    m_size = 0;
}
