#include "Workspace/ExportTasks/ExportTask.h"

using namespace Qt::StringLiterals;

void CExportTask::Serialize(CXmlElement element, bool reading)
{
    XmlSerializeId(element, reading, TaskID, u"TaskID"_s);
    XmlSerializeString(element, reading, ResultPath, u"ResultPath"_s);
    if (reading || !ItemToRemove.isEmpty())
        XmlSerializeString(element, reading, ItemToRemove, u"ItemToRemove"_s);
    XmlSerializeString(element, reading, Time, u"Time"_s);
    XmlSerializeString(element, reading, Reason, u"Reason"_s);
    // The destination decides which record of the options the element holds, so it is read first.
    SerializeEnumValue(element, reading, LastExportType, u"LastExportType"_s, ExportTypeNames);
    if (const CXmlElement options = GetOrCreateChildElement(element, reading, u"ExportOptions"_s))
        ExportOptions.SerializeDestination(options, reading, LastExportType);
}
