/*
 * Stores an image in an archive and restores it. Both functions must keep the same order of
 * fields: tag, version, horizontal and vertical resolution, PNG bytes. Reading goes through the
 * ordinary image file reader and then CreateImage, so a restored image has the same pixel forms as
 * one from a file.
 */
#include "Platform/Image/ImageArchive.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/ImageFileReader.h"
#include "Platform/Objects/Archive.h"

#include <leptonica/allheaders.h>

namespace Image
{
namespace
{
constexpr uint32_t kTag = 0x50594d47; // "PYMG"
constexpr int kVersion = 1;
} // namespace

CPtr<IImage> ReadArchivedImage(CArchive& archive)
{
    if (archive.ReadUInt32() != kTag)
        archive.ThrowBadArchive();
    archive.ReadVersion(kVersion);
    const int32_t xResolution = archive.ReadInt32();
    const int32_t yResolution = archive.ReadInt32();
    QByteArray pixels = archive.ReadBytes();
    try {
        const CImageFileReader reader(archive.GetName(), std::move(pixels));
        // The reader detects the format by content, so bytes of another readable format would get
        // this far; only PNG is accepted.
        if (reader.Format() != FF_Png)
            archive.ThrowBadArchive();
        CPixPtr pix = reader.DecodePage(0);
        // The archive's own fields decide the resolution, whatever the PNG says; a negative value
        // becomes 0, which means none.
        pixSetResolution(pix.get(), std::max(0, xResolution), std::max(0, yResolution));
        return CreateImage(std::move(pix));
    } catch (const CFileException& error) {
        // The file error would speak of a file, so its text is passed on inside an archive error.
        GenerateCheck(QStringLiteral("ERR_IMAGE_ARCHIVE_DAMAGED"), error.Text());
    }
}

void WriteArchivedImage(CArchive& archive, const IImage& image)
{
    // Must exist before the encoder runs, to collect what Leptonica reports for the error below.
    CLibraryMessages messages;
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMemPng(&data, &size, image.GetPix(), 0.0f) != 0 || !data)
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QStringLiteral("archive"), messages.Text());
    // The bytes are copied, so Leptonica's buffer can be released at once, with its own lept_free.
    // Nothing has been written to the archive up to here, so a failed encoding leaves no
    // half-written image in it.
    const QByteArray pixels(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    const CImageInfo info = image.GetImageInfo();
    archive.WriteUInt32(kTag);
    archive.WriteVersion(kVersion);
    archive.WriteInt32(info.XResolution);
    archive.WriteInt32(info.YResolution);
    archive.WriteBytes(pixels);
}
} // namespace Image
