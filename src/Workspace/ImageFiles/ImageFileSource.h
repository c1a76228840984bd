#pragma once

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

#include <cstdint>

// What tells one state of a file from another: where it lies and when and how long it was written.
struct CFileIdentity
{
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNanoseconds = 0;

    friend bool operator==(const CFileIdentity&, const CFileIdentity&) = default;
};

// An image file handed over to become pages: its path is checked once, its state noted, and the file is
// read once into memory; its kind, its page count and every page are read from there, and its copy in the
// workspace is written from the same bytes.
class CImageFileSource
{
public:
    // followLinks: a symbolic link stands for the file it names (a file the operator picked); else a link
    // is refused like any file that is not a regular file (the files of a scanned folder). Raises
    // "ERR_PY_NOT_IMAGE_FILE" for a folder, pipe, device or socket (reading a pipe would wait for ever),
    // the system's error for a missing file, the image library's for a file that is no image, and
    // CheckImageFileComplete's for a file whose data ends early.
    CImageFileSource(const CUnicodeString& path, bool followLinks);
    // A single-image file that this program has just written, whose page is known: checked as above (links
    // refused), but not read until its pixels are asked for.
    CImageFileSource(const CUnicodeString& path, const Image::CImageInfo& page);

    const CUnicodeString& GetPath() const { return m_path; }
    // The file as the image library reads it: the source of every page.
    const CPtr<Image::IImageDocument>& GetDocument() const { return m_document; }
    // A file of several pages (or of none) that its pages share: a multipage TIFF or DCX file.
    bool IsMultiPage() const { return m_document->GetPageCount() != 1; }
    int32_t GetPageCount() const { return m_document->GetPageCount(); }
    const CFileIdentity& GetIdentity() const { return m_identity; }
    // The permissions the file had.
    unsigned GetPermissions() const { return m_permissions; }
    // The bytes as read and checked; none for a file whose page was known.
    const Image::CImageFileBytes& GetBytes() const { return m_bytes; }
    // A digest of the bytes as GetFileDigest makes it of a file (made on the first call, or by NoteDigest).
    const QByteArray& GetDigest();
    void NoteDigest() { GetDigest(); }

private:
    void NoteFile(bool followLinks);

    CUnicodeString m_path;
    CFileIdentity m_identity;
    unsigned m_permissions = 0;
    Image::CImageFileBytes m_bytes;
    QByteArray m_digest;
    CPtr<Image::IImageDocument> m_document;
};

// The state of the file now; false when it cannot be read as a regular file.
bool GetFileIdentity(const CUnicodeString& path, bool followLinks, CFileIdentity& identity);

// A digest of the file's content, the same in every run; empty when it cannot be read.
QByteArray GetFileDigest(const CUnicodeString& path);
// The same digest of a file's bytes in memory.
QByteArray GetBytesDigest(const Image::CImageFileBytes& bytes);

// Raises "ERR_PY_IMAGE_FILE_INCOMPLETE" for a file whose data visibly ends before its image does: a JPEG
// file without its end-of-image marker (zero bytes after it are allowed). Looks at the first and the last
// bytes only.
void CheckImageFileComplete(const CUnicodeString& path, const Image::CImageFileBytes& bytes);
