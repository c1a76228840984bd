#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// What the barcode separation, the empty-page test and the scripts share: the analysis libraries and the
// page image they look at.

// The image of a page as the analysis sees it, found from the page's files (raw identifier -1: none):
// - the processed image file, first page, made black and white (a page without a resolution is given
//   300 dpi instead);
// - else the page `pageIndex` of the raw file, made the same way; none when the raw file is not an image;
// - else the page image file itself, unchanged;
// - else none.
// A file that exists but cannot be read raises its exception. An image at hand stands for the file it was
// read from or written to, which is not read again.
struct CPageImageAtHand
{
    // The image just written to the processed image file.
    CPtr<Image::IImage> Processed;
    // The page as decoded from its raw file or its page image file, when it has no processed image file.
    CPtr<Image::IImage> Decoded;
};
CPtr<Image::IImage> OpenPageImageForAnalysis(int32_t rawId, int32_t pageIndex, int32_t pageImageId,
                                             const CPageImageAtHand& atHand = {});

// An object of an analysis class made by class name; an unknown name raises "ERR_CLASS_NOT_REGISTERED",
// an object without the interface is an internal error.
template <class T>
CPtr<T> CreateAnalysisObject(const CUnicodeString& className)
{
    CPtr<T> object = CreateObject<T>(className);
    PY_ASSERT(object);
    return object;
}

// Writes a failed search or test of a page to the application log, so that a separation that did not
// happen can be traced: the message identifier takes the page image identifier, the raw identifier, the
// page index and the failure's text.
void LogPageAnalysisFailure(const CUnicodeString& messageId, int32_t rawId, int32_t pageIndex, int32_t pageImageId,
                            const CUnicodeString& failure);

// Turns the process-wide reading of two-dimensional codes on for its lifetime when the type set asks for
// one of them and is not the default set (whose two-dimensional bits are left to the switch as it is), and
// off again at its end. Switching on raises on failure; a failure of switching off is shown as a warning.
class CTwoDimensionalCodesSwitch
{
public:
    explicit CTwoDimensionalCodesSwitch(uint32_t barcodeTypes);
    ~CTwoDimensionalCodesSwitch();
    CTwoDimensionalCodesSwitch(const CTwoDimensionalCodesSwitch&) = delete;
    CTwoDimensionalCodesSwitch& operator=(const CTwoDimensionalCodesSwitch&) = delete;

private:
    bool m_switchedOn = false;
};
