#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Storage/StartupFileCheck.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

using namespace Qt::StringLiterals;

namespace
{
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
                                          QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh.mm.ss"_s));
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

void CWorkspace::StartFileChecks(std::vector<CStartupFileCheck::CPageFiles> pages)
{
    // The spaces in the order the folders name them.
    CIdentifierSpace* const spaces[] = {&m_pageIDs, &m_rawImageIDs, &m_scanProfileIDs, &m_toolbarBitmapIDs,
                                        &m_attachmentIDs};
    CStartupFileCheck::CInput input;
    for (const CIdentifierSpace* space : spaces)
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
                                 GetWorkspaceItemFileExtension(fileKind), fileKind == PageFileRaw ? 1 : 0,
                                 fileKind == PageFileImage});
    }
    const CUnicodeString profiles = GetScanProfilesFolder({});
    for (const char16_t* extension : {u"prf", u"prv", u"ntp"})
        input.Folders.push_back({profiles, QString::fromUtf16(extension), 2, false});
    input.Folders.push_back({profiles, u"tlb"_s, 3, false});
    input.Folders.push_back({FileSystem::GetDrivePath(GetAttachmentFilePath(0)), u"att"_s, 4, false});
    input.DataFolder = GetApplicationDataPath();
    input.DamagedWorkspaceMask = WorkspaceFileName + u".damaged*"_s;
    input.DamagedBatchTypes = GetBatchTypesPath() + u".damaged"_s;

    input.Pages = std::move(pages);

    // A file that could not be read may name any file: then all files stay, and their identifiers are kept
    // from being handed out again.
    const bool mayKeepAside = !m_workspaceFileUnreadable && !BatchTypes.HasLoadFailed();
    m_fileCheck = std::make_unique<CStartupFileCheck>(
        std::move(input),
        [this, mayKeepAside](const CStartupFileCheck::CInput& checked, const CStartupFileCheck::CResult& result) {
            CIdentifierSpace* const spaces[] = {&m_pageIDs, &m_rawImageIDs, &m_scanProfileIDs, &m_toolbarBitmapIDs,
                                                &m_attachmentIDs};
            ReportPagesWithoutImages(result.MissingPages);
            if (mayKeepAside && !result.DamagedFilesFound) {
                KeepUnusedFilesAside(checked, result, spaces);
            } else {
                for (const CStartupFileCheck::CFile& file : result.Unused)
                    ReserveIdentifierOfFile(*spaces[checked.Folders[size_t(file.Folder)].Space], file.Name);
            }
        });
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
    // again against the identifiers in use now.
    CKeptFiles kept;
    const auto keep = [&](const CStartupFileCheck::CFile& file) {
        const CStartupFileCheck::CFolder& folder = checked.Folders[size_t(file.Folder)];
        if (!kept.Keep(folder.Path, file.Name))
            ReserveIdentifierOfFile(*spaces[folder.Space], file.Name);
    };
    for (const CStartupFileCheck::CFile& file : result.Superseded) {
        // The processed image supersedes the plain page image.
        const std::optional<int32_t> id = CStartupFileCheck::IdentifierOfFile(file.Name);
        if (id && m_pageIDs.IsUsed(*id) && FileSystem::Exists(GetWorkspaceItemFilePath(*id, PageFileProcessed)))
            keep(file);
    }
    for (const CStartupFileCheck::CFile& file : result.Unused) {
        const CIdentifierSpace& space = *spaces[checked.Folders[size_t(file.Folder)].Space];
        const std::optional<int32_t> id = CStartupFileCheck::IdentifierOfFile(file.Name);
        if (space.IsEmpty() || !id || !space.IsUsed(*id))
            keep(file);
    }
    if (kept.GetCount() > 0)
        WarnAndLog(
            Messages::Format(u"MSG_PY_UNUSED_FILES_KEPT"_s, {QString::number(kept.GetCount()), kept.GetFolder()}));
}
