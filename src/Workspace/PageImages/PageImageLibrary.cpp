/*
 * Makes image library objects by class name and writes single images to files. The object
 * functions go through Create, so callers get a non-null pointer or a failure. A caller that saves
 * an image first gets parameters from SaveParams, then hands them to WriteImageFile, which takes
 * the format from them.
 */
#include "Workspace/PageImages/PageImageLibrary.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/ObjectFactory.h"

using namespace Qt::StringLiterals;

namespace PageImageLibrary
{
namespace
{
template <class T>
CPtr<T> Create(const CUnicodeString& className)
{
    CPtr<T> object = CreateObject<T>(className);
    PY_ASSERT(object);
    return object;
}
} // namespace

CPtr<Image::IImageServices> ImageServices()
{
    return Create<Image::IImageServices>(u"Image.ImageServices"_s);
}

CPtr<Image::IImageTransformationServices> TransformationServices()
{
    return Create<Image::IImageTransformationServices>(u"Image.ImageTransformationServices"_s);
}

CPtr<Image::IImageModification> ImageModification(const Image::CRect& rect)
{
    // The object is new on each call, so the rectangle set here affects no other caller.
    CPtr<Image::IImageModification> modification = Create<Image::IImageModification>(u"Image.ImageModification"_s);
    modification->SetCropRect(rect);
    return modification;
}

CPtr<Image::IRegion> Region(const Image::CRect& rect)
{
    CPtr<Image::IRegion> region = Create<Image::IRegion>(u"Image.Region"_s);
    region->SetRect(rect);
    return region;
}

CPtr<Image::ICreateDocumentMode> CreateDocumentMode()
{
    return Create<Image::ICreateDocumentMode>(u"Image.CreateDocumentMode"_s);
}

CPtr<Image::IImageSaveParams> SaveParams(Image::IImageServices& services, Image::TFileFormat format, int32_t mode)
{
    // The parameters come from the format itself, so the mode must be a code which that format
    // understands.
    CPtr<Image::IImageSaveParams> params =
        services.GetExtensionsManager()->GetFileFormatByCode(format)->CreateSaveParams();
    params->SetMode(mode);
    return params;
}

int32_t TiffCompression(Image::TColorType colorType)
{
    switch (colorType) {
    case Image::CT_Color:
        return 17;
    case Image::CT_Gray:
        return 12;
    default:
        return 4;
    }
}

void WriteImageFile(Image::IImageServices& services, const CUnicodeString& path, const Image::IImage& image,
                    const Image::IImageSaveParams& params)
{
    // The folder must exist before the page writer is created on the path.
    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
    // The format follows the parameters, not the extension of the path, so the caller has to keep
    // the two in step.
    const CPtr<Image::IImageFileFormat> format =
        services.GetExtensionsManager()->GetFileFormatByCode(params.GetFormat());
    format->CreatePageWriter(path)->Write(image, params);
}
} // namespace PageImageLibrary
