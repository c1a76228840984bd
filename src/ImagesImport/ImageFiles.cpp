/*
 * Chooses and orders the files that a scan from a folder takes, and remembers which files its
 * passes left behind. The list functions narrow one array of paths in place and can put what they
 * reject into a second array. That array goes to CPassedOverFiles::Tell, which compares each
 * file's lstat state with the state noted in earlier passes, so that an unchanged file is not
 * reported twice. Answer uses the same memory during the pass, and Tell must come after it, since
 * it consumes the images that Answer noted.
 */
#include "ImagesImport/ImageFiles.h"

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/WorkspaceCallback.h"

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
    // lstat describes a symbolic link itself rather than its target, so a link to a regular file
    // fails S_ISREG. A path that cannot be examined also gives false.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void GetReadableFileMasks(CArray<CUnicodeString>& masks)
{
    static QMutex section;
    static CArray<CUnicodeString> readableMasks;
    // Held until the return, so it covers both building the shared list and copying it out.
    QMutexLocker lock(&section);
    if (readableMasks.IsEmpty()) {
        const CPtr<Image::IExtensionsManager> formats = PageImageLibrary::ImageServices()->GetExtensionsManager();
        // Built aside and assigned only when complete: an exception on the way leaves
        // readableMasks empty, and the next call starts over instead of using half a list.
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
            // Noted before the kind of the entry is known, so an entry that matches two masks also
            // gets into passedOver only once.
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
        // The order matters: the library is asked about a path only after it proved to be a
        // regular file that this user can read.
        if (IsRegularFile(path) && IsReadable(path) && services->GetFileKind(path) != Image::FK_NotImage)
            kept.Add(path);
        else if (passedOver)
            passedOver->Add(path);
    }
    files = std::move(kept);
}

std::optional<CPassedOverFiles::CState> CPassedOverFiles::StateOf(const CUnicodeString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Device and inode reveal another file put under the same name, even one of equal size and
    // time. The time is joined into one number: 5 s and 20 ns become 5000000020.
    return CState{uint64_t(info.st_dev), uint64_t(info.st_ino), uint32_t(info.st_mode), int64_t(info.st_size),
                  int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

int32_t CPassedOverFiles::Answer(const CUnicodeString& path, const CUnicodeString& question,
                                 const std::function<int32_t()>& ask)
{
    // Taken before the question is asked, so a file changed while the operator is deciding no
    // longer matches the noted state and counts as changed later.
    const std::optional<CState> state = StateOf(path);
    // An unknown path gives a default entry, whose Ignored is false, so the operator is asked.
    const CEntry earlier = m_told.value(path);
    const bool left = state && earlier.Ignored && earlier.State == *state;
    const int32_t answer = left ? int32_t(AbortRetryIgnore::Ignore) : ask();
    // Any answer other than Abort and Retry counts as Ignore. A file that has vanished has no
    // state to compare later, so it is not noted.
    if (state && answer != AbortRetryIgnore::Abort && answer != AbortRetryIgnore::Retry) {
        // One entry per path: when several pages of a file fail, the state and question of the
        // first one let go are kept.
        const auto noted = std::find_if(m_ignored.cbegin(), m_ignored.cend(),
                                        [&](const QPair<QString, CEntry>& image) { return image.first == path; });
        if (noted == m_ignored.cend())
            m_ignored.append({path, CEntry{*state, true, question}});
    }
    return answer;
}

QStringList CPassedOverFiles::Tell(const CArray<CUnicodeString>& passedOver,
                                   const CHashTable<CUnicodeString>& filesWithPages)
{
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    // The memory for the next pass is built here while m_told still holds the old one, which all
    // three steps below consult. A path that none of them inserts is forgotten, and would be told
    // again.
    QHash<QString, CEntry> told;
    QStringList texts;
    for (const CUnicodeString& path : passedOver) {
        const std::optional<CState> state = StateOf(path);
        if (!state)
            continue;
        // Only an entry noted as no image counts here; one noted as an ignored damaged image does
        // not stop the file from being told as no image.
        if (const auto earlier = m_told.constFind(path);
            earlier != m_told.cend() && !earlier->Ignored && earlier->State == *state) {
            told.insert(path, *earlier);
            continue;
        }
        CUnicodeString why;
        if (!S_ISREG(state->Mode)) {
            why = Messages::Format(u"ERR_PY_NOT_IMAGE_FILE"_s, {path});
        } else {
            // The library's own account of the file (reading a pipe put in its place meanwhile never waits).
            try {
                // Opened only for the exception it may throw, whose message becomes the reason
                // given to the operator.
                services->OpenImageFile(path, 0);
                // It has become an image since: the next pass takes it.
                continue;
            } catch (const CException& e) {
                why = e.GetMessage();
            }
        }
        told.insert(path, CEntry{*state, false, {}});
        texts << Messages::Format(u"MSG_PY_FOLDER_FILE_LEFT"_s, {why});
    }
    // A damaged image is noted as it was when it failed: one changed since is put to the operator again.
    for (const auto& [path, image] : std::as_const(m_ignored)) {
        if (!StateOf(path))
            continue;
        const auto earlier = m_told.constFind(path);
        const bool toldBefore = earlier != m_told.cend() && earlier->Ignored && earlier->State == image.State;
        // Stored with the state from the time of the failure, not the present one, so that Answer
        // finds a difference if the file has changed since.
        told.insert(path, image);
        if (!toldBefore && !filesWithPages.Has(path))
            texts << Messages::Format(u"MSG_PY_FOLDER_FILE_LEFT"_s, {image.Question});
    }
    m_ignored.clear();
    // An answer that this pass did not come to holds while its file is unchanged.
    for (auto earlier = m_told.cbegin(); earlier != m_told.cend(); ++earlier) {
        // Only answers to damaged images carry over like this; an entry for a file that is no
        // image lasts only while each pass passes it over again. A vanished file has no state,
        // which never equals the stored one, so its answer is dropped.
        if (earlier->Ignored && !told.contains(earlier.key()) && StateOf(earlier.key()) == earlier->State)
            told.insert(earlier.key(), *earlier);
    }
    m_told = std::move(told);
    return texts;
}

void RemoveFilesStillBeingWritten(CArray<CUnicodeString>& files, const QDateTime& now)
{
    const QDateTime settled = now.addMSecs(-kHotFolderSettleMilliseconds);
    // Goes backwards because DeleteAt shifts only the entries behind i, which have been checked
    // already. With now at 10.0 s the limit is 8.0 s: a file modified at 8.5 s is removed, one
    // modified at exactly 8.0 s stays.
    for (int32_t i = files.GetSize() - 1; i >= 0; --i) {
        if (QFileInfo(files[i]).fileTime(QFileDevice::FileModificationTime) > settled)
            files.DeleteAt(i);
    }
}

void SortImageFiles(CArray<CUnicodeString>& files)
{
    // Only the file names are compared, not their folders; the stable sort leaves paths with
    // equally ranked names in the order they came in.
    std::stable_sort(files.begin(), files.end(), [](const CUnicodeString& first, const CUnicodeString& second) {
        return CompareFileNamesLogical(FileSystem::GetFileName(first), FileSystem::GetFileName(second));
    });
}
