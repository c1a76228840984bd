/*
 * Gives scripts late-bound access to one text file: GetIDOfName turns a member name into an id,
 * and Invoke checks the arguments and carries the member out. A stream for reading decodes the
 * file into m_text in the constructor, and from then on Take alone moves the position, line and
 * column. A stream for writing leaves m_text empty and sends each text through Write to m_file.
 * m_open says whether the script may still use the stream; it is kept apart from the state of
 * m_file, which is already closed while a script reads.
 */
#include "Platform/Scripting/TextStream.h"

#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/DispatchMembers.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"

#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace
{
// The four properties come first and without gaps, because IsPropertyRead tests the range from
// kAtEndOfStream to kColumn.
enum Member : DISPID
{
    kAtEndOfStream = 1,
    kAtEndOfLine,
    kLine,
    kColumn,
    kRead,
    kReadLine,
    kReadAll,
    kSkip,
    kSkipLine,
    kWrite,
    kWriteLine,
    kWriteBlankLines,
    kClose,
};

const QString kNewLine = u"\r\n"_s;
} // namespace

CTextStream::CTextStream(const QString& path, Mode mode, bool unicode) : m_file(path), m_mode(mode), m_unicode(unicode)
{
    if (mode == Mode::Reading) {
        if (!m_file.open(QIODevice::ReadOnly))
            ThrowRuntimeError(m_file.exists() ? RuntimeErrors::PermissionDenied : RuntimeErrors::FileNotFound, path);
        const QByteArray bytes = m_file.readAll();
        // The text is in memory now, so the file is not held while the script reads; m_open stays
        // true.
        m_file.close();
        // A byte order mark tells the encoding whatever the format says.
        auto encoding = QStringConverter::encodingForData(bytes);
        if (!encoding)
            encoding = unicode ? QStringConverter::Utf16LE : QStringConverter::Utf8;
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
        m_text = decoder(bytes);
        // A mark that is still in the text would otherwise be read as its first character and
        // shift the column by one.
        if (m_text.startsWith(QChar(0xFEFF)))
            m_text.remove(0, 1);
        return;
    }
    // Text appended to a file with content must not put a second byte order mark in its middle; a
    // new or empty file still gets one.
    const bool append = mode == Mode::Appending && m_file.exists() && m_file.size() > 0;
    if (!m_file.open(mode == Mode::Appending ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, path);
    if (unicode && !append)
        m_file.write("\xFF\xFE", 2);
}

CTextStream::~CTextStream()
{
    Close();
}

DISPID CTextStream::GetIDOfName(const CUnicodeString& name)
{
    return FindMemberName(name, {{u"AtEndOfStream", kAtEndOfStream},
                                 {u"AtEndOfLine", kAtEndOfLine},
                                 {u"Line", kLine},
                                 {u"Column", kColumn},
                                 {u"Read", kRead},
                                 {u"ReadLine", kReadLine},
                                 {u"ReadAll", kReadAll},
                                 {u"Skip", kSkip},
                                 {u"SkipLine", kSkipLine},
                                 {u"Write", kWrite},
                                 {u"WriteLine", kWriteLine},
                                 {u"WriteBlankLines", kWriteBlankLines},
                                 {u"Close", kClose}});
}

bool CTextStream::IsPropertyRead(DISPID id)
{
    return id >= kAtEndOfStream && id <= kColumn;
}

void CTextStream::CheckReading() const
{
    if (!m_open || m_mode != Mode::Reading)
        ThrowRuntimeError(RuntimeErrors::BadFileMode);
}

void CTextStream::CheckWriting() const
{
    if (!m_open || m_mode == Mode::Reading)
        ThrowRuntimeError(RuntimeErrors::BadFileMode);
}

CUnicodeString CTextStream::Take(qsizetype count)
{
    const CUnicodeString taken = m_text.mid(m_position, count);
    for (const QChar c : taken) {
        if (c == u'\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
    }
    m_position += taken.size();
    return taken;
}

void CTextStream::Write(const CUnicodeString& text)
{
    CheckWriting();
    // The encoder writes no byte order mark by itself, so texts written one after another join
    // without marks between them.
    QStringEncoder encoder(m_unicode ? QStringConverter::Utf16LE : QStringConverter::Utf8);
    const QByteArray bytes = encoder(text);
    // Flushing here makes a failed write show up in the call that caused it, not later at Close.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, m_file.fileName());
}

// May be called repeatedly: the script can close the stream and the destructor closes it again.
// Afterwards CheckReading and CheckWriting both raise BadFileMode.
void CTextStream::Close()
{
    if (m_file.isOpen())
        m_file.close();
    m_open = false;
}

CVariant CTextStream::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    const bool atEnd = m_position >= m_text.size();
    switch (id) {
    case kAtEndOfStream:
        CheckReading();
        return CVariant(atEnd);
    case kAtEndOfLine:
        CheckReading();
        // The test for the end comes first because there is no character to index there. A CR
        // counts as a line end only with an LF right after it.
        return CVariant(atEnd || m_text[m_position] == u'\n' ||
                        (m_text[m_position] == u'\r' && m_text.mid(m_position + 1, 1) == u"\n"_s));
    case kLine:
        return CVariant(m_line);
    case kColumn:
        return CVariant(m_column);
    case kRead:
    case kSkip: {
        CheckArgCount(args, 1, 1, {});
        CheckReading();
        const int32_t count = VariantToInt(args[0]);
        // Skip accepts 0 where Read does not; a count beyond the end is no error and takes what is
        // left.
        if (count < 0 || (id == kRead && count == 0))
            ThrowRuntimeError(RuntimeErrors::InvalidCall);
        if (atEnd)
            ThrowRuntimeError(RuntimeErrors::InputPastEnd);
        const CUnicodeString taken = Take(count);
        return id == kRead ? CVariant(taken) : CVariant();
    }
    case kReadLine:
    case kSkipLine: {
        CheckArgCount(args, 0, 0, {});
        CheckReading();
        if (atEnd)
            ThrowRuntimeError(RuntimeErrors::InputPastEnd);
        const qsizetype end = m_text.indexOf(u'\n', m_position);
        // The LF is taken along so that the next read starts on the following line. From
        // "ab\r\ncd", 4 characters are taken, "ab" is returned and the position is 4. A last line
        // without LF runs to the end of the text.
        CUnicodeString line = Take(end < 0 ? m_text.size() - m_position : end - m_position + 1);
        if (line.endsWith(u'\n'))
            line.chop(1);
        if (line.endsWith(u'\r'))
            line.chop(1);
        return id == kReadLine ? CVariant(line) : CVariant();
    }
    case kReadAll:
        CheckArgCount(args, 0, 0, {});
        CheckReading();
        if (atEnd)
            ThrowRuntimeError(RuntimeErrors::InputPastEnd);
        return CVariant(Take(m_text.size() - m_position));
    case kWrite:
        CheckArgCount(args, 1, 1, {});
        Write(VariantToString(args[0]));
        return {};
    case kWriteLine:
        CheckArgCount(args, 0, 1, {});
        // Text and line end go out in a single write; without an argument just the line end is
        // written.
        Write((args.empty() ? CUnicodeString() : VariantToString(args[0])) + kNewLine);
        return {};
    case kWriteBlankLines: {
        CheckArgCount(args, 1, 1, {});
        const int32_t count = VariantToInt(args[0]);
        if (count < 0)
            ThrowRuntimeError(RuntimeErrors::InvalidCall);
        Write(kNewLine.repeated(count));
        return {};
    }
    case kClose:
        CheckArgCount(args, 0, 0, {});
        Close();
        return {};
    default:
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    }
}
