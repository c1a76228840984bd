#pragma once

#include "Platform/Image/PixPtr.h"

#include <leptonica/allheaders.h>
#include <zbar.h>

#include <string>

// zbar alone on a black-and-white page, set as the barcode search sets it for Code 128 (a line every
// 1/37 inch at 300 dots per inch): the page widened to 8-bit gray bytes in row order, then scanned. The
// first value read, or an empty text.
inline std::string ReadCode128WithZBarAlone(Pix* page)
{
    Image::CPixPtr gray(pixConvert1To8(nullptr, page, 255, 0));
    pixEndianByteSwap(gray.get());
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_CODE128, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_X_DENSITY, 8);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_Y_DENSITY, 8);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    const unsigned width = unsigned(pixGetWpl(gray.get())) * 4;
    const unsigned height = unsigned(pixGetHeight(gray.get()));
    zbar::zbar_image_set_size(image, width, height);
    zbar::zbar_image_set_data(image, pixGetData(gray.get()), width * height, nullptr);
    zbar::zbar_scan_image(scanner, image);
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image);
    std::string value = symbol ? zbar::zbar_symbol_get_data(symbol) : "";
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return value;
}
