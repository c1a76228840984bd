/*
 * Opens an image file only after checking that it is a regular file, and tests a single image that
 * is a JPEG for completeness. The identity and digest functions let a caller tell later whether
 * the file at a path is still the one that was read.
 */
#include "Workspace/ImageFileSource.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/JpegCodec.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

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
    // The modification time is joined into nanoseconds: 2 s and 5 ns become 2000000005.
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
            int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}
} // namespace

CImageFileSource::CImageFileSource(Image::IImageServices& services, const CUnicodeString& path, bool followLinks)
    : m_path(path)
{
    struct stat info {};
    if (!Status(path, followLinks, info))
        FileSystem::ThrowSystemError(errno, path);
    // Tested before opening, since opening a pipe could wait for a writer; a link that is not
    // followed fails here too.
    if (!S_ISREG(info.st_mode))
        GenerateCheck(u"ERR_PY_NOT_IMAGE_FILE"_s, path);
    m_identity = IdentityOf(info);
    m_document = services.OpenImageFile(path, 0);
    if (!IsMultiPage())
        CheckImageFileComplete(path);
}

bool GetFileIdentity(const CUnicodeString& path, bool followLinks, CFileIdentity& identity)
{
    struct stat info {};
    if (!Status(path, followLinks, info) || !S_ISREG(info.st_mode))
        return false;
    identity = IdentityOf(info);
    return true;
}

QByteArray GetFileDigest(const CUnicodeString& path)
{
    QFile file(path);
    // An empty result stands for a file that could not be read, so callers must not compare it as
    // a digest.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

void CheckImageFileComplete(const CUnicodeString& path)
{
    QFile file(path);
    // Only files that begin with the JPEG start bytes go on to the completeness test; others
    // return here.
    if (!file.open(QIODevice::ReadOnly) || file.read(3) != QByteArrayLiteral("\xff\xd8\xff"))
        return;
    file.close();
    if (!Image::JpegFileIsComplete(path))
        Image::ThrowImageFileError(path, u"ERR_PY_IMAGE_FILE_INCOMPLETE"_s);
}
