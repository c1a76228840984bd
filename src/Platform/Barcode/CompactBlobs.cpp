/*
 * Closes small gaps in a one-bit image, boxes each connected black group and keeps the boxes that
 * pass a size and shape test.
 */
#include "Platform/Barcode/CompactBlobs.h"

#include "Platform/Image/PixPtr.h"
#include "Platform/Objects/Exceptions.h"

#include <leptonica/allheaders.h>

namespace VexaBarcodes
{
std::vector<Image::CRect> FindCompactBlobs(Pix* binary, int32_t gap, int32_t minimumSide)
{
    PY_ASSERT(binary && pixGetDepth(binary) == 1);
    // An odd side gives the brick a centre pixel: gaps of 4 and 5 both give 5.
    const int32_t size = 2 * (gap / 2) + 1;
    Image::CPixPtr closed(pixCloseSafeBrick(nullptr, binary, size, size));
    if (!closed)
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QStringLiteral("closing"));
    BOXA* boxes = pixConnCompBB(closed.get(), 8);
    if (!boxes)
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QStringLiteral("connected components"));
    std::vector<Image::CRect> blobs;
    for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        // Integer form of the 4.5 ratio: 90 by 20 passes, 91 by 20 does not.
        if (w >= minimumSide && h >= minimumSide && 2 * w <= 9 * h && 2 * h <= 9 * w)
            blobs.push_back({x, y, x + w, y + h});
    }
    boxaDestroy(&boxes);
    return blobs;
}
} // namespace VexaBarcodes
