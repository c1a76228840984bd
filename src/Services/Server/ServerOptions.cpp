/*
 * Carries the values of the servers page between a CServerOptions and their two stores, the
 * settings file and the CAppSettings record. Load, Validate and Save all reduce the typed address
 * with GetServerRootFromUrl, so a page that passes Validate stores the same root that was checked.
 * Save does not call Validate itself.
 */
#include "Services/Server/ServerOptions.h"

#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

namespace
{
CSetup<CUnicodeString> LogServerSetting()
{
    return CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {});
}

CSetupArray<CArray<CUnicodeString>> RecentServersSetting()
{
    return CSetupArray<CArray<CUnicodeString>>(QStringLiteral("Shell/URLs_List"), QStringLiteral("URLStrs"));
}
} // namespace

CServerOptions CServerOptions::Load(const CAppSettings& settings)
{
    CServerOptions options;
    options.Server = GetServerRootFromUrl(LogServerSetting().Get());
    LoadServersAuth(options.UserName, options.Password);
    options.RecentServers = LoadRecentServers();
    options.UpdateBatchTypes = settings.UpdateBatchTypes;
    options.BatchTypesSource = settings.BatchTypesSource;
    options.LoadRescanPagesWithSmallThumbnails = settings.LoadRescanPagesWithSmallThumbnails;
    return options;
}

void CServerOptions::Save(CAppSettings& settings)
{
    settings.LoadRescanPagesWithSmallThumbnails = LoadRescanPagesWithSmallThumbnails;
    settings.UpdateBatchTypes = UpdateBatchTypes;
    // With the update switched off the source on the page is not written, so the earlier source is
    // there again when the update is switched on later.
    if (UpdateBatchTypes)
        settings.BatchTypesSource = BatchTypesSource;
    // Raises when the password may not be stored. It runs before the address is written, so the
    // stored server and the recent addresses then stay as they were.
    SaveServersAuth(UserName, Password);
    const CUnicodeString root = GetServerRootFromUrl(Server);
    LogServerSetting().Set(root);
    // An empty root clears the stored server but adds no blank entry to the recent addresses.
    if (root.isEmpty())
        return;
    AddRecentServer(RecentServers, root);
    SaveRecentServers(RecentServers);
}

std::optional<CServerOptions::CFailure> CServerOptions::Validate() const
{
    const CUnicodeString root = GetServerRootFromUrl(Server);
    // An empty address is valid and means no server; text from which no root can be taken is the
    // error.
    if (!Server.isEmpty() && root.isEmpty())
        return CFailure{Field::Server, QStringLiteral("MSG_PY_INVALID_SERVER")};
    // A source without a server of its own is read from the server above.
    if (UpdateBatchTypes && GetServerRootFromUrl(BatchTypesSource).isEmpty() && root.isEmpty())
        return CFailure{Field::BatchTypesSource, QStringLiteral("MSG_PY_INVALID_SOURCE")};
    return std::nullopt;
}

int FindRecentServer(const QStringList& recentServers, const CUnicodeString& root)
{
    for (int i = 0; i < recentServers.size(); ++i) {
        if (recentServers[i].compare(root, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void AddRecentServer(QStringList& recentServers, const CUnicodeString& root)
{
    const int existing = int(recentServers.indexOf(root));
    if (existing >= 0)
        recentServers.removeAt(existing);
    recentServers.prepend(root);
    // A loop, since a list read from the settings can be longer than the limit: 18 entries and a
    // new root make 19, and the last three go.
    while (recentServers.size() > CServerOptions::MaxRecentServers)
        recentServers.removeLast();
}

QStringList LoadRecentServers()
{
    CArray<CUnicodeString> recent;
    RecentServersSetting().Get(recent);
    QStringList list;
    for (const CUnicodeString& address : recent)
        list << address;
    return list;
}

void SaveRecentServers(const QStringList& recentServers)
{
    CArray<CUnicodeString> recent;
    for (const QString& address : recentServers)
        recent.Add(address);
    RecentServersSetting().Set(recent);
}
