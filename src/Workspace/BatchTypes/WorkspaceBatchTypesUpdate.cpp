/*
 * Brings the workspace's batch types up to date from a server or a local file. A path that the
 * server requires is first stored in the settings, and the settings then choose the source. The
 * types are loaded into a separate list, which replaces the present types only after a successful
 * load.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerCustomFiles.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypesExchange.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace
{
// The address of the batch-types file of a server source; empty when there is no server to ask.
CUnicodeString ServerSourceAddress(const CUnicodeString& source, const CUnicodeString& logServerRoot)
{
    const CUnicodeString sourceRoot = GetServerRootFromUrl(source);
    if (sourceRoot.isEmpty()) {
        if (logServerRoot.isEmpty())
            return {};
        return logServerRoot + u'/' + (source.isEmpty() ? u"BatchTypes.xml"_s : source);
    }
    // Something must follow the root and its slash to count as a file. With a root of 20
    // characters, a source of 20 or 21 gets the default file name, and one of 22 is returned as it
    // is.
    if (source.size() > sourceRoot.size() + 1)
        return source;
    return sourceRoot + u"/BatchTypes.xml"_s;
}
} // namespace

void CWorkspace::UpdateBatchTypes(bool skipAutoImportPath)
{
    const CUnicodeString logServerRoot =
        GetServerRootFromUrl(CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Get());
    // The setting objects are kept, not their values, because the block below may set both before
    // they are read.
    const CSetup<bool> followServer(u"Shell/Frames"_s, u"UpdateBatchTypes"_s, false);
    const CSetup<CUnicodeString> serverSource(u"Shell/Frames"_s, u"BatchTypesSource"_s, u"BatchTypes.xml"_s);

    if (!logServerRoot.isEmpty()) {
        try {
            const CUnicodeString required = ReadRequiredBatchTypesPath(logServerRoot);
            if (!required.isEmpty()) {
                // Both settings are stored, so a later call that cannot read the server's pointer
                // goes on with the last one.
                followServer.Set(true);
                serverSource.Set(logServerRoot + u'/' + required);
            }
        } catch (const CException&) {
            // No server, no pointer or an unreadable one: the settings say what to follow.
        }
    }

    // Skipping leaves the path empty, so that only the server can then supply types.
    const CUnicodeString localPath = skipAutoImportPath
                                         ? CUnicodeString()
                                         : CSetup<CUnicodeString>(u"Shell"_s, u"BatchTypesAutoImportPath"_s, {}).Get();
    if (localPath.isEmpty() && !followServer.Get())
        return;

    const auto fail = [](const CUnicodeString& reason) {
        Warning(Messages::Format(u"MSG_PY_UPDATE_BATCH_TYPES_FAILED"_s, {reason}));
    };
    try {
        CBatchTypes types(*this);
        CUnicodeString from;
        bool loaded = false;
        // The server wins when both sources are set; the local path is then not looked at.
        if (followServer.Get()) {
            from = ServerSourceAddress(serverSource.Get(), logServerRoot);
            if (from.isEmpty()) {
                fail(Messages::Text(u"MSG_PY_INVALID_SOURCE"_s));
                return;
            }
            loaded = LoadBatchTypesFromServer(types, from);
        } else {
            from = localPath;
            // The check raises into the handler below, so a missing file ends in the same warning
            // as other failures.
            if (!FileSystem::Exists(localPath))
                GenerateCheck(u"ERR_FILE_NOT_FOUND"_s, localPath);
            loaded = types.Load(localPath);
        }
        // The load showed its own warning; the present set stays.
        if (!loaded) {
            WriteLogRecord(Messages::Format(u"MSG_PY_LOG_BATCH_TYPES_KEPT"_s, {from}), {}, true, true);
            return;
        }
        ReplaceWorkspaceBatchTypes(*this, types);
    } catch (const CException& e) {
        fail(e.GetMessage());
    }
}
