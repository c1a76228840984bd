#pragma once

#include "Platform/Barcode/BarcodeSearch.h"

#include <string>
#include <vector>

namespace BarcodeTest
{
// The barcodes found, as text for a test's expectations: "[text type T orientation O] " each, or "nothing".
inline std::string Describe(const std::vector<VexaBarcodes::CFoundBarcode>& found)
{
    std::string text;
    for (const auto& f : found)
        text += "[" + f.Text.toStdString() + " type " + std::to_string(f.Type) + " orientation " +
                std::to_string(f.Orientation) + "] ";
    return text.empty() ? "nothing" : text;
}
} // namespace BarcodeTest
