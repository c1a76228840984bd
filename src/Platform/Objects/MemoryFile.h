#pragma once

#include "Platform/Objects/File.h"

#include <QByteArray>

// A file in memory: the same operations as CFile over a byte array that grows as it is written.
// Writing past the end after a seek fills the gap with zeros.
class CMemoryFile : public CFile
{
public:
    // An empty file; the name only appears in error messages.
    explicit CMemoryFile(const CUnicodeString& name = {});
    // A file holding a copy of the bytes, positioned at its start.
    explicit CMemoryFile(const QByteArray& data, const CUnicodeString& name = {});

    bool IsOpen() const override { return m_open; }
    void Close() override { m_open = false; }
    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekFrom from) override;
    int64_t GetPosition() const override { return m_position; }
    int64_t GetLength() const override { return m_data.size(); }
    void SetLength(int64_t length) override;
    void Flush() override {}
    void StartWriteBack() override {}

    // The content, exactly GetLength() bytes; still available after Close.
    const QByteArray& GetData() const { return m_data; }

private:
    void CheckOpen() const;

    QByteArray m_data;
    int64_t m_position = 0;
    bool m_open = true;
};
