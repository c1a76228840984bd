/*
 * Notes a file's state with stat, reads its bytes once, opens a document on them and makes the
 * identities and digests that tell whether a file is still the same. Both constructors call
 * NoteFile first, so a pipe or folder is refused before a read could begin. The free functions
 * share Status and IdentityOf with the class, which keeps their results comparable with a source's
 * own.
 */
#include "Workspace/ImageFiles/ImageFileSource.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/JpegCodec.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace
{
// The status of the path itself, or of the file a link names; false with errno set when there is none.
bool Status(const CUnicodeString& path, bool followLinks, struct stat& info)
{
    const QByteArray native = QFile::encodeName(path);
    return (followLinks ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) == 0;
}

CFileIdentity IdentityOf(const struct stat& info)
{
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
            int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}
} // namespace

CImageFileSource::CImageFileSource(const CUnicodeString& path, bool followLinks) : m_path(path)
{
    // The state is noted before the bytes are read, so a file written to during the read later
    // shows another identity.
    NoteFile(followLinks);
    m_bytes = Image::ReadImageFile(path);
    m_document = Image::OpenImageDocument(path, m_bytes, false);
    if (!IsMultiPage())
        CheckImageFileComplete(path, m_bytes);
}

CImageFileSource::CImageFileSource(const CUnicodeString& path, const Image::CImageInfo& page) : m_path(path)
{
    NoteFile(false);
    m_document = Image::OpenKnownImageDocument(path, page);
}

void CImageFileSource::NoteFile(bool followLinks)
{
    struct stat info
    {
    };
    if (!Status(m_path, followLinks, info))
        FileSystem::ThrowSystemError(errno, m_path);
    // Without followLinks the mode is that of the link itself, which is not a regular file, so
    // links end here too.
    if (!S_ISREG(info.st_mode))
        GenerateCheck(u"ERR_PY_NOT_IMAGE_FILE"_s, m_path);
    m_identity = IdentityOf(info);
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
    m_permissions = unsigned(info.st_mode & 07777);
}

const QByteArray& CImageFileSource::GetDigest()
{
    // A source opened with a known page holds no bytes, so its digest stays empty.
    if (m_digest.isEmpty() && m_bytes.Data)
        m_digest = GetBytesDigest(m_bytes);
    return m_digest;
}

bool GetFileIdentity(const CUnicodeString& path, bool followLinks, CFileIdentity& identity)
{
    struct stat info
    {
    };
    if (!Status(path, followLinks, info) || !S_ISREG(info.st_mode))
        return false;
    identity = IdentityOf(info);
    return true;
}

QByteArray GetBytesDigest(const Image::CImageFileBytes& bytes)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes.Data.get()), qsizetype(bytes.Size)),
        QCryptographicHash::Sha1);
}

QByteArray GetFileDigest(const CUnicodeString& path)
{
    // The same in every run, as the record of pending moves keeps it across a crash.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Both tests are needed: a read that breaks off must not give the digest of a part.
    if (!hash.addData(&file) || !file.atEnd())
        return {};
    return hash.result();
}

void CheckImageFileComplete(const CUnicodeString& path, const Image::CImageFileBytes& bytes)
{
    const uint8_t* data = bytes.Data.get();
    // The size is tested first, so that no byte past the end is read. Files without these three
    // leading JPEG bytes pass unexamined.
    if (bytes.Size < 3 || data[0] != 0xff || data[1] != 0xd8 || data[2] != 0xff)
        return;
    if (!Image::JpegFileBytesAreComplete(data, bytes.Size))
        Image::ThrowImageFileError(path, u"ERR_PY_IMAGE_FILE_INCOMPLETE"_s);
}
