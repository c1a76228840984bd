/*
 * Lists the formats that the image library can read and turns them into file dialog filters. The
 * list is read from the library's registry on first use and kept, while the filters are built
 * afresh from whatever list the caller passes in.
 */
#include "ImagesImport/ImageFileFilters.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/PageImages/PageImageLibrary.h"

using namespace Qt::StringLiterals;

namespace
{
QString JoinMasks(const QStringList& extensions)
{
    // The extensions tif and tiff give "*.tif *.tiff"; an empty list gives an empty string.
    QStringList masks;
    for (const QString& extension : extensions)
        masks.append(u"*."_s + extension);
    return masks.join(u' ');
}

QList<COpenImageFormat> ReadOpenImageFormats()
{
    QList<COpenImageFormat> formats;
    CPtr<Image::IExtensionsManager> registry = PageImageLibrary::ImageServices()->GetExtensionsManager();
    for (int32_t index = 0; index < registry->GetFileFormatCount(); ++index) {
        CPtr<Image::IImageFileFormat> format = registry->GetFileFormat(index);
        if (!format->CanRead())
            continue;
        const QStringList extensions = format->GetExtensions();
        PY_ASSERT(!extensions.isEmpty());
        formats.append({format->GetName(), extensions});
    }
    return formats;
}
} // namespace

const QList<COpenImageFormat>& GetOpenImageFormats()
{
    // The static is initialised on the first call, under the language's own lock; if reading
    // throws, the next call tries again.
    static const QList<COpenImageFormat> formats = ReadOpenImageFormats();
    return formats;
}

QStringList BuildImageFileFilters(const QList<COpenImageFormat>& formats)
{
    QStringList filters;
    QStringList all;
    for (const COpenImageFormat& format : formats) {
        all.append(format.Extensions);
        filters.append(format.Name + u" ("_s + JoinMasks(format.Extensions) + u")"_s);
    }
    // Prepended after the loop because only then does the joined list hold the extensions of every
    // format.
    filters.prepend(Messages::Text(u"MSG_PY_COMMON_IMAGE_FILES_FILTER"_s) + u" ("_s + JoinMasks(all) + u")"_s);
    filters.append(Messages::Text(u"MSG_PY_ALL_FILES_FILTER"_s) + u" (*)"_s);
    return filters;
}
