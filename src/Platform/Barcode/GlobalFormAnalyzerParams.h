#pragma once

#include "Platform/Objects/Object.h"

// The process-wide switch of the page analysis ("VexaForms.GlobalFormAnalyzerParams"). While it is on,
// barcode searches also read the two-dimensional types (Aztec, DataMatrix, QR code) of their type set;
// while it is off (at start), those bits are ignored, so that a search for the default set stays fast.
namespace FormAnalyzer
{
class IGlobalFormAnalyzerParams : public virtual IObject
{
public:
    virtual bool GetTwoDimensionalCodes() const = 0;
    virtual void SetTwoDimensionalCodes(bool on) = 0;
};

// Every object is a view of the one switch of the process.
CPtr<IGlobalFormAnalyzerParams> CreateGlobalFormAnalyzerParams();
} // namespace FormAnalyzer

namespace VexaBarcodes
{
bool AreTwoDimensionalCodesOn();
} // namespace VexaBarcodes
