#pragma once

#include "Platform/Objects/Array.h"
#include "Services/Text/XmlSerialize.h"

#include <QLatin1String>

#include <cstdint>

// The script name of a separator between toolbar buttons; no script can have it.
inline constexpr QLatin1String ScriptToolbarSeparator("<---------->");

class CScriptToolbarButton
{
public:
    // The name of the script the button runs, or the separator text.
    CUnicodeString Script;
    // The button's image in the toolbar bitmap; -1: none.
    int32_t Icon = -1;

    void Serialize(CXmlElement element, bool reading);
};

// The script toolbar of a batch type.
class CScriptToolbar
{
public:
    CArray<CScriptToolbarButton> Buttons;
    // Names the bitmap file that holds the button images; -1: none.
    int32_t BitmapID = -1;

    // The element "ScriptToolbar" of the batch type's element, written only when there is a button or a
    // bitmap. Reading an absent element leaves the toolbar as it was.
    void Serialize(CXmlElement batchTypeElement, bool reading);

    // The index (from 0) of the first button that runs exactly that script, or -1.
    int32_t IndexOfScript(const CUnicodeString& name) const;
    // The array index of the n-th button (from 0) that is not a separator, or -1; a negative n is an
    // internal error.
    int32_t GetScriptButtonIndex(int32_t n) const;
    int32_t GetScriptButtonCount() const;
};

// The bitmap file of a toolbar: "<id>.tlb" in the folder, by default the profiles folder of the
// application's batch-types file.
CUnicodeString GetScriptToolbarBitmapPath(int32_t bitmapId, const CUnicodeString& folder = {});
