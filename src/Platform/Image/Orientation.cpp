/*
 * Brings a decoded picture upright by looking up its code in a table of turns and mirrorings.
 * Codes outside 1 to 8 count as 1 throughout, which also keeps the table index in range.
 */
#include "Platform/Image/Orientation.h"

#include "Platform/Objects/Exceptions.h"

#include <leptonica/allheaders.h>

namespace Image
{
int ValidOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

bool OrientationSwapsSides(int orientation)
{
    return ValidOrientation(orientation) >= 5;
}

CPixPtr ApplyOrientation(CPixPtr pix, int orientation)
{
    PY_ASSERT(pix);
    // Each code as at most one turn clockwise and one mirroring.
    struct CSteps
    {
        int Quarters;
        bool MirrorLeftRight;
        bool MirrorTopBottom;
    };
    // Indexed by the code minus 1. The turn comes before the mirroring, and the order matters:
    // code 5 turned clockwise and then mirrored left to right is the transposed picture, while the
    // reverse order would give code 7.
    static constexpr CSteps kSteps[] = {
        {0, false, false}, {0, true, false},  {2, false, false}, {0, false, true},
        {1, true, false},  {1, false, false}, {1, false, true},  {3, false, false},
    };
    const CSteps steps = kSteps[ValidOrientation(orientation) - 1];
    if (steps.Quarters != 0) {
        pix.reset(pixRotateOrth(pix.get(), steps.Quarters));
        if (!pix)
            ThrowMemoryException();
    }
    if (steps.MirrorLeftRight)
        pixFlipLR(pix.get(), pix.get());
    if (steps.MirrorTopBottom)
        pixFlipTB(pix.get(), pix.get());
    return pix;
}
} // namespace Image
