/*
 * Finds the operator's name, from the server login or else the system account, and the computer's
 * name.
 */
#include "Workspace/OperatorName.h"

#include "Shared/ExportOptions.h"
#include "Shared/ServerLogin.h"
#include "Shared/Setup.h"
#include "Shared/SharedDefs.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

CUnicodeString GetMacroOperatorName()
{
    const CSetup<CUnicodeString> logServer(SettingsSectionShell, SettingLogServer, {});
    // The login counts only with a log server set; an empty one falls through to the effective
    // user's account, then to USER.
    if (!GetServerRootFromUrl(logServer.Get()).isEmpty()) {
        CUnicodeString login;
        CUnicodeString password;
        LoadServersAuth(login, password);
        if (!login.isEmpty())
            return login;
    }
    if (const passwd* user = getpwuid(geteuid()); user && user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    return qEnvironmentVariable("USER");
}

CUnicodeString GetComputerName()
{
    return QSysInfo::machineHostName();
}
