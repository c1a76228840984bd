#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/FreeThreaded.h"

#include <QFile>

// An open text file of the FileSystemObject: read from start to end, or written (replaced or appended)
// a text at a time. A file for reading is read whole when it is opened; what is written reaches the file
// at once. Lines end in CR LF when written; LF or CR LF ends a line when read.
class CTextStream : public IDispatch, public IFreeThreaded
{
public:
    enum class Mode : uint8_t
    {
        Reading = 1,
        Writing = 2,
        Appending = 8,
    };
    // The format: false for UTF-8 (the system's texts), true for UTF-16 (Unicode).
    CTextStream(const QString& path, Mode mode, bool unicode);
    ~CTextStream() override;

    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override;
    CUnicodeString TypeName() const override { return QStringLiteral("TextStream"); }

private:
    void CheckReading() const;
    void CheckWriting() const;
    CUnicodeString Take(qsizetype count);
    void Write(const CUnicodeString& text);
    void Close();

    QFile m_file;
    Mode m_mode;
    bool m_unicode;
    bool m_open = true;
    QString m_text;
    qsizetype m_position = 0;
    int32_t m_line = 1;
    int32_t m_column = 1;
};
