/*
 * Brings over the data of the previous version, whose files are found by swapping the version
 * folder inside a current path. For the same edition the old batch-types file is loaded as it is.
 * For the layout without edition code, ImportProfiles builds the types from three sources: the old
 * root element, the old settings file read through COldSettings, and the old scan profile files.
 * ResetPreviousVersionExports is a separate step over the batches already read.
 */
#include "Workspace/Storage/PreviousVersion.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SetupBase.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SettingList.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QSettings>

using namespace Qt::StringLiterals;

// The match is case-sensitive and expects forward slashes, so a path written with backslashes
// comes back unchanged.
CUnicodeString GetPreviousVersionPath(const CUnicodeString& path, int32_t kind)
{
    static const CUnicodeString current = u"Pellary"_s + QLatin1String(PY_EDITION_CODE) + u"/2.0"_s;
    CUnicodeString previous;
    switch (kind) {
    case PreviousVersion::SameEdition:
        previous = u"Pellary"_s + QLatin1String(PY_EDITION_CODE) + u"/1.0"_s;
        break;
    case PreviousVersion::WithoutEdition:
        previous = u"Pellary/1.0"_s;
        break;
    default:
        PY_INTERNAL_ERROR();
    }
    CUnicodeString result = path;
    return result.replace(current, previous, Qt::CaseSensitive);
}

namespace
{
// The settings the oldest layout kept in its own settings file.
class COldSettings
{
public:
    COldSettings()
        : m_settings(GetPreviousVersionPath(CSetupBase::GetSettingsFilePath(), PreviousVersion::WithoutEdition),
                     QSettings::IniFormat)
    {
    }

    CUnicodeString Text(const CUnicodeString& section, const CUnicodeString& name) const
    {
        const QVariant value = m_settings.value(section + u'/' + name);
        // QSettings reads an INI value with unquoted commas as a string list; joining it again
        // gives back one text instead of an empty one.
        return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
    }
    int32_t Int(const CUnicodeString& section, const CUnicodeString& name, int32_t defaultValue) const
    {
        bool ok = false;
        const int32_t value = Text(section, name).toInt(&ok);
        // A missing key gives an empty text, which fails to convert and so yields the default,
        // just as a text that is no number does.
        return ok ? value : defaultValue;
    }
    QStringList List(const CUnicodeString& section, const CUnicodeString& name) const
    {
        const QVariant value = m_settings.value(section + u'/' + name);
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList();
        return SplitSettingList(value.toString()).value_or(QStringList());
    }

private:
    QSettings m_settings;
};

// The export destination of the old export command last used.
int32_t ExportTypeOfCommand(int32_t command)
{
    switch (command) {
    case 40010:
        return ExportDestination::QV;
    case 40011:
        return ExportDestination::HV;
    case 40013:
        return ExportDestination::FTP;
    default:
        return ExportDestination::Folder;
    }
}

// The separation items that an old profile holds directly in its own element.
void ReadSeparation(CXmlElement profile, CSeparationOptions& separation)
{
    // CSeparationOptions reads from an element below the one it is given, while the old profile
    // holds the items directly. A copy renamed to SeparationOptions under a temporary parent
    // supplies that level and leaves the profile itself unchanged.
    pugi::xml_document holder;
    pugi::xml_node wrapper = holder.append_child("Profile");
    pugi::xml_node copy = wrapper.append_copy(profile);
    copy.set_name("SeparationOptions");
    separation.Serialize(wrapper, true);
}

void ImportProfiles(CWorkspace& workspace, CXmlElement root)
{
    CBatchTypes& list = workspace.BatchTypes;
    auto* unsorted = new CBatchType;
    // The unsorted type goes in before the types made from profiles, and it is the only one when
    // the old file has no ScanProfiles element.
    list.Types.Add(unsorted);
    unsorted->ExportOptions.Serialize(root, true);

    const COldSettings settings;
    // The default 40012 has no case of its own in ExportTypeOfCommand, so a missing setting gives
    // Folder.
    unsorted->ExportType = ExportTypeOfCommand(settings.Int(u"ScanSection/Frames/ScanToolBar"_s, u"SGExport"_s, 40012));
    const CUnicodeString batchNaming = settings.Text(u"Shell/Batch"_s, u"BatchNamingSchema"_s);
    const CUnicodeString documentNaming = settings.Text(u"Shell/Batch"_s, u"DocumentNamingSchema"_s);
    const QStringList recent = settings.List(u"ScanProfiles"_s, u"RecentImportProfileList"_s);

    const CXmlElement profiles = GetOrCreateChildElement(root, true, u"ScanProfiles"_s);
    if (!profiles)
        return;
    const CUnicodeString oldProfilesFolder = FileSystem::MergePath(
        GetPreviousVersionPath(GetApplicationDataPath(), PreviousVersion::WithoutEdition), u"Profiles"_s);
    const CUnicodeString profilesFolder = GetScanProfilesFolder({});
    for (CXmlElement profile : profiles.children("Profile")) {
        auto* type = new CBatchType;
        list.Add(type, false);
        type->ScanSource.Serialize(profile, true, true);
        // The old identifier is kept in oldId because ScanID is overwritten with a newly allocated
        // one before the files are copied: old profile 3 might become 12, and its files are then
        // copied from 3 to 12. A ScanID of -1 has no files to copy.
        if (const int32_t oldId = type->ScanSource.ScanID; oldId != -1) {
            type->ScanSource.ScanID = workspace.AllocateScanProfileID();
            CopyScanProfileFiles(profilesFolder, type->ScanSource.ScanID, oldProfilesFolder, oldId);
        }
        ReadSeparation(profile, type->Separation);
        // The name is read as a child element first and as an attribute only when that fails. It
        // must be known before the comparison with the recent profile below.
        if (!XmlSerializeString(profile, true, type->Name, u"Name"_s))
            SerializeStringAttribute(profile, true, type->Name, u"Name"_s);
        XmlSerializeString(profile, true, type->Description, u"Description"_s);
        // The old version kept one pair of naming schemas for all profiles, so each type gets the
        // same two. They are set before the copy below so that the unsorted type receives them
        // too.
        type->Separation.BatchNamingSchema = batchNaming;
        type->Separation.DocumentNamingSchema = documentNaming;

        // The profile the operator used last also gives its scanning and separation to the unsorted type.
        if (!recent.isEmpty() && recent.first() == type->Name) {
            unsorted->ScanSource = type->ScanSource;
            unsorted->Separation = type->Separation;
            // After the assignment both types hold the same ScanID, so the unsorted type's profile
            // is duplicated to stop them sharing one.
            DuplicateScanProfile(unsorted->ScanSource.ScanID, workspace);
        }
    }
}
} // namespace

void ImportPreviousVersionBatchTypes(CWorkspace& workspace, CXmlElement root)
{
    // Batch types that are already there are never mixed with imported ones.
    if (!workspace.BatchTypes.Types.IsEmpty())
        return;
    if (workspace.PreviousVersionFound == PreviousVersion::SameEdition) {
        workspace.BatchTypes.Load(GetPreviousVersionPath(
            FileSystem::MergePath(GetApplicationDataPath(), u"BatchTypes.xml"_s), PreviousVersion::SameEdition));
    } else if (workspace.PreviousVersionFound == PreviousVersion::WithoutEdition) {
        ImportProfiles(workspace, root);
    }
}

void ResetPreviousVersionExports(CWorkspace& workspace)
{
    for (CWorkspaceItem* child = workspace.First(); child; child = child->Next())
        CheckedCast<CBatch>(child)->ForgetBackgroundExport();
}
