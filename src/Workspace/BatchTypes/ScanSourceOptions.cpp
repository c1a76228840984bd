/*
 * Reads and writes the scan source of a batch type. The source type is handled before the settings
 * that depend on it, because its value decides which of them are touched; those of the other kind
 * are neither written nor read.
 */
#include "Workspace/BatchTypes/ScanSourceOptions.h"

using namespace Qt::StringLiterals;

namespace
{
const CEnumItem SourceTypeNames[] = {{ScanSourceType::Isis, "Isis"},
                                     {ScanSourceType::Twain, "Twain"},
                                     {ScanSourceType::Wia, "Wia"},
                                     {ScanSourceType::VirtualScan, "VirtualScan"},
                                     {0, nullptr}};
const CEnumItem ScanUITypeNames[] = {{ScanUI::Native, "Native"}, {ScanUI::Qantivo, "Qantivo"}, {0, nullptr}};
} // namespace

void CScanSourceOptions::Serialize(CXmlElement element, bool reading, bool previousVersion)
{
    // An unset identifier is left out of the file, while reading always looks for one.
    if (reading || ScanID != -1)
        XmlSerializeId(element, reading, ScanID, previousVersion ? u"ID"_s : u"ScanID"_s);
    SerializeEnumValue(element, reading, SourceType, u"SourceType"_s, SourceTypeNames);
    XmlSerializeString(element, reading, SourceName, u"SourceName"_s);
    // The choice follows the source type just read.
    if (SourceType == ScanSourceType::VirtualScan) {
        // Reading a virtual scanner leaves ScanUIType and ShowOptionsBeforeScanning as they were.
        XmlSerializeBool(element, reading, RemoveLoadedFiles, u"RemoveLoadedFiles"_s);
    } else {
        SerializeEnumValue(element, reading, ScanUIType, u"ScanUIType"_s, ScanUITypeNames);
        XmlSerializeBool(element, reading, ShowOptionsBeforeScanning, u"ShowOptionsBeforeScanning"_s);
    }
}
