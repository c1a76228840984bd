/*
 * Exports a batch into a local folder, writing each image file straight to its final place. Begin
 * creates or reopens the batch folder and puts a marker with the task's number in it, Prepare
 * makes the image writer and item names, and BeginItem, ExportPage and EndItem then handle one
 * item after another. Finish adds the description and the attachments and takes the marker away,
 * so a folder that still has one belongs to an unfinished export. RemovePartialExportFolders finds
 * such folders by that number. m_currentPath names the file or document folder in progress, which
 * AbandonItem relies on.
 */
#include "Export/FolderDestinationSender.h"

#include "Export/BatchDescription.h"
#include "Export/ExportNames.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

using namespace Qt::StringLiterals;

namespace
{
// Creates one folder below an existing one; anything in the way, also a file of that name, fails.
void CreateFolder(const CUnicodeString& path)
{
    // mkdir fails with EEXIST when another process took the name after it was found free, so two
    // exports cannot end up sharing one new folder. The mode is narrowed by the process's umask.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        FileSystem::ThrowSystemError(errno, path);
}

// The export folder must be there before anything is made in it; otherwise the failure names it and why.
void CheckExportFolder(const CUnicodeString& folder)
{
    if (folder.trimmed().isEmpty())
        GenerateCheck(u"ERR_PY_EXPORT_FOLDER_NOT_SET"_s);
    struct stat info = {};
    int error = 0;
    // stat follows links, so a link to a folder is accepted as the export folder. A plain file in
    // its place is reported with the system's text for ENOTDIR.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    if (error != 0)
        GenerateCheck(u"ERR_PY_EXPORT_FOLDER_UNUSABLE"_s, folder,
                      QString::fromStdString(std::generic_category().message(error)));
}

// Whether the path lies strictly inside the folder, judged on the cleaned texts.
bool IsInsideFolder(const CUnicodeString& path, const CUnicodeString& folder)
{
    const CUnicodeString cleanFolder = QDir::cleanPath(folder);
    // The added slash keeps neighbours apart: "/out/Batch1/a.tif" is not inside "/out/Batch", and
    // the folder is not inside itself. Cleaning comes first, so "/out/Batch/../x" is judged as
    // "/out/x".
    return !cleanFolder.isEmpty() && QDir::cleanPath(path).startsWith(cleanFolder + u'/');
}
} // namespace

CFolderDestinationSender::CFolderDestinationSender(CBatch* batch, const CFolderExportOptions* options, int32_t taskId)
    : m_batch(batch), m_options(options), m_taskId(taskId), m_currentKind(ItemType::Batch)
{
    PY_ASSERT(batch && options);
    m_extension = GetImageFormatExtension(options->ImageSavingOptions.Format);
}

CFolderDestinationSender::~CFolderDestinationSender() = default;

// An empty resultPath starts a new export and receives its folder. A filled one is continued only
// if that folder still exists and lies inside the configured export folder. itemToRemove stays
// filled only when a leftover inside the batch folder could not be removed.
void CFolderDestinationSender::Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove)
{
    const CUnicodeString parent = m_options->Path;
    CheckExportFolder(parent);
    if (resultPath.isEmpty()) {
        const CUnicodeString name = m_batch->GetName();
        CheckExportName(name);
        // A batch description of the name is another export's too, even when its folder is gone.
        const CUnicodeString candidate =
            FileSystem::MergePath(parent, ChooseBatchExportName(name, [&parent](const CUnicodeString& candidateName) {
                                      const CUnicodeString path = FileSystem::MergePath(parent, candidateName);
                                      // exists() follows links and is false for a dangling one, so
                                      // isSymLink is asked as well; a broken "Batch.xml" link also
                                      // makes the name taken.
                                      return FileSystem::IsFolder(path) || QFileInfo(path + u".xml"_s).exists() ||
                                             QFileInfo(path + u".xml"_s).isSymLink();
                                  }));
        CreateFolder(candidate);
        m_batchFolder = QDir::cleanPath(candidate);
        // Handed out before the marker is written, so the caller knows the folder even if
        // MarkPartial raises.
        resultPath = m_batchFolder;
        MarkPartial();
        return;
    }

    if (!FileSystem::IsFolder(resultPath))
        GenerateCheck(u"ERR_PY_LOST_PREV_EXPORT_DESTINATION"_s);
    if (!IsInsideFolder(resultPath, parent))
        GenerateCheck(u"ERR_PY_EXPORT_PATH_OUTSIDE_FOLDER"_s, resultPath, parent);
    m_batchFolder = QDir::cleanPath(resultPath);
    // Rewritten on every attempt, so the marker carries the number of the task now working in the
    // folder.
    MarkPartial();
    // Only what lies inside this export's own folder is removed; anything else is no leftover of it.
    if (!itemToRemove.isEmpty() && (!IsInsideFolder(itemToRemove, m_batchFolder) || RemoveLeftover(itemToRemove)))
        itemToRemove.clear();
}

void CFolderDestinationSender::Prepare()
{
    // Needed before BeginItem; Finish and Reset drop both objects again.
    m_saver = std::make_unique<CImageSaver>(&m_options->ImageSavingOptions);
    m_names.emplace(*m_batch, m_options->ImageSavingOptions);
}

bool CFolderDestinationSender::IsCurrentItemFolder() const
{
    return m_currentKind == ItemType::Document &&
           m_options->ImageSavingOptions.DocumentSavingType == DocumentSaving::AsFolder;
}

CUnicodeString CFolderDestinationSender::MakeItemPath(const CUnicodeString& folder, const CUnicodeString& name,
                                                      const CUnicodeString& extension) const
{
    // The check stands here so that every item and page name passes it before it becomes part of a
    // path.
    CheckExportName(name);
    return FileSystem::MergePath(folder, name, extension);
}

void CFolderDestinationSender::BeginItem(CWorkspaceItem* item)
{
    PY_ASSERT(m_saver && item);
    m_currentKind = item->GetType();
    PY_ASSERT(m_currentKind == ItemType::Document || m_currentKind == ItemType::Page);
    if (IsCurrentItemFolder()) {
        m_currentPath = MakeItemPath(m_batchFolder, m_names->GetName(item), {});
        // A folder left by an earlier attempt at this document is used again.
        if (!FileSystem::IsFolder(m_currentPath))
            CreateFolder(m_currentPath);
        return;
    }
    // Stored before the file is begun, so AbandonItem can remove whatever a failing BeginFile
    // leaves.
    m_currentPath = MakeItemPath(m_batchFolder, m_names->GetName(item), m_extension);
    m_saver->BeginFile(m_currentPath);
}

// Returns true when the page has become a complete file of its own. False means it was only added
// to the item's file, which is not complete until EndItem.
bool CFolderDestinationSender::ExportPage(CPage* page)
{
    PY_ASSERT(m_saver && page);
    if (!IsCurrentItemFolder()) {
        SaveWorkspacePage(*m_saver, page);
        return false;
    }
    // For a document saved as a folder, m_currentPath is that folder.
    const CUnicodeString file = MakeItemPath(m_currentPath, page->GetName(), m_extension);
    try {
        m_saver->BeginFile(file);
        SaveWorkspacePage(*m_saver, page);
        m_saver->EndFile();
    } catch (const CException&) {
        // The page's own file is not left behind half written.
        m_saver->Reset();
        RemoveLeftover(file);
        throw;
    }
    return true;
}

bool CFolderDestinationSender::EndItem()
{
    PY_ASSERT(m_saver);
    // If EndFile raises, the path and the kind are still set, and AbandonItem can find the
    // unfinished file.
    if (!IsCurrentItemFolder())
        m_saver->EndFile();
    m_currentPath.clear();
    m_currentKind = ItemType::Batch;
    // Nothing is left in transit here: the file is already in its final place, so the item is
    // complete at once.
    return true;
}

void CFolderDestinationSender::Finish()
{
    // The description lies beside the folder: "/out/Batch1" gives "/out/Batch1.xml". This relies
    // on m_batchFolder having been cleaned in Begin, so that it has no slash at its end.
    WriteBatchDescription(m_batchFolder + u".xml"_s, FileSystem::GetFileName(m_batchFolder), *m_batch,
                          m_options->BatchTypeName, m_options->RegistrationValues, m_options->ImageSavingOptions);
    CopyAttachments();
    // Removed only after the description and the attachments are in place; a failure in either
    // leaves the folder marked as partial.
    if (FileSystem::Exists(PartialMarkerPath()))
        FileSystem::RemoveFile(PartialMarkerPath());
    m_saver.reset();
    m_names.reset();
}

CUnicodeString CFolderDestinationSender::PartialMarkerPath() const
{
    return FileSystem::MergePath(m_batchFolder, PartialExportMarkerName);
}

void CFolderDestinationSender::MarkPartial() const
{
    // Task 17 writes "17" and a line break. RemovePartialExportFolders trims and compares this
    // text, so the two must change together.
    FileSystem::WriteFileSafely(PartialMarkerPath(), QByteArray::number(m_taskId) + '\n');
}

// Deletes the folders directly below exportFolder whose marker holds this task's number. Folders
// without a marker, or with another task's, are left alone.
void RemovePartialExportFolders(const CUnicodeString& exportFolder, int32_t taskId)
{
    // Entries are judged without following links: a link named like a batch folder is not one.
    const QFileInfoList entries =
        QDir(exportFolder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QFileInfo marker(FileSystem::MergePath(entry.filePath(), PartialExportMarkerName));
        // isFile follows links, so a link to a file has to be ruled out separately.
        if (!marker.isFile() || marker.isSymLink())
            continue;
        QFile file(marker.filePath());
        // The whole trimmed text has to match, so task 17 does not claim a folder marked "170". A
        // marker that cannot be opened leaves its folder standing.
        if (!file.open(QIODevice::ReadOnly) || file.read(32).trimmed() != QByteArray::number(taskId))
            continue;
        file.close();
        // Removes the tree; links inside it are removed themselves, their targets are left alone.
        QDir(entry.filePath()).removeRecursively();
    }
}

void CFolderDestinationSender::CopyAttachments() const
{
    // Begins with the batch itself, so its own attachments are copied along with those of its
    // items.
    for (CWorkspaceItem* item = m_batch; item; item = m_batch->GetNextItem(item)) {
        const CMap<CUnicodeString, int32_t>& attachments = item->AttachmentIDs;
        for (int32_t p = attachments.GetFirstPosition(); p >= 0; p = attachments.GetNextPosition(p)) {
            const CUnicodeString source = GetAttachmentFilePath(attachments.GetValueAt(p));
            CopyFileKeepWritable(FileSystem::MergePath(m_batchFolder, FileSystem::GetFileName(source)), source);
        }
    }
}

CUnicodeString CFolderDestinationSender::AbandonItem()
{
    // The saver gives up its file before that file is removed below.
    if (m_saver)
        m_saver->Reset();
    // A document folder is kept with the pages already in it, as BeginItem can use it again;
    // nothing is reported for removal.
    if (IsCurrentItemFolder() || m_currentPath.isEmpty()) {
        m_currentPath.clear();
        return {};
    }
    if (RemoveLeftover(m_currentPath))
        m_currentPath.clear();
    // Empty once the file is gone, otherwise the full path, which a later Begin can take as
    // itemToRemove.
    return m_currentPath;
}

bool CFolderDestinationSender::RemoveLeftover(const CUnicodeString& path) const
{
    // Removal can take a whole tree, so callers must have made sure that the path lies inside the
    // batch folder.
    PY_ASSERT(IsInsideFolder(path, m_batchFolder));
    const QFileInfo info(path);
    // A link to a folder is removed as a link; following it would empty a folder that may lie
    // elsewhere.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        RemoveFileIgnoreErrors(path);
    // Success is judged by looking again, not by what the removal reported, so a path that was
    // never there counts as removed. The link test catches a dangling link, which exists() does
    // not see.
    return !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
}

void CFolderDestinationSender::Reset()
{
    // Only the state in memory is forgotten. The batch folder and its marker stay on disk, where
    // RemovePartialExportFolders can still find them.
    m_batchFolder.clear();
    m_currentPath.clear();
    m_currentKind = ItemType::Batch;
    m_saver.reset();
    m_names.reset();
}
