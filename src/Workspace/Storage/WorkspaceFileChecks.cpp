#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Storage/LeftoverFiles.h"
#include "Workspace/Storage/StartupFileCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

using namespace Qt::StringLiterals;

namespace
{
// The folder of the files kept at a start is named by the time of the start, in this form.
const QString kKeptFolderTimeFormat = u"yyyy-MM-dd hh.mm.ss"_s;

// Keeps the identifier of a file that stays where it is from being handed out again.
void ReserveIdentifierOfFile(CIdentifierSpace& space, const CUnicodeString& name)
{
    const std::optional<int32_t> id = CStartupFileCheck::IdentifierOfFile(name);
    if (id && *id >= 0 && *id <= CIdentifierSpace::MaxId && !space.IsUsed(*id))
        space.AddReference(*id);
}

// Where the files that nothing names are kept instead of being deleted: a folder of this run below the
// application-data folder, made at the first file, with the files' own folders inside it.
class CKeptFiles
{
public:
    // Moves the file there; false when it could not be moved (it then stays where it is).
    bool Keep(const CUnicodeString& folder, const CUnicodeString& name)
    {
        try {
            if (m_folder.isEmpty()) {
                const CUnicodeString base =
                    FileSystem::MergePath(FileSystem::MergePath(GetApplicationDataPath(), KeptFilesFolderName),
                                          QDateTime::currentDateTime().toString(kKeptFolderTimeFormat));
                m_folder = base;
                for (int32_t n = 1; FileSystem::Exists(m_folder); ++n)
                    m_folder = base + u'-' + QString::number(n);
            }
            CUnicodeString relative = QDir(GetApplicationDataPath()).relativeFilePath(folder);
            if (relative.startsWith(u".."_s))
                relative = FileSystem::GetFileName(folder);
            const CUnicodeString target = FileSystem::MergePath(FileSystem::MergePath(m_folder, relative), name);
            FileSystem::CreateFolder(FileSystem::GetDrivePath(target));
            MoveFileSafe(target, FileSystem::MergePath(folder, name));
            ++m_count;
            return true;
        } catch (const CException&) {
            return false;
        }
    }

    int32_t GetCount() const { return m_count; }
    const CUnicodeString& GetFolder() const { return m_folder; }

private:
    CUnicodeString m_folder;
    int32_t m_count = 0;
};
} // namespace

std::array<CIdentifierSpace*, CWorkspace::FileSpaceCount> CWorkspace::FileSpaces()
{
    return {&m_pageIDs, &m_rawImageIDs, &m_scanProfileIDs, &m_toolbarBitmapIDs, &m_attachmentIDs};
}

void CWorkspace::StartFileChecks(std::vector<CStartupFileCheck::CPageFiles> pages)
{
    CStartupFileCheck::CInput input;
    for (const CIdentifierSpace* space : FileSpaces())
        input.Spaces.push_back(*space);
    for (unsigned kind = PageFileImage; kind <= PageFileServerThumbnail; ++kind) {
        const auto fileKind = TPageFileKind(kind);
        if (fileKind == PageFileProcessed)
            input.ProcessedFolder = int32_t(input.Folders.size());
        else if (fileKind == PageFileRaw)
            input.RawFolder = int32_t(input.Folders.size());
        else if (fileKind == PageFileImage)
            input.ImageFolder = int32_t(input.Folders.size());
        input.Folders.push_back({FileSystem::MergePath(GetApplicationDataPath(), GetWorkspaceItemSubfolder(fileKind)),
                                 GetWorkspaceItemFileExtension(fileKind),
                                 fileKind == PageFileRaw ? RawImageSpace : PageSpace, fileKind == PageFileImage});
    }
    const CUnicodeString profiles = GetScanProfilesFolder({});
    for (const char16_t* extension : {u"prf", u"prv", u"ntp"})
        input.Folders.push_back({profiles, QString::fromUtf16(extension), ScanProfileSpace, false});
    input.Folders.push_back({profiles, u"tlb"_s, ToolbarBitmapSpace, false});
    input.Folders.push_back({FileSystem::GetDrivePath(GetAttachmentFilePath(0)), u"att"_s, AttachmentSpace, false});
    input.DataFolder = GetApplicationDataPath();
    input.DamagedWorkspaceMask = WorkspaceFileName + u".damaged*"_s;
    input.DamagedBatchTypes = GetBatchTypesPath() + u".damaged"_s;

    input.Pages = std::move(pages);

    // Items made while the check runs keep their files: what it found is weighed against the identifiers
    // handed out from its start on as well.
    for (CIdentifierSpace* space : FileSpaces())
        space->StartNoting();
    // A file that could not be read may name any file: then all files stay, and their identifiers are kept
    // from being handed out again.
    const bool mayKeepAside = !m_workspaceFileUnreadable && !BatchTypes.HasLoadFailed();
    m_fileCheck = std::make_unique<CStartupFileCheck>(
        std::move(input),
        [this, mayKeepAside](const CStartupFileCheck::CInput& checked, const CStartupFileCheck::CResult& result) {
            const std::array<CIdentifierSpace*, FileSpaceCount> spaces = FileSpaces();
            const auto weighed = qScopeGuard([&spaces] {
                for (CIdentifierSpace* space : spaces)
                    space->EndNoting();
            });
            ReportPagesWithoutImages(result.MissingPages);
            if (mayKeepAside && !result.DamagedFilesFound) {
                KeepUnusedFilesAside(checked, result, spaces.data());
            } else {
                for (const CStartupFileCheck::CFile& file : result.Unused) {
                    const int32_t space = checked.Folders[size_t(file.Folder)].Space;
                    if (!IsFileOfDroppedBatch(space, file.Name))
                        ReserveIdentifierOfFile(*spaces[size_t(space)], file.Name);
                }
            }
        });
}

void CWorkspace::DropFileChecks()
{
    m_fileCheck.reset();
    for (CIdentifierSpace* space : FileSpaces())
        space->EndNoting();
}

void CWorkspace::FinishFileChecks()
{
    if (m_fileCheck)
        m_fileCheck->Finish();
}

bool CWorkspace::AreFileChecksPending() const
{
    return m_fileCheck && m_fileCheck->IsPending();
}

void CWorkspace::ReportPagesWithoutImages(const std::vector<CStartupFileCheck::CPageFiles>& pages)
{
    if (pages.empty())
        return;
    // The pages are taken as they are now, wherever they went since.
    QSet<int32_t> found;
    for (const CStartupFileCheck::CPageFiles& page : pages)
        found.insert(page.PageItemId);
    CWorkspaceItemArray marked;
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        CBatch* batch = CheckedCast<CBatch>(child);
        CArray<CPage*> candidates;
        for (CPage* page = batch->GetFirstPage(); page; page = batch->GetNextPage(page)) {
            if (found.contains(page->GetId()))
                candidates.Add(page);
        }
        for (CPage* page : batch->MarkPagesWithoutImages(candidates))
            marked.Add(page);
    }
    NotifyItemsRedraw(marked);
}

void CWorkspace::KeepUnusedFilesAside(const CStartupFileCheck::CInput& checked,
                                      const CStartupFileCheck::CResult& result, CIdentifierSpace* const* spaces)
{
    // A file that nothing names may be the file of an item whose identifier was damaged in the workspace
    // file: nothing is deleted at start. The files are kept aside, where the operator can get them back;
    // a preview goes with its page's files, so that it is not shown for another page. Each file is judged
    // again against the identifiers in use now; a file named by an identifier handed out since the check
    // began is an item's made meanwhile, and stays.
    CKeptFiles kept;
    const auto keep = [&](const CStartupFileCheck::CFile& file) {
        const CStartupFileCheck::CFolder& folder = checked.Folders[size_t(file.Folder)];
        if (!kept.Keep(folder.Path, file.Name))
            ReserveIdentifierOfFile(*spaces[folder.Space], file.Name);
    };
    for (const CStartupFileCheck::CFile& file : result.Superseded) {
        // The processed image supersedes the plain page image.
        const std::optional<int32_t> id = CStartupFileCheck::IdentifierOfFile(file.Name);
        if (id && m_pageIDs.IsUsed(*id) && !m_pageIDs.WasHandedOut(*id) &&
            FileSystem::Exists(GetWorkspaceItemFilePath(*id, PageFileProcessed)))
            keep(file);
    }
    for (const CStartupFileCheck::CFile& file : result.Unused) {
        const int32_t spaceIndex = checked.Folders[size_t(file.Folder)].Space;
        CIdentifierSpace& space = *spaces[spaceIndex];
        const std::optional<int32_t> id = CStartupFileCheck::IdentifierOfFile(file.Name);
        if ((id && space.IsUsed(*id)) || IsFileOfDroppedBatch(spaceIndex, file.Name))
            continue;
        if (id && space.WasHandedOut(*id))
            ReserveIdentifierOfFile(space, file.Name);
        else
            keep(file);
    }
    if (kept.GetCount() > 0)
        WarnAndLog(
            Messages::Format(u"MSG_PY_UNUSED_FILES_KEPT"_s, {QString::number(kept.GetCount()), kept.GetFolder()}));
}

void CWorkspace::NoteDroppedBatch(const CBatch& batch)
{
    // The file that forgets the batch must be written before its files go.
    Modified = true;
    m_droppedFilesPending = true;
    for (const CWorkspaceItem* item = &batch; item; item = batch.GetNextItem(const_cast<CWorkspaceItem*>(item))) {
        const CMap<CUnicodeString, int32_t>& attachments = item->AttachmentIDs;
        for (int32_t p = attachments.GetFirstPosition(); p >= 0; p = attachments.GetNextPosition(p))
            m_droppedFileIDs[AttachmentSpace].insert(attachments.GetValueAt(p));
        if (item->GetType() != ItemType::Page)
            continue;
        const CPage* page = static_cast<const CPage*>(item);
        m_droppedFileIDs[PageSpace].insert(page->Id);
        if (page->RawId != -1)
            m_droppedFileIDs[RawImageSpace].insert(page->RawId);
    }
}

bool CWorkspace::IsFileOfDroppedBatch(int32_t space, const CUnicodeString& name)
{
    const std::optional<int32_t> id = CStartupFileCheck::IdentifierOfFile(name);
    return id && m_droppedFileIDs[size_t(space)].contains(*id) && !FileSpaces()[size_t(space)]->IsUsed(*id);
}

void CWorkspace::RemoveFilesOfDroppedBatches()
{
    // Files that a damaged workspace file may name stay.
    if (!m_droppedFilesPending || m_workspaceFileUnreadable)
        return;
    m_droppedFilesPending = false;
    for (const int32_t id : m_droppedFileIDs[PageSpace]) {
        if (!m_pageIDs.IsUsed(id))
            FreePageID(id);
    }
    for (const int32_t id : m_droppedFileIDs[RawImageSpace]) {
        if (!m_rawImageIDs.IsUsed(id))
            ReleaseRawImage(id);
    }
    for (const int32_t id : m_droppedFileIDs[AttachmentSpace]) {
        if (!m_attachmentIDs.IsUsed(id))
            FreeAttachmentID(id);
    }
}

void CWorkspace::RemoveOldKeptFiles(int32_t days)
{
    // A start names its folder by the time it made it; a folder of another name is judged by its own time.
    const QDir kept(FileSystem::MergePath(GetApplicationDataPath(), KeptFilesFolderName));
    const QDateTime limit = QDateTime::currentDateTime().addDays(-days);
    for (const QFileInfo& folder : kept.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDateTime made =
            QDateTime::fromString(folder.fileName().left(kKeptFolderTimeFormat.size()), kKeptFolderTimeFormat);
        if (!made.isValid())
            made = folder.lastModified();
        if (made >= limit)
            continue;
        const bool removed = QDir(folder.absoluteFilePath()).removeRecursively();
        if (removed)
            WriteLogRecord(Messages::Format(u"MSG_PY_LOG_KEPT_FILES_REMOVED"_s,
                                            {QString::number(days), folder.absoluteFilePath()}),
                           {}, true, false);
    }
}

void CWorkspace::RemoveLeftoverFiles()
{
    if (const int32_t removed = LeftoverFiles::RemoveAll())
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_LEFTOVER_FILES_REMOVED"_s,
                                        {QString::number(removed), GetApplicationDataPath()}),
                       {}, true, false);
}
