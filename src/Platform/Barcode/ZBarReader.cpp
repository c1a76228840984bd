/*
 * Reads linear barcodes from an 8-bit gray image with the zbar library and returns them in this
 * layer's types. ReadWithZBar switches on the symbologies needed for the requested types, scans
 * the image once and converts each symbol through TypeOf, BoundsOf and OrientationOf. Because zbar
 * may have to read more than was asked for, the requested types are applied again to the results.
 * ZBarTypes uses the same table to tell which types of a set can be handled here.
 */
#include "Platform/Barcode/ZBarReader.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Objects/Exceptions.h"

#include <zbar.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace VexaBarcodes
{
// zbar's C interface lies in a namespace of its own when included from C++.
using namespace zbar;

namespace
{
struct CSymbology
{
    // One zbar symbology can serve several types; wanting any one of these bits switches it on.
    uint32_t Types;
    zbar_symbol_type_t Symbology;
};
// UPC-A and UPC-E symbols are EAN-13 symbols with a leading 0; zbar names them as such only when asked,
// and reads UPC-A only along with EAN-13.
constexpr CSymbology Symbologies[] = {
    {BT_EAN13 | BT_UPCA, ZBAR_EAN13},       {BT_EAN8, ZBAR_EAN8},     {BT_UPCA, ZBAR_UPCA}, {BT_UPCE, ZBAR_UPCE},
    {BT_Code128 | BT_UCC128, ZBAR_CODE128}, {BT_Code93, ZBAR_CODE93},
};
// Compared with zbar's quality value, which for linear symbols grows with the scan passes that
// read the same data.
constexpr int32_t MinimumLines = 2;

struct CScannerDeleter
{
    void operator()(zbar_image_scanner_t* scanner) const noexcept { zbar_image_scanner_destroy(scanner); }
};
struct CImageDeleter
{
    void operator()(zbar_image_t* image) const noexcept { zbar_image_destroy(image); }
};

// The type of a symbol, or 0 when the type set does not ask for it. A Code 128 symbol that starts with
// FNC1 is a UCC/GS1-128 symbol; it counts as Code 128 when only that is asked for.
uint32_t TypeOf(const zbar_symbol_t* symbol, uint32_t types)
{
    const zbar_symbol_type_t symbology = zbar_symbol_get_type(symbol);
    if (symbology == ZBAR_CODE128) {
        // The modifiers are a bit set, and ZBAR_MOD_GS1 is the position of a bit in it, not a
        // mask.
        const bool gs1 = zbar_symbol_get_modifiers(symbol) & (1u << ZBAR_MOD_GS1);
        if (gs1 && (types & BT_UCC128))
            return BT_UCC128;
        // Gives 0 for a plain Code 128 symbol when only BT_UCC128 is wanted.
        return types & BT_Code128;
    }
    // The masks matter for UPC-A: asking for it alone also enables EAN-13, and the EAN-13 symbols
    // then read must be dropped.
    switch (symbology) {
    case ZBAR_EAN13:
        return types & BT_EAN13;
    case ZBAR_EAN8:
        return types & BT_EAN8;
    case ZBAR_UPCA:
        return types & BT_UPCA;
    case ZBAR_UPCE:
        return types & BT_UPCE;
    case ZBAR_CODE93:
        return types & BT_Code93;
    default:
        return 0;
    }
}

uint32_t OrientationOf(const zbar_symbol_t* symbol)
{
    switch (zbar_symbol_get_orientation(symbol)) {
    case ZBAR_ORIENT_RIGHT:
        return BO_TopToDown;
    case ZBAR_ORIENT_DOWN:
        return BO_RightToLeft;
    case ZBAR_ORIENT_LEFT:
        return BO_DownToTop;
    // An upright symbol and one of unknown orientation both count as left to right.
    default:
        return BO_LeftToRight;
    }
}

Image::CRect BoundsOf(const zbar_symbol_t* symbol, int32_t width, int32_t height)
{
    // The box starts inside out, so that the first point sets all four sides. The ends are
    // exclusive: points (10, 5) and (60, 8) give 10, 5, 61, 9.
    int32_t left = width, top = height, right = 0, bottom = 0;
    const unsigned points = zbar_symbol_get_loc_size(symbol);
    for (unsigned i = 0; i < points; ++i) {
        const int32_t x = zbar_symbol_get_loc_x(symbol, i);
        const int32_t y = zbar_symbol_get_loc_y(symbol, i);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    return Image::CRect{left, top, right, bottom}.Intersected({0, 0, width, height});
}
} // namespace

uint32_t ZBarTypes(uint32_t types)
{
    uint32_t known = 0;
    for (const auto& s : Symbologies)
        known |= s.Types;
    return types & known;
}

// `gray` must hold width * height bytes, row after row without padding.
void ReadWithZBar(const uint8_t* gray, int32_t width, int32_t height, uint32_t types, int32_t lineStep,
                  std::vector<CFoundBarcode>& results)
{
    PY_ASSERT(gray && width > 0 && height > 0 && lineStep > 0);
    // The deleters free both objects on each way out, including the exceptions below.
    std::unique_ptr<zbar_image_scanner_t, CScannerDeleter> scanner(zbar_image_scanner_create());
    std::unique_ptr<zbar_image_t, CImageDeleter> image(zbar_image_create());
    if (!scanner || !image)
        throw std::bad_alloc();
    // ZBAR_NONE addresses all symbologies at once. Switching them off has to come first, or it
    // would undo the choices made in the loop.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    for (const auto& s : Symbologies)
        if (types & s.Types)
            zbar_image_scanner_set_config(scanner.get(), s.Symbology, ZBAR_CFG_ENABLE, 1);
    // The densities are the distances between scan lines in pixels, so a larger step is faster but
    // crosses a small symbol less often.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_X_DENSITY, lineStep);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_Y_DENSITY, lineStep);

    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), unsigned(width), unsigned(height));
    // Without a cleanup handler zbar does not free the pixels; they stay with the caller and must
    // last until the scan is done.
    zbar_image_set_data(image.get(), gray, unsigned(width) * unsigned(height), nullptr);
    // A result of 0 means that no symbol was found and is not an error.
    if (zbar_scan_image(scanner.get(), image.get()) < 0)
        throw std::runtime_error("zbar could not scan the image");
    // The symbols belong to the image, so they are converted while it is still alive.
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar_symbol_next(symbol)) {
        const uint32_t type = TypeOf(symbol, types);
        if (!type || zbar_symbol_get_quality(symbol) < MinimumLines)
            continue;
        results.push_back(
            {BoundsOf(symbol, width, height),
             CUnicodeString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol))), type,
             OrientationOf(symbol)});
    }
}
} // namespace VexaBarcodes
