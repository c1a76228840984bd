#pragma once

#include "Platform/Image/PixPtr.h"
#include "Platform/Objects/Exceptions.h"

#include <cstdint>

namespace Image
{
// Damaged, unsupported or oversized image data found by a codec. The file reader turns it into a file
// error that names the file; where it escapes elsewhere it is an ordinary check error.
class CImageDataError : public CCheckException
{
public:
    using CCheckException::CCheckException;
};

// "ERR_IMAGE_DAMAGED" with the library's (or our decoder's) explanation.
[[noreturn]] void ThrowDamagedImage(const CUnicodeString& detail);

// A file error about an image file: the text is the catalog's message with its parameters.
[[noreturn]] void ThrowImageFileError(const CUnicodeString& path, const CUnicodeString& messageId,
                                      const QStringList& params = {});
// A file error with the system's error number and text.
[[noreturn]] void ThrowSystemFileError(int errorCode, const CUnicodeString& path);

// Refuses images that no page can need and whose pixels would not fit in memory: each side at most
// kMaxImageSide pixels, and the pixels at most kMaxImageBytes at the given bits per pixel. Raises
// CImageDataError "ERR_IMAGE_TOO_LARGE".
void CheckImageSize(int64_t width, int64_t height, int bitsPerPixel);
[[noreturn]] void ThrowImageTooLarge(int64_t width, int64_t height);
constexpr int64_t kMaxImageSide = 100000;
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// The largest image file that is read.
constexpr int64_t kMaxImageFileBytes = int64_t(1) << 30;

// Collects, on this thread and while it lives, what Leptonica and libtiff report about a failure, so that
// the exception can carry the library's own text instead of it going to the standard error output.
// Scopes nest; the innermost one collects.
class CLibraryMessages
{
public:
    CLibraryMessages();
    ~CLibraryMessages();
    CLibraryMessages(const CLibraryMessages&) = delete;
    CLibraryMessages& operator=(const CLibraryMessages&) = delete;

    // The collected messages, one clause each; empty when the libraries said nothing.
    CUnicodeString Text() const;
    void Add(const CUnicodeString& message);

private:
    CLibraryMessages* m_outer;
    QStringList m_messages;
};

// The picture that a Leptonica reader returns; none raises "ERR_IMAGE_DAMAGED" with what the library said.
template <class Read>
CPixPtr ReadWithLeptonica(Read read)
{
    CLibraryMessages messages;
    CPixPtr pix(read());
    if (!pix)
        ThrowDamagedImage(messages.Text());
    return pix;
}

// Routes the libraries' messages into the collecting scopes (once per process; every entry point calls it).
void InstallLibraryMessageHandlers();
} // namespace Image
