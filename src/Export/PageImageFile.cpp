/*
 * Saves pages into one image file, optionally cropped, and offers this to other code through the
 * registered IPageImageFileSaver. SavePagesToImageFile checks pages, crop, target name and format
 * before it writes anything, then sends each decoded page through a CImageSaver into a temporary
 * file and renames that to the target. OpenPageImage, which raises an error instead of returning
 * null, also serves the image saver.
 */
#include "Export/PageImageFile.h"

#include "Export/ImageSaver.h"
#include "Export/ImageSavingChoices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/ScriptingSupport/ScriptImageSavingOptions.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageFileSaver.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Scripts/ScriptArguments.h"

using namespace Qt::StringLiterals;

CPtr<Image::IImage> OpenPageImage(CPage* page)
{
    CPtr<Image::IImage> image = page->GetImage();
    if (!image)
        GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
    return image;
}

void SavePagesToImageFile(const CArray<CPage*>& pages, CUnicodeString fileName, const CVariant& options)
{
    PY_ASSERT(!pages.IsEmpty());
    // Opening every page up front makes a missing image fail before a file is created; only the
    // image information is kept.
    CArray<Image::CImageInfo> infos;
    for (CPage* page : pages)
        infos.Add(OpenPageImage(page)->GetImageInfo());

    const CScriptImageSavingOptions* given =
        options.Deref().IsEmpty() ? nullptr : VariantToObject<CScriptImageSavingOptions>(options);
    // Declared outside the try block because the saver keeps a pointer to it and must not outlive
    // it.
    CImageSavingOptions savingOptions;
    Image::CRect crop;
    bool overwrite = false;
    if (given) {
        savingOptions = given->GetOptions();
        const CScriptPageRect& rect = given->GetRect();
        crop = {rect.Left, rect.Top, rect.Right, rect.Bottom};
        overwrite = given->ShouldOverwrite;
        // A null rectangle means no cropping. One page that the rectangle misses entirely refuses
        // the whole call; a partial overlap is clipped later, so (900, 700, 1200, 900) on a page
        // of (0, 0, 1000, 800) becomes (900, 700, 1000, 800).
        if (!crop.IsNull()) {
            for (const Image::CImageInfo& info : infos) {
                if (crop.Intersected(info.ImageRect()).IsEmpty())
                    GenerateCheck(u"ERR_PY_RECT_OUTSIDE_PAGE"_s);
            }
        }
        if (given->AddProperFileExt)
            fileName += u'.' + GetImageFormatExtension(savingOptions.Format);
    }
    if (!overwrite && FileSystem::Exists(fileName))
        GenerateCheck(u"ERR_PY_IMAGE_FILE_EXISTS"_s, fileName);
    if (pages.GetSize() > 1 && !ImageSavingChoices::IsMultipageFormat(savingOptions.Format))
        GenerateCheck(u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s);

    // The file is made beside the target and takes its place only when complete.
    const CUnicodeString temporary = FileSystem::NewFileBeside(fileName);
    try {
        // Being local to the try block, the saver is destroyed before the handler runs, so its
        // writer is released before the temporary file is removed.
        CImageSaver saver(given ? &savingOptions : nullptr);
        saver.BeginFile(temporary);
        const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
        for (CPage* page : pages) {
            CPtr<Image::IImage> image = OpenPageImage(page);
            if (!crop.IsNull()) {
                const Image::CRect area = crop.Intersected(image->GetImageInfo().ImageRect());
                image = services->ApplyModification(*image, *PageImageLibrary::ImageModification(area));
            }
            saver.SavePage(*image);
        }
        saver.EndFile();
        FileSystem::RenameFileDurably(fileName, temporary);
    } catch (...) {
        // A failed removal must not replace the original error: the inner handler swallows it, and
        // the throw below passes on the first exception.
        try {
            FileSystem::RemoveFile(temporary);
        } catch (const CException&) {
        }
        throw;
    }
}

namespace
{
class CPageImageFileSaver : public IPageImageFileSaver
{
public:
    void SavePages(const CArray<CPage*>& pages, const CUnicodeString& fileName, const CVariant& options) override
    {
        SavePagesToImageFile(pages, fileName, options);
    }
};
} // namespace

void RegisterPageImageFileSaver()
{
    // Static, so the registered pointer stays valid after this function returns.
    static CPageImageFileSaver saver;
    SetPageImageFileSaver(&saver);
}

void UnregisterPageImageFileSaver()
{
    SetPageImageFileSaver(nullptr);
}
