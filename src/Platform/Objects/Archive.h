#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/Serializable.h"
#include "Platform/Objects/Time.h"
#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class CFile;
class QDataStream;

// A binary archive over a CFile or a CMemoryFile, in one direction. The byte form is this system's own:
// integers little-endian with fixed width, bool one byte 0 or 1, double 8 bytes IEEE, counts and versions
// in a variable-length form of 1 to 9 bytes, texts as a count of UTF-16 units and the units, byte arrays as a count
// and the bytes, times as their 64-bit file time.
//
// Loading is bounded: reading past the end of the data, an impossible value or a count larger than the
// bytes left raises "ERR_BAD_ARCHIVE" naming the archive, and nothing is allocated before the bytes are
// known to be there. Loop counts read with ReadCount must not be used to reserve memory; compare them with
// GetRemainingBytes first if needed. File errors of the underlying file pass through as CFileException.
class CArchive
{
public:
    enum TMode
    {
        Load,
        Store
    };

    // The archive starts at the file's current position. The name appears in error messages (default:
    // the file's path).
    CArchive(CFile& file, TMode mode, const CUnicodeString& name = {});
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // Writes nothing: a storing archive is written out by Close, which reports its failures. What an
    // archive released without Close still holds is dropped, with a log line.
    ~CArchive();

    // Storing: writes out the buffer. Loading: leaves the file positioned after what was read.
    void Close();

    bool IsLoading() const { return m_mode == Load; }
    bool IsStoring() const { return m_mode == Store; }
    const CUnicodeString& GetName() const { return m_name; }

    // Loading: whether all bytes have been read, and how many are left.
    bool IsAtEnd() const;
    int64_t GetRemainingBytes() const;

    void WriteBool(bool value);
    void WriteInt8(int8_t value);
    void WriteUInt8(uint8_t value);
    void WriteInt16(int16_t value);
    void WriteUInt16(uint16_t value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    void WriteDouble(double value);
    // A non-negative count or length in the small variable-length form (a negative one is an internal error).
    void WriteCount(int64_t count);
    void WriteString(const CUnicodeString& text);
    // A text in the narrow form: its UTF-8 bytes with their count.
    void WriteNarrowString(const CUnicodeString& text);
    // A count followed by the bytes.
    void WriteBytes(const QByteArray& bytes);
    // The bytes alone.
    void WriteRawBytes(const void* data, int64_t size);
    void WriteTime(const CTime& time);
    void WriteVersion(int version);

    bool ReadBool();
    int8_t ReadInt8();
    uint8_t ReadUInt8();
    int16_t ReadInt16();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int64_t ReadInt64();
    uint64_t ReadUInt64();
    double ReadDouble();
    int64_t ReadCount();
    CUnicodeString ReadString();
    CUnicodeString ReadNarrowString();
    QByteArray ReadBytes();
    // Exactly size bytes; fewer left is a damaged archive.
    QByteArray ReadRawBytes(int64_t size);
    CTime ReadTime();
    // The stored version; one above highestKnown raises "ERR_BAD_ARCHIVE_VERSION" naming the archive.
    int ReadVersion(int highestKnown);

    // An object (or null) with its class name and a count of its bytes, so that a reader can skip what it
    // cannot read. ReadObject makes the object through the object factory; a class that is not registered
    // or not serializable, and objects nested too deep, raise "ERR_BAD_ARCHIVE".
    void WriteObject(ISerializable* object);
    CPtr<ISerializable> ReadObject();

    [[noreturn]] void ThrowBadArchive() const;
    [[noreturn]] void ThrowBadArchiveVersion() const;

private:
    class CDevice;

    void CheckMode(TMode mode) const;
    void CheckStream();
    void CheckAvailable(int64_t size);

    CFile& m_file;
    TMode m_mode;
    CUnicodeString m_name;
    std::unique_ptr<CDevice> m_device;
    std::unique_ptr<QDataStream> m_stream;
};
