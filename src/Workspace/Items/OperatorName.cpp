/*
 * Finds the operator and computer names, trying the stored server login first, then the system's
 * user database, then the environment.
 */
#include "Workspace/Items/OperatorName.h"

#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

CUnicodeString GetMacroOperatorName()
{
    const CSetup<CUnicodeString> logServer(SettingsSectionShell, SettingLogServer, {});
    if (!GetServerRootFromUrl(logServer.Get()).isEmpty()) {
        CUnicodeString login;
        CUnicodeString password;
        LoadServersAuth(login, password);
        if (!login.isEmpty())
            return login;
    }
    // The effective user counts, not the one who started the process. getpwuid gives null for a
    // user without an entry, which leads to the USER variable below.
    if (const passwd* user = getpwuid(geteuid()); user && user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    return qEnvironmentVariable("USER");
}

CUnicodeString GetComputerName()
{
    return QSysInfo::machineHostName();
}
