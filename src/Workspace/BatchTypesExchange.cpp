/*
 * Fetches a batch-types file with its companions from the server, and swaps a workspace's types
 * for copies of a loaded list. The swap copies first, then removes the old types, adds the copies
 * under free names and at the end informs the batches, the workspace and the shell. Old types and
 * copies can name the same files, so the order of these steps matters.
 */
#include "Workspace/BatchTypesExchange.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/HashTable.h"
#include "Shared/ExportOptions.h"
#include "Shared/ServerCustomFiles.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchTypeFiles.h"
#include "Workspace/Workspace.h"

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

CUnicodeString MakeUniqueBatchTypeName(const CBatchTypes& list, const CUnicodeString& name)
{
    CUnicodeString unique = name;
    // The number is put after the given name each time: with "A" and "A 1" taken, "A" becomes "A
    // 2", while a taken "A 1" becomes "A 1 1".
    for (int32_t n = 1; list.NameExists(unique); ++n)
        unique = name + u' ' + QString::number(n);
    return unique;
}

namespace
{
// A companion's own name must stay a plain name inside the profiles folder.
bool IsPlainFileName(const CUnicodeString& name)
{
    // Both slashes are refused on every platform. Dots are refused only as the whole name, so
    // "a..b" passes.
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
    // The exact name has to come first in the answer. A server that has only "A.xml_x" when
    // "A.xml" is asked for counts as not having the file.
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
        // For "A.xml", the name "A.xml_x" is a companion called "x", while "A.xml2" merely begins
        // alike and belongs to something else. The assertion above guarantees that there is a
        // character to test.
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
    for (const CBatchType* type : source.Types)
        copies.push_back(std::make_unique<CBatchType>(*type));

    // A set read from the application's own file names the files of the present types: those files now
    // belong to the copies and must outlive the types that go.
    CHashTable<int32_t> keptScanIds;
    CHashTable<int32_t> keptBitmapIds;
    for (const std::unique_ptr<CBatchType>& copy : copies) {
        keptScanIds.Add(copy->ScanSource.ScanID);
        keptBitmapIds.Add(copy->ScriptToolbar.BitmapID);
    }
    CBatchTypes& list = workspace.BatchTypes;
    // Runs from the end, so that a removal does not shift the entries still to be visited. Index
    // 0, the unsorted type, stays.
    for (int32_t i = list.Types.GetSize() - 1; i >= 1; --i) {
        CBatchType* type = list.Types[i];
        // Only IDs that a copy also holds are cleared; the old type keeps its other IDs and with
        // them its own files.
        if (keptScanIds.Has(type->ScanSource.ScanID))
            type->ScanSource.ScanID = -1;
        if (keptBitmapIds.Has(type->ScriptToolbar.BitmapID))
            type->ScriptToolbar.BitmapID = -1;
        list.Remove(type);
    }
    for (std::unique_ptr<CBatchType>& copy : copies) {
        // Checked against the list as it grows, so two source types with the same name also end up
        // with different ones.
        copy->Name = MakeUniqueBatchTypeName(list, copy->Name);
        list.Add(copy.release(), true);
    }

    for (CWorkspaceItem* child = workspace.First(); child; child = child->Next())
        CheckedCast<CBatch>(child)->UpdateTypeExists();
    // The active batch's type is announced even if its UID is the same, because the object behind
    // it is now a copy. Without an active batch, the current type is reset only when its UID is
    // gone from the list.
    if (const CBatch* active = workspace.GetActiveBatch())
        workspace.OnBatchTypeChanged(active->GetTypeUID(false));
    else if (!list.FindByUID(workspace.GetCurrentBatchTypeUID()))
        workspace.OnBatchTypeChanged({});

    list.PublicationRecords = source.PublicationRecords;
    list.Password = source.Password;
    list.Modified = true;
    workspace.BatchTypesPassword = DefaultBatchTypesPassword;
    workspace.Modified = true;

    IApplicationShell& shell = GetApplicationShell();
    if (list.Password != DefaultBatchTypesPassword)
        shell.SetBatchTypesLocked(true);
    else if (shell.AreBatchTypesLocked())
        shell.SetBatchTypesLocked(false);
    // Sent last, when the list, its password and the lock state agree.
    shell.OnBatchTypesChanged();
}
