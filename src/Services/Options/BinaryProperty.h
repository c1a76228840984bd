#pragma once

#include "Platform/Objects/Serializable.h"

#include <QByteArray>

#include <cstdint>

// A byte buffer as a property value ("Properties.BinaryProperty").
class IBinaryProperty : public ISerializable
{
public:
    virtual int32_t GetSize() const = 0;
    // Null when the buffer is empty.
    virtual const char* GetBuffer() const = 0;
    // The buffer becomes a copy of size bytes at data. A negative size, or null data with a positive
    // size, is an internal error.
    virtual void SetBuffer(const void* data, int32_t size) = 0;
};

class CBinaryProperty : public IBinaryProperty
{
public:
    int32_t GetSize() const override { return int32_t(m_bytes.size()); }
    const char* GetBuffer() const override { return m_bytes.isEmpty() ? nullptr : m_bytes.constData(); }
    void SetBuffer(const void* data, int32_t size) override;

    CUnicodeString GetClassName() const override;
    // Version 1, the byte count (32 bits), the bytes.
    void Serialize(CArchive& archive) override;

private:
    QByteArray m_bytes;
};
