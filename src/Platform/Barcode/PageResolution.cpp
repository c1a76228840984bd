/*
 * Chooses the dpi for analysing a page: 1 to 2400 pass unchanged, while zero, negative and higher
 * values become 300.
 */
#include "Platform/Barcode/PageResolution.h"

#include <QtGlobal>

namespace VexaBarcodes
{
int32_t AnalysisResolution(int32_t resolution, const char* what)
{
    if (resolution > 0 && resolution <= HighestTrustedResolution)
        return resolution;
    if (what)
        qInfo("%s: the image's resolution of %d dpi is not trusted; the page is read as %d dpi", what, int(resolution),
              int(DefaultResolution));
    return DefaultResolution;
}
} // namespace VexaBarcodes
