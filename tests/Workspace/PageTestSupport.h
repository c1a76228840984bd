#pragma once

#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageTestSupport.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <functional>

// Records the event scripts the workspace asks for and answers as told; an action may change the tree
// while the "script" runs, as a real one may.
class CFakeEventScriptRunner : public IEventScriptRunner
{
public:
    CFakeEventScriptRunner() { SetEventScriptRunner(this); }
    ~CFakeEventScriptRunner() override { SetEventScriptRunner(nullptr); }

    bool RunEventScript(CWorkspace&, int32_t event, const CUnicodeString& info, const CWorkspaceItemArray& items,
                        bool silent, CUnicodeString& message) override
    {
        QStringList names;
        for (const CWorkspaceItem* item : items)
            names << item->GetName();
        runs << QString::number(event) + u' ' + info + u':' + names.join(u',') +
                    (silent ? QStringLiteral("!") : QString());
        if (actions.contains(event)) {
            const std::function<void()> action = actions.take(event);
            action();
        }
        message = failures.value(event);
        return !failures.contains(event);
    }

    // "event info:item names", with "!" for a run whose failure the caller reports.
    QStringList runs;
    // Run once, at the next run of the event.
    QHash<int32_t, std::function<void()>> actions;
    // Events whose script fails, with its message.
    QHash<int32_t, QString> failures;
};

// Width and height, for comparisons.
struct CImageSize
{
    int32_t Width;
    int32_t Height;
    bool operator==(const CImageSize&) const = default;
};

inline void PrintTo(const CImageSize& size, std::ostream* out)
{
    *out << size.Width << 'x' << size.Height;
}

// A workspace with a batch whose pages have real image files, made from the image library's test patterns.
class PageImageTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Image::RegisterImageClasses();
        Open();
        batch = NewBatch(QStringLiteral("Mail"));
    }

public:
    // The helpers that write page images serve other fixtures too.
    static CPtr<Image::IImage> Pattern(Image::TColorType type, int width, int height, int xResolution = 300,
                                       int yResolution = 300)
    {
        return ImageTest::MakeImage(type, width, height, xResolution, yResolution);
    }

    // Writes the images as the pages of one file in the format's usual lossless mode.
    static void WriteImages(const CUnicodeString& path, std::initializer_list<CPtr<Image::IImage>> images,
                            Image::TFileFormat format = Image::FF_Tiff)
    {
        const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
        FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
        const CPtr<Image::IImageFileFormat> fileFormat = services->GetExtensionsManager()->GetFileFormatByCode(format);
        const CPtr<Image::IPageWriter> writer = fileFormat->CreatePageWriter(path);
        for (const CPtr<Image::IImage>& image : images)
            writer->Write(*image, *fileFormat->CreateSaveParams());
    }

    static void WritePageFile(int32_t id, TPageFileKind kind, const CPtr<Image::IImage>& image)
    {
        WriteImages(GetWorkspaceItemFilePath(id, kind), {image});
    }

protected:
    static bool Exists(int32_t id, TPageFileKind kind)
    {
        return FileSystem::Exists(GetWorkspaceItemFilePath(id, kind));
    }

    // A page of the batch (or document) whose plain page image is the image.
    CPage* NewImagePage(const CPtr<Image::IImage>& image, CWorkspaceItem* parent = nullptr)
    {
        CPage* page = NewPage(parent ? parent : batch);
        WritePageFile(page->Id, PageFileImage, image);
        return page;
    }

    static CImageSize SizeOf(const CPtr<Image::IImage>& image)
    {
        const Image::CImageInfo info = image->GetImageInfo();
        return {info.Width, info.Height};
    }

    CBatch* batch = nullptr;
};
