/*
 * Keeps the table of image file formats and hands out format objects that describe them and make
 * their save parameters and page writers. The manager makes one object per table row when it is
 * constructed, and these objects answer from their row rather than from a copy. Lookups by index
 * or code return the same shared objects each time. Installing the library message handlers is a
 * separate step, which the lookups do not depend on.
 */
#include "Platform/Image/ExtensionsManager.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PageWriters.h"

#include <QList>

namespace Image
{
namespace
{
struct CFormatDescription
{
    TFileFormat Code;
    const char* Name;
    // Separated by single spaces and without dots, as GetExtensions splits them; a double space
    // would yield an empty extension.
    const char* Extensions;
    bool CanRead;
    bool CanWrite;
};

// The row order is the index order of GetFileFormat. A new row needs a case in CreateFileFormat
// too, or constructing the manager ends in the internal error. A row with CanWrite false, such as
// GIF, never gets as far as the save parameters or the page writer.
const CFormatDescription kFormats[] = {
    {FF_Bmp, "BMP", "bmp dib", true, true},
    {FF_Dcx, "DCX", "dcx", true, true},
    {FF_Gif, "GIF", "gif", true, false},
    {FF_Pnm, "PNM", "pnm pbm pgm ppm", true, false},
    {FF_Jpeg, "JPEG", "jpg jpeg jpe", true, true},
    {FF_Jpeg2k, "JPEG 2000", "jp2 j2k j2c jpc", true, true},
    {FF_Pcx, "PCX", "pcx", true, true},
    {FF_Pdf, "PDF", "pdf", false, true},
    {FF_Png, "PNG", "png", true, true},
    {FF_Tiff, "TIFF", "tif tiff", true, true},
};

// One implementation serves all formats: only the interface it derives from differs, so the TIFF
// row becomes an ITiffImageFileFormat and the PNG row an IPngImageFileFormat.
template <class TInterface>
class CFileFormat final : public TInterface
{
public:
    explicit CFileFormat(const CFormatDescription& description) : m_description(description) {}

    TFileFormat GetCode() const override { return m_description.Code; }
    CUnicodeString GetName() const override { return QString::fromLatin1(m_description.Name); }
    QStringList GetExtensions() const override
    {
        return QString::fromLatin1(m_description.Extensions).split(QLatin1Char(' '));
    }
    bool CanRead() const override { return m_description.CanRead; }
    bool CanWrite() const override { return m_description.CanWrite; }

    CPtr<IImageSaveParams> CreateSaveParams() const override
    {
        // Callers have to ask CanWrite first; for GIF and PNM this assertion fails.
        PY_ASSERT(m_description.CanWrite);
        // The namespace must be spelled out: inside the class the plain name finds this method,
        // which hides the free function.
        return Image::CreateSaveParams(m_description.Code);
    }

    CPtr<IPageWriter> CreatePageWriter(const CUnicodeString& path) const override
    {
        PY_ASSERT(m_description.CanWrite);
        return Image::CreatePageWriter(m_description.Code, GetName(), path);
    }

private:
    // A reference, so the row must outlive the object; the rows of kFormats do, being static.
    const CFormatDescription& m_description;
};

CPtr<IImageFileFormat> CreateFileFormat(const CFormatDescription& description)
{
    switch (description.Code) {
    case FF_Bmp:
        return MakeObject<CFileFormat<IBmpImageFileFormat>>(description);
    case FF_Dcx:
        return MakeObject<CFileFormat<IDcxImageFileFormat>>(description);
    case FF_Gif:
        return MakeObject<CFileFormat<IGifImageFileFormat>>(description);
    case FF_Pnm:
        return MakeObject<CFileFormat<IPnmImageFileFormat>>(description);
    case FF_Jpeg:
        return MakeObject<CFileFormat<IJpegImageFileFormat>>(description);
    case FF_Jpeg2k:
        return MakeObject<CFileFormat<IJpeg2kImageFileFormat>>(description);
    case FF_Pcx:
        return MakeObject<CFileFormat<IPcxImageFileFormat>>(description);
    case FF_Pdf:
        return MakeObject<CFileFormat<IPdfImageFileFormat>>(description);
    case FF_Png:
        return MakeObject<CFileFormat<IPngImageFileFormat>>(description);
    case FF_Tiff:
        return MakeObject<CFileFormat<ITiffImageFileFormat>>(description);
    default:
        PY_INTERNAL_ERROR();
    }
}

class CExtensionsManager final : public IExtensionsManager
{
public:
    CExtensionsManager()
    {
        for (const CFormatDescription& description : kFormats)
            m_formats.append(CreateFileFormat(description));
    }

    void LoadExtensions() override { InstallLibraryMessageHandlers(); }
    int32_t GetFileFormatCount() const override { return int32_t(m_formats.size()); }

    CPtr<IImageFileFormat> GetFileFormat(int32_t index) const override
    {
        // With the ten rows of the table, 0 to 9 are valid.
        PY_ASSERT(index >= 0 && index < m_formats.size());
        return m_formats[index];
    }

    CPtr<IImageFileFormat> GetFileFormatByCode(int32_t code) const override
    {
        // Compares the codes one by one, so a code that has no row, such as FF_Unknown, falls
        // through to the error.
        for (const CPtr<IImageFileFormat>& format : m_formats)
            if (format->GetCode() == code)
                return format;
        GenerateCheck(QStringLiteral("ERR_IMAGE_FORMAT_NOT_AVAILABLE"), QString::number(code));
    }

private:
    QList<CPtr<IImageFileFormat>> m_formats;
};
} // namespace

CPtr<IExtensionsManager> CreateExtensionsManager()
{
    return MakeObject<CExtensionsManager>();
}
} // namespace Image
