/*
 * Finds, reads and writes the files that hold one serialized source-settings object. Reading
 * reports failure by its result and the log, whereas writing raises, so callers of
 * WriteScanSourceSettings must handle the exception themselves.
 */
#include "ScanSupport/ScanProfiles.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Platform/Scanner/ScanSettings.h"
#include "Services/Log/Log.h"
#include "Services/Settings/AppFolders.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

using namespace Qt::StringLiterals;

CUnicodeString GetScanningOptionsFolder()
{
    return FileSystem::MergePath(GetApplicationDataPath(), u"ScanningOptions"_s);
}

CUnicodeString GetSourceSettingsPath(const CUnicodeString& sourceName, int32_t sourceType)
{
    CUnicodeString extension;
    switch (sourceType) {
    case ScanSourceType::Isis:
        extension = u"Isis"_s;
        break;
    case ScanSourceType::Twain:
        extension = u"Twain"_s;
        break;
    case ScanSourceType::Wia:
        extension = u"Wia"_s;
        break;
    default:
        PY_INTERNAL_ERROR();
    }
    CUnicodeString name = sourceName;
    // Characters that could split the path or are barred from file names are replaced:
    // "Flat/Bed:2" becomes "Flat_Bed_2".
    for (QChar& c : name) {
        if (u"\\/:*?\"<>|"_s.contains(c))
            c = u'_';
    }
    return FileSystem::MergePath(GetScanningOptionsFolder(), name, extension);
}

bool ReadScanSourceSettings(const CUnicodeString& path, Imbrel::IScanSourceSettings& settings)
{
    try {
        CFile file(path, CFile::OpenRead);
        CArchive archive(file, CArchive::Load);
        CPtr<ISerializable> object = archive.ReadObject();
        auto* read = dynamic_cast<Imbrel::IScanSourceSettings*>(object.Get());
        // The cast also gives null when the archive holds an object of another class; that is
        // handled like a damaged file.
        if (!read)
            archive.ThrowBadArchive();
        // Copied only after the whole object was read, so an error while reading leaves the
        // caller's settings untouched.
        settings.CopyFrom(*read);
        return true;
    } catch (const CException& error) {
        WriteLogRecord(Messages::Format(u"MSG_PY_SCAN_SETTINGS_UNREADABLE"_s, {path, error.GetMessage()}), {}, false,
                       true);
        return false;
    }
}

void WriteScanSourceSettings(const CUnicodeString& path, Imbrel::IScanSourceSettings& settings)
{
    // The folder must exist first, because the temporary file is made beside the target.
    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
    FileSystem::WriteFileSafely(path, [&settings](CFile& file) {
        CArchive archive(file, CArchive::Store);
        archive.WriteObject(&settings);
        archive.Close();
    });
}
