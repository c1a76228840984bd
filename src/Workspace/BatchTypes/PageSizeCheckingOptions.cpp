/*
 * Stores the page-size limits of a batch type and finds limits that contradict each other. Reading
 * takes the numbers as they come; the order of a minimum and its maximum is judged only by
 * FindReversedPageSizeBounds.
 */
#include "Workspace/BatchTypes/PageSizeCheckingOptions.h"

using namespace Qt::StringLiterals;

void CPageSizeCheckingOptions::Serialize(CXmlElement batchTypeElement, bool reading)
{
    const CXmlElement element = GetOrCreateChildElement(batchTypeElement, reading, u"PageSizeCheckingOptions"_s);
    // Without the element, reading keeps the current limits.
    if (!element)
        return;
    SerializeBoolAttribute(element, reading, CheckResolution, u"CheckResolution"_s);
    SerializeBoolAttribute(element, reading, CheckWidth, u"CheckWidth"_s);
    SerializeBoolAttribute(element, reading, CheckHeight, u"CheckHeight"_s);
    // The limits are handled even while their check is off.
    XmlSerializeInt(element, reading, MinResolution, u"MinResolution"_s);
    XmlSerializeInt(element, reading, MaxResolution, u"MaxResolution"_s);
    XmlSerializeInt(element, reading, MinWidth, u"MinWidth"_s);
    XmlSerializeInt(element, reading, MaxWidth, u"MaxWidth"_s);
    XmlSerializeInt(element, reading, MinHeight, u"MinHeight"_s);
    XmlSerializeInt(element, reading, MaxHeight, u"MaxHeight"_s);
}

std::optional<PageSizeBounds> FindReversedPageSizeBounds(const CPageSizeCheckingOptions& options)
{
    // Equal limits pass. A minimum of 600 with a maximum of 200 is reported only while
    // CheckResolution is set.
    if (options.CheckResolution && options.MaxResolution < options.MinResolution)
        return PageSizeBounds::Resolution;
    if (options.CheckHeight && options.MaxHeight < options.MinHeight)
        return PageSizeBounds::Height;
    if (options.CheckWidth && options.MaxWidth < options.MinWidth)
        return PageSizeBounds::Width;
    return std::nullopt;
}
