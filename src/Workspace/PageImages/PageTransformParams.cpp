/*
 * Turns a transformation kind and its parameters into the text given to event scripts, and loads
 * the eraser colour from the settings when parameters are created. The kind serves both as index
 * into the name table and as selector of the values to append.
 */
#include "Workspace/PageImages/PageTransformParams.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/Setup.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace
{
// Indexed by the PageTransformKind codes, so the order must match them: code 8 gives "Crop". A new
// kind needs its name at its own index.
const char16_t* const kKindNames[] = {
    u"Rotate", u"FlipHorizontal", u"FlipVertical",    u"Invert",        u"ConvertToBW",      u"Descew", u"Despeckle",
    u"Erase",  u"Crop",           u"SplitHorizontal", u"SplitVertical", u"ChangeResolution", u"Scale",  u"FreeScale"};
} // namespace

CPageTransformParams::CPageTransformParams()
    : EraseColor(CSetup<uint32_t>(u"Shell/PageView"_s, u"EraserColor"_s, 0).Get())
{
}

CUnicodeString TransformDescription(int32_t kind, const CPageTransformParams& params)
{
    PY_ASSERT(kind >= 0 && kind < int32_t(std::size(kKindNames)));
    QStringList parts{QString::fromUtf16(kKindNames[kind])};
    const auto add = [&parts](std::initializer_list<int32_t> values) {
        for (const int32_t value : values)
            parts << QString::number(value);
    };
    switch (kind) {
    case PageTransformKind::Rotate:
        add({params.Angle});
        break;
    case PageTransformKind::Erase:
    case PageTransformKind::Crop:
        add({params.Rect.Left, params.Rect.Top, params.Rect.Right, params.Rect.Bottom});
        break;
    case PageTransformKind::SplitHorizontal:
    case PageTransformKind::SplitVertical:
        add({params.SplitPosition});
        break;
    case PageTransformKind::ChangeResolution:
        add({params.NewResolution});
        break;
    case PageTransformKind::Scale:
        add({params.ScalePercent});
        break;
    // Values are written as passed, with defaults unresolved: width 800, height -1 and resolution
    // 300 give "FreeScale 800 -1 300".
    case PageTransformKind::FreeScale:
        add({params.NewWidth, params.NewHeight, params.NewResolution});
        break;
    default:
        break;
    }
    return parts.join(u' ');
}
