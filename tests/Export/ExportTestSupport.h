#pragma once

#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTestSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <functional>

// The numbers of a set, in ascending order.
inline QList<int32_t> Sorted(const CHashTable<int32_t>& set)
{
    QList<int32_t> numbers;
    for (int32_t p = set.GetFirstPosition(); p >= 0; p = set.GetNextPosition(p))
        numbers << set.GetKeyAt(p);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The workspace callback as an export sees it: records progress and exported items, and answers the
// failure questions from a list (Abort once the list is used up).
class CExportCallback : public CFakeWorkspaceCallback
{
public:
    void ShowProgress(int32_t done, int32_t left, bool recount) override
    {
        progress << QStringLiteral("%1/%2%3").arg(done).arg(left).arg(recount ? u"*" : u"");
    }
    void HideProgress() override { ++progressEnds; }
    int32_t AskOnError(CUnicodeString text, bool networkError) override
    {
        questions << text;
        networkErrors << networkError;
        if (onQuestion)
            onQuestion();
        return answers.isEmpty() ? AbortRetryIgnore::Abort : answers.takeFirst();
    }
    void OnItemExportStateChanged(int32_t taskId, int32_t index, bool exported) override
    {
        exportedItems << index;
        if (onItemExported)
            onItemExported(taskId, index, exported);
    }

    int progressEnds = 0;
    QStringList questions;
    // Whether each question was about a network failure.
    QList<bool> networkErrors;
    QList<int32_t> answers;
    std::function<void()> onQuestion;
    QList<int32_t> exportedItems;
    std::function<void(int32_t, int32_t, bool)> onItemExported;
};

// A workspace with the image library, a folder to export to and pages with real image files.
class ExportTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Image::RegisterImageClasses();
        workspace = std::make_unique<CWorkspace>(&exportCallback);
        workspace->Open();
        exportFolder = Path(QStringLiteral("export"));
        QDir().mkpath(exportFolder);
    }

    static CPtr<Image::IImage> MakeImage(Image::TColorType type, int width = 40, int height = 60, int resolution = 300)
    {
        return ImageTest::MakeImage(type, width, height, resolution, resolution);
    }

    // A page at the end of the parent whose page image file holds the image.
    CPage* NewImagePage(CWorkspaceItem* parent, Image::TColorType type = Image::CT_BlackWhite)
    {
        CPage* page = NewPage(parent);
        WriteImageFile(GetWorkspaceItemFilePath(page->Id, PageFileImage), MakeImage(type));
        return page;
    }

    static void WriteImageFile(const CUnicodeString& path, const CPtr<Image::IImage>& image)
    {
        FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
        const CPtr<Image::IImageFileFormat> format =
            Image::CreateImageServices()->GetExtensionsManager()->GetFileFormatByCode(Image::FF_Tiff);
        format->CreatePageWriter(path)->Write(*image, *format->CreateSaveParams());
    }

    // An attachment of the item with a stored file.
    void Attach(CWorkspaceItem* item, const CUnicodeString& name, const QByteArray& content)
    {
        const int32_t id = workspace->AllocateAttachmentID();
        item->AttachmentIDs.Change([&](auto& v) { v.SetAt(name, id); });
        WriteFile(GetAttachmentFilePath(id), content);
    }

    // Every file and folder below the folder, relative to it, sorted; folders end with "/".
    static QStringList ListTree(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QString relative = QDir(folder).relativeFilePath(it.filePath());
            entries << (it.fileInfo().isDir() ? relative + u'/' : relative);
        }
        entries.sort();
        return entries;
    }

    // The pages of an image file as the image library reads them.
    static int PageCount(const CUnicodeString& path)
    {
        return Image::CreateImageServices()->OpenImageFile(path, 0)->GetPageCount();
    }

    CExportCallback exportCallback;
    QString exportFolder;
};
