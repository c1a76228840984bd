#include "Platform/Objects/Archive.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/ObjectFactory.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace
{
constexpr int64_t BufferSize = 4096;
// Objects inside objects deeper than this are taken for a damaged archive rather than risking the stack.
constexpr int MaxObjectNesting = 64;
thread_local int t_objectNesting = 0;
} // namespace

// The device under the archive's data stream: buffers the file in blocks of 4096 bytes and keeps a
// failure of the file to be rethrown by the archive, so that no exception travels through Qt's code.
class CArchive::CDevice : public QIODevice
{
public:
    CDevice(CFile& file, bool loading) : m_file(file), m_base(file.GetPosition())
    {
        if (loading)
            m_length = file.GetLength() - m_base;
        open((loading ? QIODevice::ReadOnly : QIODevice::WriteOnly) | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    int64_t Remaining() const { return std::max<int64_t>(0, m_length - m_consumed); }
    int64_t Consumed() const { return m_consumed; }
    int64_t Base() const { return m_base; }

    // Bytes taken and not yet handed to the file, and whether a write of the file failed.
    int64_t Unwritten() const { return m_buffer.size(); }
    bool Failed() const { return bool(m_pending); }

    void RethrowPending()
    {
        if (m_pending)
            std::rethrow_exception(m_pending);
    }

    void FlushWrites()
    {
        RethrowPending();
        if (!m_buffer.isEmpty()) {
            const QByteArray data = std::exchange(m_buffer, {});
            m_file.Write(data.constData(), data.size());
        }
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_pending)
            return -1;
        qint64 total = 0;
        try {
            while (total < maxSize) {
                if (m_bufferPosition == m_buffer.size()) {
                    m_buffer.resize(BufferSize);
                    const int64_t n = m_file.Read(m_buffer.data(), BufferSize);
                    m_buffer.resize(n);
                    m_bufferPosition = 0;
                    if (n == 0)
                        break;
                }
                const qint64 n = std::min<qint64>(maxSize - total, m_buffer.size() - m_bufferPosition);
                std::memcpy(data + total, m_buffer.constData() + m_bufferPosition, size_t(n));
                m_bufferPosition += n;
                total += n;
            }
        } catch (...) {
            m_pending = std::current_exception();
            return -1;
        }
        m_consumed += total;
        return total;
    }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_pending)
            return -1;
        try {
            m_buffer.append(data, size);
            if (m_buffer.size() >= BufferSize)
                FlushWrites();
        } catch (...) {
            m_pending = std::current_exception();
            return -1;
        }
        m_consumed += size;
        return size;
    }

private:
    CFile& m_file;
    const int64_t m_base;
    int64_t m_length = 0;
    int64_t m_consumed = 0;
    QByteArray m_buffer;
    qsizetype m_bufferPosition = 0;
    std::exception_ptr m_pending;
};

CArchive::CArchive(CFile& file, TMode mode, const CUnicodeString& name)
    : m_file(file), m_mode(mode), m_name(name.isEmpty() ? file.GetPath() : name)
{
    m_device = std::make_unique<CDevice>(file, mode == Load);
    m_stream = std::make_unique<QDataStream>(m_device.get());
    m_stream->setVersion(QDataStream::Qt_6_0);
    m_stream->setByteOrder(QDataStream::LittleEndian);
    m_stream->setFloatingPointPrecision(QDataStream::DoublePrecision);
}

CArchive::~CArchive()
{
    // Only Close writes: an archive left without it was given up (an exception passes), and what it
    // still holds is not written.
    if (m_stream && IsStoring() && (m_device->Unwritten() > 0 || m_device->Failed()))
        qWarning("Archive %s released without Close: %lld bytes not written%s", qUtf8Printable(m_name),
                 static_cast<long long>(m_device->Unwritten()), m_device->Failed() ? " after a failed write" : "");
}

void CArchive::Close()
{
    PY_ASSERT(m_stream);
    m_stream.reset();
    if (IsStoring()) {
        m_device->FlushWrites();
    } else {
        m_device->RethrowPending();
        if (m_file.IsOpen())
            m_file.Seek(m_device->Base() + m_device->Consumed(), CFile::SeekBegin);
    }
}

void CArchive::CheckMode(TMode mode) const
{
    PY_ASSERT(m_stream && m_mode == mode);
}

void CArchive::CheckStream()
{
    m_device->RethrowPending();
    if (m_stream->status() != QDataStream::Ok) {
        PY_ASSERT(IsLoading());
        ThrowBadArchive();
    }
}

void CArchive::CheckAvailable(int64_t size)
{
    if (size < 0 || size > m_device->Remaining())
        ThrowBadArchive();
}

bool CArchive::IsAtEnd() const
{
    CheckMode(Load);
    return m_device->Remaining() == 0;
}

int64_t CArchive::GetRemainingBytes() const
{
    CheckMode(Load);
    return m_device->Remaining();
}

void CArchive::ThrowBadArchive() const
{
    GenerateCheck(QStringLiteral("ERR_BAD_ARCHIVE"), m_name);
}

void CArchive::ThrowBadArchiveVersion() const
{
    GenerateCheck(QStringLiteral("ERR_BAD_ARCHIVE_VERSION"), m_name);
}

// Fixed-width values go through the data stream in little-endian order.
#define PY_ARCHIVE_VALUE(Name, Type, StreamType) \
    void CArchive::Write##Name(Type value)       \
    {                                            \
        CheckMode(Store);                        \
        *m_stream << StreamType(value);          \
        CheckStream();                           \
    }                                            \
    Type CArchive::Read##Name()                  \
    {                                            \
        CheckMode(Load);                         \
        StreamType value{};                      \
        *m_stream >> value;                      \
        CheckStream();                           \
        return Type(value);                      \
    }

PY_ARCHIVE_VALUE(Int8, int8_t, qint8)
PY_ARCHIVE_VALUE(UInt8, uint8_t, quint8)
PY_ARCHIVE_VALUE(Int16, int16_t, qint16)
PY_ARCHIVE_VALUE(UInt16, uint16_t, quint16)
PY_ARCHIVE_VALUE(Int32, int32_t, qint32)
PY_ARCHIVE_VALUE(UInt32, uint32_t, quint32)
PY_ARCHIVE_VALUE(Int64, int64_t, qint64)
PY_ARCHIVE_VALUE(UInt64, uint64_t, quint64)
PY_ARCHIVE_VALUE(Double, double, double)
#undef PY_ARCHIVE_VALUE

void CArchive::WriteBool(bool value)
{
    WriteUInt8(value ? 1 : 0);
}

bool CArchive::ReadBool()
{
    const uint8_t value = ReadUInt8();
    if (value > 1)
        ThrowBadArchive();
    return value == 1;
}

// Counts: seven bits a byte, lowest first, the top bit set on every byte but the last; at most nine
// bytes (63 bits) and no superfluous zero bytes.
void CArchive::WriteCount(int64_t count)
{
    PY_ASSERT(count >= 0);
    uint8_t bytes[9];
    int n = 0;
    auto value = uint64_t(count);
    do {
        bytes[n] = uint8_t(value & 0x7F);
        value >>= 7;
        if (value != 0)
            bytes[n] |= 0x80;
        ++n;
    } while (value != 0);
    WriteRawBytes(bytes, n);
}

int64_t CArchive::ReadCount()
{
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        const uint8_t byte = ReadUInt8();
        value |= uint64_t(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            if (byte == 0 && i > 0)
                ThrowBadArchive();
            return int64_t(value);
        }
    }
    ThrowBadArchive();
}

void CArchive::WriteVersion(int version)
{
    PY_ASSERT(version >= 0);
    WriteCount(version);
}

int CArchive::ReadVersion(int highestKnown)
{
    const int64_t version = ReadCount();
    if (version > highestKnown)
        ThrowBadArchiveVersion();
    return int(version);
}

void CArchive::WriteRawBytes(const void* data, int64_t size)
{
    CheckMode(Store);
    PY_ASSERT(size >= 0 && (data || size == 0));
    const auto* bytes = static_cast<const char*>(data);
    // writeRawData takes an int-sized length in some versions; write large blocks in pieces.
    while (size > 0) {
        const int piece = int(std::min<int64_t>(size, 1 << 30));
        if (m_stream->writeRawData(bytes, piece) != piece)
            CheckStream();
        bytes += piece;
        size -= piece;
    }
    CheckStream();
}

QByteArray CArchive::ReadRawBytes(int64_t size)
{
    CheckMode(Load);
    PY_ASSERT(size >= 0);
    CheckAvailable(size);
    if (size > std::numeric_limits<qsizetype>::max())
        ThrowBadArchive();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    char* out = bytes.data();
    for (int64_t done = 0; done < size;) {
        const int piece = int(std::min<int64_t>(size - done, 1 << 30));
        if (m_stream->readRawData(out + done, piece) != piece) {
            CheckStream();
            ThrowBadArchive();
        }
        done += piece;
    }
    CheckStream();
    return bytes;
}

void CArchive::WriteBytes(const QByteArray& bytes)
{
    WriteCount(bytes.size());
    WriteRawBytes(bytes.constData(), bytes.size());
}

QByteArray CArchive::ReadBytes()
{
    return ReadRawBytes(ReadCount());
}

void CArchive::WriteString(const CUnicodeString& text)
{
    WriteCount(text.size());
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        WriteRawBytes(text.utf16(), int64_t(text.size()) * 2);
    } else {
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
        WriteRawBytes(bytes.constData(), bytes.size());
    }
}

CUnicodeString CArchive::ReadString()
{
    const int64_t units = ReadCount();
    if (units > GetRemainingBytes() / 2)
        ThrowBadArchive();
    const QByteArray bytes = ReadRawBytes(units * 2);
    CUnicodeString text(qsizetype(units), Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), units, text.data());
    return text;
}

void CArchive::WriteNarrowString(const CUnicodeString& text)
{
    WriteBytes(text.toUtf8());
}

CUnicodeString CArchive::ReadNarrowString()
{
    return QString::fromUtf8(ReadBytes());
}

void CArchive::WriteTime(const CTime& time)
{
    WriteUInt64(time.GetFileTime());
}

CTime CArchive::ReadTime()
{
    return CTime::FromFileTime(ReadUInt64());
}

void CArchive::WriteObject(ISerializable* object)
{
    CheckMode(Store);
    if (!object) {
        WriteString({});
        return;
    }
    const CUnicodeString className = object->GetClassName();
    PY_ASSERT(!className.isEmpty());
    CMemoryFile memory(m_name);
    CArchive inner(memory, Store, m_name);
    object->Serialize(inner);
    inner.Close();
    WriteString(className);
    WriteBytes(memory.GetData());
}

CPtr<ISerializable> CArchive::ReadObject()
{
    CheckMode(Load);
    const CUnicodeString className = ReadString();
    if (className.isEmpty())
        return {};
    const QByteArray bytes = ReadBytes();
    // A class this process cannot make leaves the archive unreadable here.
    if (t_objectNesting >= MaxObjectNesting || !IsObjectClassRegistered(className))
        ThrowBadArchive();
    const CPtr<IObject> object = DoCreateObject(className);
    CPtr<ISerializable> serializable(dynamic_cast<ISerializable*>(object.Get()));
    if (!serializable)
        ThrowBadArchive();

    struct CNesting
    {
        CNesting() { ++t_objectNesting; }
        ~CNesting() { --t_objectNesting; }
    } nesting;
    CMemoryFile memory(bytes, m_name);
    CArchive inner(memory, Load, m_name);
    serializable->Serialize(inner);
    inner.Close();
    return serializable;
}
