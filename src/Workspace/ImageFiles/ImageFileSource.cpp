#include "Workspace/ImageFiles/ImageFileSource.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/JpegCodec.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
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
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
            int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}
} // namespace

CImageFileSource::CImageFileSource(Image::IImageServices& services, const CUnicodeString& path, bool followLinks)
    : m_path(path)
{
    NoteFile(followLinks);
    m_document = services.OpenImageFile(path, 0);
    if (!IsMultiPage())
        CheckImageFileComplete(path);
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
    if (!S_ISREG(info.st_mode))
        GenerateCheck(u"ERR_PY_NOT_IMAGE_FILE"_s, m_path);
    m_identity = IdentityOf(info);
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

QByteArray GetFileDigest(const CUnicodeString& path)
{
    // The same in every run, as the record of pending moves keeps it across a crash.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file) || !file.atEnd())
        return {};
    return hash.result();
}

void CheckImageFileComplete(const CUnicodeString& path)
{
    // Plain system calls: this runs for every file added.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    unsigned char head[3] = {};
    const ssize_t read = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (read != ssize_t(sizeof head) || head[0] != 0xff || head[1] != 0xd8 || head[2] != 0xff)
        return;
    if (!Image::JpegFileIsComplete(path))
        Image::ThrowImageFileError(path, u"ERR_PY_IMAGE_FILE_INCOMPLETE"_s);
}
