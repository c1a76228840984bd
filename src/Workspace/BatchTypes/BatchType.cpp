/*
 * Stores a batch type as XML and gives copied types their own files. One Serialize serves both
 * directions, so reading and writing share the same names. The Duplicate functions take a new
 * identifier from the host, copy the files and then switch the type to it.
 */
#include "Workspace/BatchTypes/BatchType.h"

#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"

using namespace Qt::StringLiterals;

CBatchType::CBatchType()
{
    // Entry 0 has to be the global module, because the lookups by name and event start at entry 1.
    Scripts.Add(CBatchTypeScript());
}

void CBatchType::Serialize(CXmlElement element, bool reading)
{
    // Empty values are left out when writing but still looked for when reading; the same pattern
    // is used for the items below.
    if (reading || !UID.isEmpty())
        SerializeStringAttribute(element, reading, UID, u"UID"_s);
    if (reading || !Name.isEmpty())
        XmlSerializeString(element, reading, Name, u"Name"_s);
    if (reading || !Description.isEmpty())
        XmlSerializeString(element, reading, Description, u"Description"_s);
    ScanSource.Serialize(element, reading);
    Separation.Serialize(element, reading);
    ImageProcessing.Serialize(element, reading);
    SerializeEnumValue(element, reading, ExportType, u"ExportType"_s, ExportTypeNames);
    // The Halvern server is not offered any more; its types export to a folder.
    if (reading && ExportType == ExportDestination::HV)
        ExportType = ExportDestination::Folder;
    ExportOptions.Serialize(element, reading);
    if (reading || UseTypeExportOptions)
        SerializeBoolAttribute(element, reading, UseTypeExportOptions, u"UseTypeExportOptions"_s);
    SerializeRegistrationParams(RegistrationParameters, element, reading, false, false);
    SerializeRegistrationParams(DocumentRegistrationParameters, element, reading, false, true);
    PageSizeChecking.Serialize(element, reading);
    Scripts.Serialize(element, reading);
    ScriptToolbar.Serialize(element, reading);
}

void DuplicateScanProfile(int32_t& scanId, IBatchTypesHost& host)
{
    if (scanId == -1)
        return;
    const int32_t newId = host.AllocateScanProfileID();
    const CUnicodeString folder = GetScanProfilesFolder({});
    CopyScanProfileFiles(folder, newId, folder, scanId);
    // Assigned last: if copying raises, the type still names its old files.
    scanId = newId;
}

void DuplicateToolbarBitmap(CScriptToolbar& toolbar, IBatchTypesHost& host)
{
    if (toolbar.BitmapID == -1)
        return;
    const int32_t newId = host.AllocateToolbarBitmapID();
    const CUnicodeString folder = GetScanProfilesFolder({});
    CopyToolbarBitmapFile(folder, newId, folder, toolbar.BitmapID);
    // Until here the old identifier is needed as the source of the copy, and it stays in place
    // when copying raises.
    toolbar.BitmapID = newId;
}
