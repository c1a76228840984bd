/*
 * Moves whole sets of batch types between the workspace, local files and a server, and makes or
 * copies single types. An import loads a set into a separate list, going through a temporary file
 * when it comes from a server, and then swaps it into the workspace; an export records the
 * publication, writes the file and uploads it together with its profile files. On the server those
 * companions are named after the set's file, an underscore and their own name, a form that upload
 * and download have to share. A small pointer file names the set that ResetBatchTypes fetches.
 * Import, export and reset end by saving both the batch types and the workspace.
 */
#include "Workspace/BatchTypes/BatchTypesExchange.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerCustomFiles.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// A free name comes back unchanged. If "Mail" and "Mail 1" are taken, "Mail" gives "Mail 2"; an
// empty name uses the numbered standard text, also counting from 1.
CUnicodeString MakeUniqueBatchTypeName(const CBatchTypes& list, const CUnicodeString& name)
{
    if (!name.isEmpty() && !list.NameExists(name))
        return name;
    for (int32_t n = 1;; ++n) {
        const CUnicodeString candidate = name.isEmpty()
                                             ? Messages::Format(u"MSG_PY_BATCH_TYPE_NAME"_s, {QString::number(n)})
                                             : name + u' ' + QString::number(n);
        if (!list.NameExists(candidate))
            return candidate;
    }
}

namespace
{
// A companion's own name must stay a plain name inside the profiles folder.
bool IsPlainFileName(const CUnicodeString& name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}
} // namespace

void DownloadBatchTypesFile(const CUnicodeString& url, const CUnicodeString& localPath)
{
    const CUnicodeString root = GetServerRootFromUrl(url);
    CUnicodeString name = url.mid(root.size());
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    CArray<CUnicodeString> names;
    GetServerCustomFileNames(root, names, name);
    // The names are requested by the set's name and include longer ones that begin with it. The
    // set itself has to come first with exactly that name; a list holding just companions counts
    // as absent.
    if (names.IsEmpty() || names[0] != name)
        GenerateCheck(u"ERR_PY_SERVER_FILE_ABSENT"_s, root, name);
    DownloadServerCustomFile(root, names[0], localPath);
    if (names.GetSize() == 1)
        return;
    const CUnicodeString folder = GetScanProfilesFolder(localPath);
    FileSystem::CreateFolder(folder);
    for (int32_t i = 1; i < names.GetSize(); ++i) {
        const CUnicodeString& companion = names[i];
        PY_ASSERT(companion.size() > name.size() && companion.startsWith(name));
        // Another file may merely begin with the same text. For "A.xml", "A.xml_7.dat" is a
        // companion and is stored as "7.dat", while "A.xml2" is passed over. The assertion above
        // makes sure that there is a character to look at.
        if (companion[name.size()] != u'_')
            continue;
        const CUnicodeString own = companion.mid(name.size() + 1);
        if (IsPlainFileName(own))
            DownloadServerCustomFile(root, companion, FileSystem::MergePath(folder, own));
    }
}

void ReplaceWorkspaceBatchTypes(CWorkspace& workspace, const CBatchTypes& source)
{
    // The copies are made before the present types go, so that nothing is left half replaced.
    std::vector<std::unique_ptr<CBatchType>> copies;
    // Starts at 0, unlike the loops over the workspace's list: a list read from a file has no
    // unsorted entry in front.
    for (const CBatchType* type : source.Types)
        copies.push_back(std::make_unique<CBatchType>(*type));

    // A set read from the application's own file names the files of the present types: those files now
    // belong to the copies and must outlive the types that go.
    CHashTable<int32_t> keptScanIds;
    CHashTable<int32_t> keptBitmapIds;
    for (const std::unique_ptr<CBatchType>& copy : copies) {
        // Types without files put -1 into the sets as well; that has no effect, since the test
        // below then only sets -1 to -1.
        keptScanIds.Add(copy->ScanSource.ScanID);
        keptBitmapIds.Add(copy->ScriptToolbar.BitmapID);
    }
    CBatchTypes& list = workspace.BatchTypes;
    // Backwards, so that a removal does not shift the entries still to be visited; entry 0, the
    // unsorted type, stays.
    for (int32_t i = list.Types.GetSize() - 1; i >= 1; --i) {
        CBatchType* type = list.Types[i];
        // With -1 in place, Remove does not give the identifier back, which would delete the files
        // that a copy now uses.
        if (keptScanIds.Has(type->ScanSource.ScanID))
            type->ScanSource.ScanID = -1;
        if (keptBitmapIds.Has(type->ScriptToolbar.BitmapID))
            type->ScriptToolbar.BitmapID = -1;
        list.Remove(type);
    }
    for (std::unique_ptr<CBatchType>& copy : copies) {
        // The copies are added one at a time, so each name is checked against those added before
        // it, and two types of the same name in the source end up with different ones.
        copy->Name = MakeUniqueBatchTypeName(list, copy->Name);
        // The UID is kept so that batches which refer to a type by UID find it again in the new
        // set.
        list.Add(copy.release(), true);
    }

    RefreshBatchTypeUsers(workspace);

    list.PublicationRecords = source.PublicationRecords;
    list.Password = source.Password;
    list.Modified = true;
    // UnlockBatchTypes stores the list's password here; a newly arrived set starts with the
    // default text instead, and is locked below if it has a password of its own.
    workspace.BatchTypesPassword = DefaultBatchTypesPassword;

    IApplicationShell& shell = GetApplicationShell();
    if (list.Password != DefaultBatchTypesPassword)
        shell.SetBatchTypesLocked(true);
    else if (shell.AreBatchTypesLocked())
        shell.SetBatchTypesLocked(false);
    // Announced last, when the types, the password and the lock state agree.
    shell.OnBatchTypesChanged();
}

// The file on the server that names the required set by its path below the server root.
// ExportBatchTypes writes it and ReadRequiredBatchTypesPath reads it.
const CUnicodeString RequiredBatchTypesFileName = u"PellaryRequiredBatchTypes.txt"_s;

namespace
{
CUnicodeString TemporaryBatchTypesPath()
{
    return FileSystem::MergePath(GetApplicationDataPath(), u"TmpBatchTypes.xml"_s);
}

void RemoveWithProfiles(const CUnicodeString& path)
{
    RemoveFileIgnoreErrors(path);
    QDir(GetScanProfilesFolder(path)).removeRecursively();
}

// The name of a server address below its root.
CUnicodeString ServerName(const CUnicodeString& address, const CUnicodeString& root)
{
    // Skips exactly one character after the root, so the address has to be the root, one separator
    // and the name.
    return address.mid(root.size() + 1);
}
} // namespace

CUnicodeString ReadRequiredBatchTypesPath(const CUnicodeString& serverRoot)
{
    CArray<CUnicodeString> names;
    GetServerCustomFileNames(serverRoot, names, RequiredBatchTypesFileName);
    // An answer whose first name is not exactly this one means that the server has no pointer, and
    // the empty result says that no set is required.
    if (names.IsEmpty() || names[0] != RequiredBatchTypesFileName)
        return {};
    const CUnicodeString local = FileSystem::MergePath(GetApplicationDataPath(), RequiredBatchTypesFileName);
    CUnicodeString path;
    try {
        DownloadServerCustomFile(serverRoot, RequiredBatchTypesFileName, local);
        CFile file(local, CFile::OpenRead);
        CArchive archive(file, CArchive::Load);
        path = archive.ReadString();
    } catch (...) {
        RemoveFileIgnoreErrors(local);
        throw;
    }
    RemoveFileIgnoreErrors(local);
    return path;
}

// Download errors are thrown on to the caller, whereas a file that arrives but cannot be read
// gives false after Load has shown its warning.
bool LoadBatchTypesFromServer(CBatchTypes& types, const CUnicodeString& address)
{
    const CUnicodeString temp = TemporaryBatchTypesPath();
    // A file left by an earlier run must not stand in for a download that brought nothing.
    RemoveWithProfiles(temp);
    bool loaded = false;
    try {
        DownloadBatchTypesFile(address, temp);
        if (!FileSystem::Exists(temp))
            GenerateCheck(u"ERR_FILE_NOT_FOUND"_s, address);
        // The temporary path is not the application's, so Load copies the profile and bitmap files
        // into the application's folder under new identifiers. Only because of that can the
        // temporary files be removed straight afterwards.
        loaded = types.Load(temp);
    } catch (...) {
        RemoveWithProfiles(temp);
        throw;
    }
    RemoveWithProfiles(temp);
    return loaded;
}

// To be called after types were exchanged or removed. It expects entry 0 to be present, as
// FindByUID does.
void RefreshBatchTypeUsers(CWorkspace& workspace)
{
    for (CWorkspaceItem* child = workspace.First(); child; child = child->Next())
        CheckedCast<CBatch>(child)->UpdateTypeExists();
    // An active batch decides which type is current. Without one, the current type is changed only
    // if its UID is gone from the list, and then to the empty UID, the unsorted type.
    if (const CBatch* active = workspace.GetActiveBatch())
        workspace.OnBatchTypeChanged(active->GetTypeUID(false));
    else if (!workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID()))
        workspace.OnBatchTypeChanged({});
}

void UnlockBatchTypes(CWorkspace& workspace)
{
    GetApplicationShell().SetBatchTypesLocked(false);
    // From here on the workspace's stored password matches the list's, and saving the workspace
    // keeps it that way. The batch types are unchanged and need no saving.
    workspace.BatchTypesPassword = workspace.BatchTypes.Password;
    workspace.Save();
}

namespace
{
// A copy with profile and toolbar bitmap files of its own.
std::unique_ptr<CBatchType> MakeIndependentCopy(CBatchTypes& list, const CBatchType& source)
{
    // The plain copy still carries the source's identifiers. Both have to be replaced, because
    // removing either type gives its identifiers back and so deletes the files behind them.
    auto copy = std::make_unique<CBatchType>(source);
    DuplicateScanProfile(copy->ScanSource.ScanID, list.GetHost());
    DuplicateToolbarBitmap(copy->ScriptToolbar, list.GetHost());
    return copy;
}
} // namespace

// The result belongs to the caller and is not in the list yet: it either goes to CBatchTypes::Add
// or back through DiscardNewBatchType. As a copy of entry 0 it has an empty UID, so Add gives it a
// new one in any case.
std::unique_ptr<CBatchType> MakeNewBatchType(CBatchTypes& list)
{
    PY_ASSERT(!list.Types.IsEmpty());
    return MakeIndependentCopy(list, *list.Types[0]);
}

// Gives back the identifiers that Remove would free for a listed type; the type itself is
// destroyed when the parameter goes out of scope.
void DiscardNewBatchType(CBatchTypes& list, std::unique_ptr<CBatchType> type)
{
    if (type->ScanSource.ScanID != -1)
        list.GetHost().FreeScanProfileID(type->ScanSource.ScanID);
    if (type->ScriptToolbar.BitmapID != -1)
        list.GetHost().FreeToolbarBitmapID(type->ScriptToolbar.BitmapID);
}

CUnicodeString SuggestBatchTypeName(const CBatchTypes& list, const CScanSourceOptions& source)
{
    const bool virtualScanner = source.SourceType == ScanSourceType::VirtualScan;
    // Without a source name there is nothing to put into the virtual scanner's text, so the
    // numbered standard name is used.
    if (virtualScanner && source.SourceName.isEmpty())
        return MakeUniqueBatchTypeName(list, {});
    const CUnicodeString base = Messages::Format(virtualScanner ? u"MSG_PY_DEFAULT_VIRTUAL_SCAN_PROFILE_NAME"_s
                                                                : u"MSG_PY_DEFAULT_SCAN_PROFILE_NAME"_s,
                                                 {source.SourceName});
    return MakeUniqueBatchTypeName(list, base);
}

CBatchType& CopyBatchType(CBatchTypes& list, const CBatchType& source)
{
    std::unique_ptr<CBatchType> copy = MakeIndependentCopy(list, source);
    copy->Name = MakeUniqueBatchTypeName(list, source.Name);
    // Taken before release, after which the smart pointer is null; the list keeps the object
    // alive.
    CBatchType& added = *copy;
    list.Add(copy.release(), false);
    return added;
}

void SaveBatchTypesAndWorkspace(CWorkspace& workspace)
{
    // The empty path means the application's own file, which is written only if something changed
    // or the file is missing. If this throws, the workspace is not saved either.
    workspace.BatchTypes.Save({}, nullptr, {}, false);
    workspace.Save();
}

// A full server address is returned as it is. Anything else is taken as a name below the log
// server's root, so "Sets/A.xml" becomes that root, a slash and "Sets/A.xml"; without a log server
// the result is empty.
CUnicodeString GetInitialBatchTypesLocation(const CUnicodeString& serverSource, const CUnicodeString& logServer)
{
    if (!GetServerRootFromUrl(serverSource).isEmpty())
        return serverSource;
    const CUnicodeString root = GetServerRootFromUrl(logServer);
    return root.isEmpty() ? CUnicodeString() : root + u'/' + serverSource;
}

CUnicodeString CompleteBatchTypesLocation(const CUnicodeString& location)
{
    const CUnicodeString root = GetServerRootFromUrl(location);
    if (root.isEmpty())
        return location;
    // Only a bare root, with or without a closing separator, gets the standard file name; an
    // address that already names something below the root stays as it is, and so does a local
    // path.
    if (location == root || location == root + u'/' || location == root + u'\\')
        return root + u"/BatchTypes.xml"_s;
    return location;
}

bool IsUsableBatchTypesFile(const CUnicodeString& path, bool import)
{
    if (path.isEmpty() || FileSystem::IsFolder(path))
        return false;
    if (import)
        return FileSystem::Exists(path);
    // An export may create the file, so only its folder has to exist; a path that ends in a
    // separator has no file name and is refused.
    const QFileInfo file(path);
    return !file.fileName().isEmpty() && FileSystem::IsFolder(file.absolutePath());
}

bool ImportBatchTypes(CWorkspace& workspace, const CUnicodeString& location)
{
    // The workspace is the host here, so the identifiers given to the loaded types come from the
    // same supply as those of the present ones.
    CBatchTypes loaded(workspace);
    const bool fromServer = !GetServerRootFromUrl(location).isEmpty();
    // Nothing in the workspace's list has been replaced at this point, so a set that cannot be
    // read leaves the present types as they are.
    if (!(fromServer ? LoadBatchTypesFromServer(loaded, location) : loaded.Load(location)))
        return false;
    ReplaceWorkspaceBatchTypes(workspace, loaded);
    SaveBatchTypesAndWorkspace(workspace);
    return true;
}

void ExportBatchTypes(CWorkspace& workspace, const CUnicodeString& location, const CArray<CBatchType*>* selection,
                      const CUnicodeString& password, bool requiredSet)
{
    CBatchTypes& list = workspace.BatchTypes;
    const CUnicodeString root = GetServerRootFromUrl(location);
    const CUnicodeString target = root.isEmpty() ? location : TemporaryBatchTypesPath();
    // Recorded before saving so that the exported file contains its own publication. It also marks
    // the list as modified, which makes the closing save write the record to the application's
    // file.
    list.AddPublicationRecord(location);
    list.Save(target, selection, password, false);
    if (!root.isEmpty()) {
        const CUnicodeString name = ServerName(location, root);
        CUnicodeString login;
        CUnicodeString loginPassword;
        LoadServersAuth(login, loginPassword);
        CServerSession session(root, login, loginPassword);
        session.SaveCustomFile(name, target);
        const CUnicodeString folder = GetScanProfilesFolder(target);
        if (FileSystem::IsFolder(folder)) {
            for (const QString& file : FileSystem::ListFiles(folder, u"*.*"_s)) {
                const CUnicodeString path = FileSystem::MergePath(folder, file);
                // The set's name and an underscore in front are what DownloadBatchTypesFile looks
                // for and strips off again.
                session.SaveCustomFile(name + u'_' + file, path);
                RemoveFileIgnoreErrors(path);
            }
        }
        RemoveWithProfiles(target);
        const CUnicodeString pointer = FileSystem::MergePath(GetApplicationDataPath(), RequiredBatchTypesFileName);
        {
            // The inner block closes the file before it is uploaded. Without requiredSet no name
            // is written into it, but it is uploaded all the same, so that it takes the place of a
            // pointer from an earlier export.
            CFile file(pointer, CFile::OpenWrite | CFile::OpenCreate);
            if (requiredSet) {
                CArchive archive(file, CArchive::Store);
                archive.WriteString(name);
                archive.Close();
            }
        }
        session.SaveCustomFile(RequiredBatchTypesFileName, pointer);
        RemoveFileIgnoreErrors(pointer);
    }
    SaveBatchTypesAndWorkspace(workspace);
}

void ResetBatchTypes(CWorkspace& workspace, const CUnicodeString& logServerRoot)
{
    CBatchTypes& list = workspace.BatchTypes;
    // The default password also goes into the list, not just into the workspace; otherwise the
    // save at the end would write the old one back to the file.
    list.Password = DefaultBatchTypesPassword;
    list.Modified = true;
    workspace.BatchTypesPassword = DefaultBatchTypesPassword;
    GetApplicationShell().SetBatchTypesLocked(false);
    for (int32_t i = list.Types.GetSize() - 1; i >= 1; --i)
        list.Remove(list.Types[i]);

    CUnicodeString required;
    if (!logServerRoot.isEmpty()) {
        try {
            required = ReadRequiredBatchTypesPath(logServerRoot);
        } catch (const CException&) {
            // No server, no pointer or an unreadable one: no set is required.
        }
    }
    if (!required.isEmpty()) {
        // If the download throws, only the unsorted type is left; the user is warned, and the
        // reset still runs to its end and is saved.
        try {
            CBatchTypes loaded(workspace);
            LoadBatchTypesFromServer(loaded, logServerRoot + u'/' + required);
            ReplaceWorkspaceBatchTypes(workspace, loaded);
        } catch (const CException& failure) {
            Warning(Messages::Format(u"MSG_PY_UPDATE_BATCH_TYPES_FAILED"_s, {failure.GetMessage()}));
        }
    }
    // Also needed when no set was fetched, because batches may still refer to the types removed
    // above.
    RefreshBatchTypeUsers(workspace);
    GetApplicationShell().OnBatchTypesChanged();
    SaveBatchTypesAndWorkspace(workspace);
}
