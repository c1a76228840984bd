#include "ImagesImport/ImageFiles.h"

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PageImageLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
bool IsReadable(const CUnicodeString& path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}
} // namespace

bool IsRegularFile(const CUnicodeString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void GetReadableFileMasks(CArray<CUnicodeString>& masks)
{
    static QMutex section;
    static CArray<CUnicodeString> readableMasks;
    QMutexLocker lock(&section);
    if (readableMasks.IsEmpty()) {
        const CPtr<Image::IExtensionsManager> formats = PageImageLibrary::ImageServices()->GetExtensionsManager();
        CArray<CUnicodeString> built;
        for (int32_t i = 0; i < formats->GetFileFormatCount(); ++i) {
            const CPtr<Image::IImageFileFormat> format = formats->GetFileFormat(i);
            if (!format->CanRead())
                continue;
            const QStringList extensions = format->GetExtensions();
            PY_ASSERT(!extensions.isEmpty());
            for (const QString& extension : extensions)
                built.Add(u"*."_s + extension);
        }
        readableMasks = built;
    }
    masks = readableMasks;
}

void ListImageFiles(CArray<CUnicodeString>& files, const CUnicodeString& folder, const CArray<CUnicodeString>& masks,
                    CArray<CUnicodeString>* passedOver)
{
    files.SetSize(0);
    if (masks.IsEmpty() || !FileSystem::IsFolder(folder))
        return;
    CHashTable<CUnicodeString> listed;
    for (const CUnicodeString& mask : masks) {
        for (const QString& name : FileSystem::ListEntries(folder, mask)) {
            if (listed.Has(name))
                continue;
            listed.Add(name);
            const CUnicodeString path = FileSystem::MergePath(folder, name);
            if (IsRegularFile(path))
                files.Add(path);
            else if (passedOver)
                passedOver->Add(path);
        }
    }
}

void RemoveUnreadableFiles(CArray<CUnicodeString>& files, CArray<CUnicodeString>* passedOver)
{
    if (files.IsEmpty())
        return;
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    CArray<CUnicodeString> kept;
    for (const CUnicodeString& path : std::as_const(files)) {
        if (IsRegularFile(path) && IsReadable(path) && services->GetFileKind(path) != Image::FK_NotImage)
            kept.Add(path);
        else if (passedOver)
            passedOver->Add(path);
    }
    files = std::move(kept);
}

QStringList CPassedOverFiles::Tell(const CArray<CUnicodeString>& passedOver)
{
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    QHash<QString, CState> told;
    QStringList texts;
    for (const CUnicodeString& path : passedOver) {
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        const CState state{uint64_t(info.st_dev), uint64_t(info.st_ino), uint32_t(info.st_mode), int64_t(info.st_size),
                           int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        if (m_told.value(path) == state) {
            told.insert(path, state);
            continue;
        }
        CUnicodeString why;
        if (!S_ISREG(info.st_mode)) {
            why = Messages::Format(u"ERR_PY_NOT_IMAGE_FILE"_s, {path});
        } else {
            // The library's own account of the file (reading a pipe put in its place meanwhile never waits).
            try {
                services->OpenImageFile(path, 0);
                // It has become an image since: the next pass takes it.
                continue;
            } catch (const CException& e) {
                why = e.GetMessage();
            }
        }
        told.insert(path, state);
        texts << Messages::Format(u"MSG_PY_FOLDER_FILE_LEFT"_s, {why});
    }
    m_told = std::move(told);
    return texts;
}

void RemoveFilesStillBeingWritten(CArray<CUnicodeString>& files, const QDateTime& now)
{
    const QDateTime settled = now.addMSecs(-kHotFolderSettleMilliseconds);
    for (int32_t i = files.GetSize() - 1; i >= 0; --i) {
        if (QFileInfo(files[i]).fileTime(QFileDevice::FileModificationTime) > settled)
            files.DeleteAt(i);
    }
}

void SortImageFiles(CArray<CUnicodeString>& files)
{
    std::stable_sort(files.begin(), files.end(), [](const CUnicodeString& first, const CUnicodeString& second) {
        return CompareFileNamesLogical(FileSystem::GetFileName(first), FileSystem::GetFileName(second));
    });
}
