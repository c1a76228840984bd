#include "ImagesImport/ImageFiles.h"

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/HashTable.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PageImageLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

void ListImageFiles(CArray<CUnicodeString>& files, const CUnicodeString& folder, const CArray<CUnicodeString>& masks)
{
    files.SetSize(0);
    if (masks.IsEmpty() || !FileSystem::IsFolder(folder))
        return;
    CHashTable<CUnicodeString> listed;
    for (const CUnicodeString& mask : masks) {
        for (const QString& name : FileSystem::ListFiles(folder, mask)) {
            if (listed.Has(name))
                continue;
            const CUnicodeString path = FileSystem::MergePath(folder, name);
            if (!IsRegularFile(path))
                continue;
            files.Add(path);
            listed.Add(name);
        }
    }
}

void RemoveUnreadableFiles(CArray<CUnicodeString>& files)
{
    if (files.IsEmpty())
        return;
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    for (int32_t i = files.GetSize() - 1; i >= 0; --i) {
        const CUnicodeString& path = files[i];
        if (!IsRegularFile(path) || !IsReadable(path) || services->GetFileKind(path) == Image::FK_NotImage)
            files.DeleteAt(i);
    }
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
