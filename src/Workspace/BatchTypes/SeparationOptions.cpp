/*
 * Reads and writes the rules for cutting scanned pages into batches and documents as XML, with one
 * routine per class serving both directions through the reading flag.
 * CSeparationOptions::Serialize opens its element under the batch type and passes that element on
 * to CEmptyPageDetectionOptions::Serialize, which nests its own inside. Enumerations travel with
 * tables that pair each value with a name. Some values are left out of the written file while they
 * equal their default, which relies on reading leaving the field of an absent value alone.
 */
#include "Workspace/BatchTypes/SeparationOptions.h"

using namespace Qt::StringLiterals;

namespace
{
// The value 0 also belongs to Never, so only the null name tells the closing entry from a real
// one; new entries go before it.
const CEnumItem BatchSeparationNames[] = {{BatchSeparation::Never, "Never"},
                                          {BatchSeparation::ScanningIsInitiated, "ScanningIsInitiated"},
                                          {BatchSeparation::EveryNPages, "EveryNPages"},
                                          {BatchSeparation::Event, "Event"},
                                          {0, nullptr}};
const CEnumItem BatchSeparationEventNames[] = {
    {BatchSeparationOn::NewBatch, "NewBatch"}, {BatchSeparationOn::EmptyFeeder, "EmptyFeeder"}, {0, nullptr}};
// The strings serve as the values' names in the XML, so changing one affects files already written
// with the old name.
const CEnumItem DocSeparationNames[] = {{DocSeparation::Never, "Never"},
                                        {DocSeparation::OnePerBatch, "OnePerBatch"},
                                        {DocSeparation::EveryNPages, "EveryNPages"},
                                        {DocSeparation::Event, "Event"},
                                        {0, nullptr}};
const CEnumItem DocSeparationEventNames[] = {{DocSeparationOn::Local, "Local"},
                                             {DocSeparationOn::Remote, "Remote"},
                                             {DocSeparationOn::PatchCode, "PatchCode"},
                                             {DocSeparationOn::NewDocument, "NewDocument"},
                                             {0, nullptr}};

// An element written only when it differs from its default; reading an absent one leaves the field.
void SerializeIntUnlessDefault(CXmlElement element, bool reading, int32_t& value, int32_t defaultValue,
                               const CUnicodeString& name)
{
    // Reading looks for the element whatever the field holds now. Writing skips a default: with a
    // default of 0, a margin of 0 leaves no element and a margin of 5 writes one.
    if (reading || value != defaultValue)
        XmlSerializeInt(element, reading, value, name);
}
} // namespace

void CEmptyPageDetectionOptions::Serialize(CXmlElement separationElement, bool reading)
{
    const CXmlElement element = GetOrCreateChildElement(separationElement, reading, u"SeparationOptions"_s);
    // Without an element to read, the fields keep what they held before the call, which need not
    // be the defaults.
    if (!element)
        return;
    // The defaults come from the member initializers of a fresh object, so they are stated once.
    // Changing an initializer also changes what older files mean that left the value out.
    const CEmptyPageDetectionOptions defaults;
    XmlSerializeBool(element, reading, AutodetectKernelRect, u"AutodetectKernelRect"_s);
    SerializeIntUnlessDefault(element, reading, LeftMargin, defaults.LeftMargin, u"LeftMargin"_s);
    SerializeIntUnlessDefault(element, reading, RightMargin, defaults.RightMargin, u"RightMargin"_s);
    SerializeIntUnlessDefault(element, reading, TopMargin, defaults.TopMargin, u"TopMargin"_s);
    SerializeIntUnlessDefault(element, reading, BottomMargin, defaults.BottomMargin, u"BottomMargin"_s);
    SerializeIntUnlessDefault(element, reading, MaxBlackSquaresCount, defaults.MaxBlackSquaresCount,
                              u"MaxBlackSquaresCount"_s);
    SerializeIntUnlessDefault(element, reading, MaxTextObjectsCount, defaults.MaxTextObjectsCount,
                              u"MaxTextObjectsCount"_s);
    SerializeIntUnlessDefault(element, reading, MaxBarcodesCount, defaults.MaxBarcodesCount, u"MaxBarcodesCount"_s);
    // The default here is -1, so a limit of 0 counts as a real setting and is written.
    SerializeIntUnlessDefault(element, reading, MaxBlacknessPercentage, defaults.MaxBlacknessPercentage,
                              u"MaxBlacknessPercentage"_s);
}

void CSeparationOptions::Serialize(CXmlElement batchTypeElement, bool reading)
{
    const CXmlElement element = GetOrCreateChildElement(batchTypeElement, reading, u"SeparationOptions"_s);
    if (!element)
        return;
    XmlSerializeString(element, reading, BatchNamingSchema, u"BatchNamingSchema"_s);
    // Normal is the field's initial value, so a freshly built object needs no element to arrive at
    // it.
    if (reading || BatchPriority != ItemPriority::Normal)
        SerializeEnumValue(element, reading, BatchPriority, u"BatchPriority"_s, PriorityNames);
    SerializeEnumValue(element, reading, BatchSeparationType, u"BatchSeparationType"_s, BatchSeparationNames);
    // Written under every separation type, so a count meant for EveryNPages is still in the file
    // while another type is chosen.
    XmlSerializeInt(element, reading, PagesInBatchCount, u"PagesInBatchCount"_s);
    SerializeEnumValue(element, reading, BatchSeparationEvent, u"BatchSeparationEvent"_s, BatchSeparationEventNames);
    XmlSerializeString(element, reading, DocumentNamingSchema, u"DocumentNamingSchema"_s);
    if (reading || DocumentPriority != ItemPriority::Normal)
        SerializeEnumValue(element, reading, DocumentPriority, u"DocumentPriority"_s, PriorityNames);
    SerializeEnumValue(element, reading, DocSeparationType, u"DocSeparationType"_s, DocSeparationNames);
    XmlSerializeInt(element, reading, PagesInDocCount, u"PagesInDocCount"_s);
    SerializeEnumValue(element, reading, DocSeparationEvent, u"DocSeparationEvent"_s, DocSeparationEventNames);
    XmlSerializeBool(element, reading, DeleteSeparationPages, u"DeleteSeparationPages"_s);
    // A bit mask, hence unsigned: the initial 0x40000 is bit 18 alone.
    XmlSerializeULong(element, reading, BarcodeType, u"BarcodeType"_s);
    XmlSerializeString(element, reading, BarcodeValue, u"BarcodeValue"_s);
    // Gets this element and not batchTypeElement: both classes look for a child of the same name,
    // and one level up the search would reach the outer element.
    EmptyPageDetection.Serialize(element, reading);
}
