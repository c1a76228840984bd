#pragma once

#include "Dialogs/TagButtons.h"

// The macro buttons of a registration value: computer, station identifier, operator, date and time.
inline const std::vector<CTagButtons::CTag>& RegParamMacroButtons()
{
    static const std::vector<CTagButtons::CTag> macros = {
        {u"<S>", 1201}, {u"<I>", 1205}, {u"<O>", 1202}, {u"<D>", 1123}, {u"<T>", 1124}};
    return macros;
}
