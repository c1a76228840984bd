#pragma once

#include "BenchSupport.h"

#include <leptonica/allheaders.h>

#include <QFile>
#include <QString>

// Writes a small black-and-white page of a few text lines (320 by 440 pixels at 100 dots per inch) as a
// G4 TIFF file: a page whose size in a PDF is mostly the PDF's own structure.
inline void WriteSmallG4Page(const QString& path)
{
    Pix* pix = pixCreate(320, 440, 1);
    for (int line = 0; line < 20; ++line) {
        BOX* box = boxCreate(20 + line % 7 * 5, 20 + line * 20, 200 + line % 5 * 13, 9);
        pixSetInRectArbitrary(pix, box, 1);
        boxDestroy(&box);
    }
    pixSetResolution(pix, 100, 100);
    const bool failed = pixWriteTiff(QFile::encodeName(path).constData(), pix, IFF_TIFF_G4, "w") != 0;
    pixDestroy(&pix);
    if (failed)
        Fail("cannot write a G4 page");
}
