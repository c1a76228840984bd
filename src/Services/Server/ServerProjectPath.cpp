/*
 * Builds, splits and shows project paths, keeps the project history free of passwords, and turns
 * the server's batch types into list entries with parameters. A path is made without a login, gets
 * one from JoinProjectPathLogin for use, and loses the password again in WithoutPassword, through
 * which the history passes both when read and when written.
 */
#include "Services/Server/ServerProjectPath.h"

#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/ServerOptions.h"
#include "Services/Settings/Setup.h"

#include <algorithm>

using namespace Qt::StringLiterals;

CUnicodeString MakeServerProjectPath(const CUnicodeString& root, const CUnicodeString& guid, const CUnicodeString& name)
{
    CUnicodeString shown = name;
    // The name "A/B;1" is kept as "A_B_1", which leaves the path with the separators added below
    // and no others after the root.
    for (QChar& c : shown) {
        if (c == u';' || c == u'/' || c == u'\\')
            c = u'_';
    }
    return root + u'/' + guid + u'/' + shown;
}

CUnicodeString JoinProjectPathLogin(const CUnicodeString& path, const CUnicodeString& user,
                                    const CUnicodeString& password)
{
    // Scrambling can create this user's keys on first use, and raises when the keys are unusable
    // and the password was not read back unchanged.
    return path + u';' + user + u';' + ScrambleServerPassword(password, true);
}

CUnicodeString WithoutPassword(const CUnicodeString& projectPath)
{
    const CProjectPathParts parts = SplitProjectPath(projectPath);
    return parts.UserName.isEmpty() ? parts.Address : parts.Address + u';' + parts.UserName;
}

CUnicodeString GetProjectDisplayText(const CUnicodeString& entry)
{
    const CUnicodeString address = SplitProjectPath(entry).Address;
    const CUnicodeString root = GetServerRootFromUrl(address);
    if (root.isEmpty())
        return entry;
    const int separator = int(std::max(address.lastIndexOf(u'/'), address.lastIndexOf(u'\\')));
    // The text from the last separator on is the project's name, so the GUID before it is dropped.
    // When the address is just the root, the last separator lies inside it: a root of 10
    // characters has its last slash at index 6, and the root alone is shown.
    return separator >= int(root.size()) ? root + address.mid(separator) : root;
}

namespace
{
CSetupArray<CArray<CUnicodeString>> ProjectHistorySetting()
{
    return CSetupArray<CArray<CUnicodeString>>(u"Shell/Projects_List"_s, u"ProjectStrs"_s);
}
} // namespace

QStringList LoadProjectHistory()
{
    CArray<CUnicodeString> stored;
    ProjectHistorySetting().Get(stored);
    QStringList history;
    // Histories written before kept the passwords: they are dropped here.
    for (const CUnicodeString& entry : stored) {
        const CUnicodeString kept = WithoutPassword(entry);
        // Entries that differed in the password alone are equal by now; the first, which is the
        // newest, stays.
        if (!kept.isEmpty() && !history.contains(kept) && history.size() < CServerOptions::MaxRecentServers)
            history << kept;
    }
    return history;
}

void SaveProjectHistory(const QStringList& history)
{
    CArray<CUnicodeString> stored;
    for (const QString& entry : history)
        stored.Add(WithoutPassword(entry));
    ProjectHistorySetting().Set(stored);
}

CArray<CServerBatchTypeEntry> MakeServerBatchTypeEntries(CArray<CBatchTypeInfo> types, bool defaultAllowed,
                                                         const CRegistrationParams& savedValues)
{
    // The sort works on the function's own copy. Being stable, it leaves names that differ just in
    // case in the order the server gave.
    std::stable_sort(types.begin(), types.end(), [](const CBatchTypeInfo& a, const CBatchTypeInfo& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    CArray<CServerBatchTypeEntry> entries;
    if (defaultAllowed)
        entries.Add({Messages::Text(u"MSG_PY_DEFAULT_BATCH_TYPE_NAME"_s), 0, {}});
    for (const CBatchTypeInfo& type : types)
        entries.Add({type.name, type.id, MakeServerBatchTypeParams(type, savedValues)});
    return entries;
}

CRegistrationParams MakeServerBatchTypeParams(const CBatchTypeInfo& type, const CRegistrationParams& savedValues)
{
    CRegistrationParams params;
    for (const CStringBoolPair& definition : type.propertyDefs) {
        CRegistrationParam param;
        param.Name = definition.first;
        param.IsRequired = definition.second;
        // The server's definitions decide which parameters exist: a saved value whose name is no
        // longer defined is dropped, and a definition without a saved value keeps the defaults of
        // CRegistrationParam.
        const int saved = IndexOfRegistrationParam(savedValues, definition.first);
        if (saved >= 0) {
            param.Value = savedValues[saved].Value;
            param.IsReadOnly = savedValues[saved].IsReadOnly;
        }
        params.Add(param);
    }
    return params;
}
