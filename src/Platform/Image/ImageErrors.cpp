/*
 * Turns image failures into exceptions and collects the messages of Leptonica and libtiff for
 * them. The handlers are installed once for the process and pass each message to the current
 * CLibraryMessages of the calling thread. A caller creates such a collector before calling a
 * library and reads its Text when the call fails.
 */
#include "Platform/Image/ImageErrors.h"

#include "Platform/Objects/Messages.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <QByteArray>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Image
{
namespace
{
// One per thread, so that threads decoding at the same time do not mix their messages.
thread_local CLibraryMessages* t_current = nullptr;

constexpr qsizetype kMaxMessages = 8;

void AddToCurrent(const QString& message)
{
    const QString text = message.trimmed();
    // Without a collector on this thread the message is dropped.
    if (t_current && !text.isEmpty())
        t_current->Add(text);
}

void LeptonicaMessage(const char* text)
{
    AddToCurrent(QString::fromLocal8Bit(text));
}

void TiffError(const char* module, const char* format, va_list arguments)
{
    char buffer[512];
    // Longer messages are cut to 511 characters and the closing zero.
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    QString text = QString::fromLocal8Bit(buffer);
    if (module && *module)
        text = QString::fromLocal8Bit(module) + QStringLiteral(": ") + text;
    AddToCurrent(text);
}
} // namespace

void ThrowDamagedImage(const CUnicodeString& detail)
{
    // Carries no path, since code that works on bytes does not know the file.
    throw CImageDataError(QStringLiteral("ERR_IMAGE_DAMAGED"), {detail});
}

void ThrowImageFileError(const CUnicodeString& path, const CUnicodeString& messageId, const QStringList& params)
{
    ThrowFileException(0, path, Messages::Format(messageId, params));
}

void ThrowSystemFileError(int errorCode, const CUnicodeString& path)
{
    ThrowFileException(errorCode, path, QString::fromLocal8Bit(std::strerror(errorCode)));
}

void CheckImageSize(int64_t width, int64_t height, int bitsPerPixel)
{
    // Rows are rounded up to whole 32-bit words: 100 pixels of 1 bit take 4 words, or 16 bytes.
    // The sides are tested first, so the product is formed only from sides within the limit.
    const bool fits = width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
                      (width * bitsPerPixel + 31) / 32 * 4 * height <= kMaxImageBytes;
    if (!fits)
        ThrowImageTooLarge(width, height);
}

void ThrowImageTooLarge(int64_t width, int64_t height)
{
    throw CImageDataError(QStringLiteral("ERR_IMAGE_TOO_LARGE"), {QString::number(width), QString::number(height)});
}

// Collectors nest: the newest receives the messages, and its destructor gives the place back to
// the one before. They must therefore end in reverse order and on the thread that created them, as
// local variables do.
CLibraryMessages::CLibraryMessages() : m_outer(t_current)
{
    InstallLibraryMessageHandlers();
    t_current = this;
}

CLibraryMessages::~CLibraryMessages()
{
    t_current = m_outer;
}

void CLibraryMessages::Add(const CUnicodeString& message)
{
    // Keeps the first eight different messages, so a damaged file that repeats an error does not
    // flood the text.
    if (m_messages.size() < kMaxMessages && !m_messages.contains(message))
        m_messages.append(message);
}

CUnicodeString CLibraryMessages::Text() const
{
    return m_messages.join(QStringLiteral("; "));
}

void InstallLibraryMessageHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        leptSetStderrHandler(LeptonicaMessage);
        TIFFSetErrorHandler(TiffError);
        // Without a handler libtiff's warnings are discarded; only its errors are collected.
        TIFFSetWarningHandler(nullptr);
    });
}
} // namespace Image
