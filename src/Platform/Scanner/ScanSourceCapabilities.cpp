/*
 * Tells which compressions suit a colour mode, by the mode alone or narrowed to a device's modes.
 */
#include "Platform/Scanner/ScanSourceCapabilities.h"

namespace Imbrel
{
QList<int32_t> CompressionsOfColourMode(int32_t colourMode)
{
    switch (colourMode) {
    case CM_BlackWhite:
        return {CO_None, CO_Group3, CO_Group4};
    case CM_Grey:
    case CM_Colour:
        return {CO_None, CO_Jpeg};
    default:
        return {};
    }
}

QList<int32_t> CScanSourceCapabilities::GetCompressions(int32_t colourMode) const
{
    // A mode the device lacks gets an empty list, without even CO_None.
    if (!m_values.ColourModes.contains(colourMode))
        return {};
    return CompressionsOfColourMode(colourMode);
}
} // namespace Imbrel
