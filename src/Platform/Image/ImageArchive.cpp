#include "Platform/Image/ImageArchive.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/ImageFileReader.h"

#include <leptonica/allheaders.h>

#include <QDataStream>
#include <QIODevice>

namespace Image
{
namespace
{
constexpr quint32 kTag = 0x50594d47; // "PYMG"
constexpr qint32 kVersion = 1;

[[noreturn]] void ThrowDamaged(const CUnicodeString& detail = {})
{
    GenerateCheck(QStringLiteral("ERR_IMAGE_ARCHIVE_DAMAGED"), detail);
}
} // namespace

CPtr<IImage> ReadArchivedImage(QDataStream& archive)
{
    quint32 tag = 0;
    qint32 version = 0;
    qint32 xResolution = 0;
    qint32 yResolution = 0;
    QByteArray pixels;
    archive >> tag >> version;
    if (archive.status() != QDataStream::Ok || tag != kTag || version != kVersion)
        ThrowDamaged();
    archive >> xResolution >> yResolution >> pixels;
    if (archive.status() != QDataStream::Ok || pixels.size() > kMaxImageFileBytes)
        ThrowDamaged();
    try {
        const CImageFileReader reader(QString(), std::move(pixels));
        if (reader.Format() != FF_Png)
            ThrowDamaged();
        CPixPtr pix = reader.DecodePage(0);
        pixSetResolution(pix.get(), std::max(0, xResolution), std::max(0, yResolution));
        return CreateImage(std::move(pix));
    } catch (const CFileException& error) {
        ThrowDamaged(error.Text());
    }
}

void WriteArchivedImage(QDataStream& archive, const IImage& image)
{
    CLibraryMessages messages;
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMemPng(&data, &size, image.GetPix(), 0.0f) != 0 || !data)
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QStringLiteral("archive"), messages.Text());
    const QByteArray pixels(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    const CImageInfo info = image.GetImageInfo();
    archive << kTag << kVersion << qint32(info.XResolution) << qint32(info.YResolution) << pixels;
    if (archive.status() != QDataStream::Ok)
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QStringLiteral("archive"),
                      archive.device() ? archive.device()->errorString() : QString());
}
} // namespace Image
