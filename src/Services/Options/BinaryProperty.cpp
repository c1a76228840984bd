/*
 * Holds a byte buffer and stores it in an archive behind a version and a byte count.
 */
#include "Services/Options/BinaryProperty.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"

void CBinaryProperty::SetBuffer(const void* data, int32_t size)
{
    PY_ASSERT(size >= 0);
    PY_ASSERT(data || size == 0);
    // Copies the bytes, so the caller may free its data afterwards.
    m_bytes = QByteArray(static_cast<const char*>(data), size);
}

CUnicodeString CBinaryProperty::GetClassName() const
{
    return QStringLiteral("Properties.BinaryProperty");
}

void CBinaryProperty::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteVersion(1);
        archive.WriteInt32(int32_t(m_bytes.size()));
        archive.WriteRawBytes(m_bytes.constData(), m_bytes.size());
        return;
    }
    if (archive.ReadVersion(1) < 1)
        archive.ThrowBadArchiveVersion();
    // Emptied first, so that a failure in the reads below leaves an empty buffer and not the old
    // bytes.
    m_bytes.clear();
    const int32_t size = archive.ReadInt32();
    // Rejected before the count is used as a length.
    if (size < 0)
        archive.ThrowBadArchive();
    m_bytes = archive.ReadRawBytes(size);
}
