/*
 * Takes over at start-up what a launcher left for the user's settings, and detects the first start
 * after an installation. ImportClickOnceSettings clears the flag that CheckFirstRun reads, so the
 * import has to run first to have that effect in the same start. WriteClickOnceSettings produces
 * the same one-string archive that the import reads.
 */
#include "Frame/InstallationHandOver.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Settings/InstallationSettings.h"
#include "Services/Settings/InterfaceLanguage.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/OperatorName.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
const CSetup<bool> CheckFirstRunSetting(SettingsSectionShell, u"CheckFirstRun"_s, true);

// A regular file (no link) of root or of this user: one that nobody else can have put there.
bool IsTrustedFile(const CUnicodeString& path)
{
    struct stat status
    {
    };
    // lstat looks at the link itself, so a symbolic link fails the S_ISREG test whatever its
    // target is. A path that cannot be examined counts as refused.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && (status.st_uid == 0 || status.st_uid == ::getuid());
}

void Report(const CUnicodeString& text)
{
    WriteLogRecord(text, {}, true, true);
    Warning(text);
}
} // namespace

void WriteClickOnceSettings(const CUnicodeString& path, const CUnicodeString& logServer)
{
    CFile file(path, CFile::OpenWrite | CFile::OpenCreate);
    CArchive archive(file, CArchive::Store);
    archive.WriteNarrowString(logServer);
    archive.Close();
    file.Close();
}

void ImportClickOnceSettings(const CUnicodeString& programFolder)
{
    const CUnicodeString path = FileSystem::MergePath(programFolder, ClickOnceFileName);
    // The second test also catches a link whose target is missing, which then ends in the refusal
    // below and not in silence.
    if (!FileSystem::Exists(path) && !QFileInfo(path).isSymLink())
        return;
    if (!IsTrustedFile(path)) {
        Report(Messages::Format(u"MSG_PY_HANDOVER_REFUSED"_s, {path}));
        return;
    }
    CUnicodeString logServer;
    try {
        CFile file(path, CFile::OpenRead);
        CArchive archive(file, CArchive::Load);
        logServer = archive.ReadNarrowString();
        // No setting has been written yet, so a damaged file leaves them all as they were. Data
        // left after the one string counts as damage.
        if (!archive.IsAtEnd())
            GenerateCheck(u"ERR_BAD_ARCHIVE"_s, path);
    } catch (const CException& error) {
        try {
            // The new name is the first argument.
            FileSystem::RenameFile(path + u".damaged"_s, path);
        } catch (const CException&) {
            // It stays where it is and is reported again at the next start.
        }
        Report(Messages::Format(u"MSG_PY_HANDOVER_DAMAGED"_s, {path, error.GetMessage()}));
        return;
    }
    CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(logServer);
    CheckFirstRunSetting.Set(false);
    CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {}).Set(GetComputerName());
    CSetup<int32_t>(u"Tarn Objects"_s, u"InterfaceLanguage"_s, -1).Set(GetInterfaceCodeFromLocale(QLocale::system()));
    // Removed last: a start that breaks off earlier finds the file again and repeats the import.
    RemoveFileIgnoreErrors(path);
}

bool CheckFirstRun()
{
    if (!CheckFirstRunSetting.Get())
        return false;
    // Without an installation stamp the text "Undefined" is compared and stored like one, so the
    // next start finds the two equal.
    const CUnicodeString installed = ReadInstallationSetting(u"InstallationInfo"_s, u"DateTime"_s, u"Undefined"_s);
    const CSetup<CUnicodeString> lastRun(u"Shell/StartUp"_s, u"LastRunInstallationDateTime"_s, {});
    if (installed == lastRun.Get())
        return false;
    lastRun.Set(installed);
    CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {}).Set(GetComputerName());
    return true;
}
