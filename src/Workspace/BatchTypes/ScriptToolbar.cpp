/*
 * Stores the script toolbar of a batch type and finds its buttons. Separators sit in the same
 * array as real buttons, so a position among the script buttons differs from an array index, and
 * GetScriptButtonIndex translates between them. The images live in a separate file named by
 * BitmapID.
 */
#include "Workspace/BatchTypes/ScriptToolbar.h"

#include "Platform/Objects/FileSystem.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"

using namespace Qt::StringLiterals;

void CScriptToolbarButton::Serialize(CXmlElement element, bool reading)
{
    // A button without an image gets no icon attribute.
    if (reading || Icon != -1)
        XmlSerializeId(element, reading, Icon, u"Icon"_s);
    XmlSerializeString(element, reading, Script, u"Script"_s);
}

void CScriptToolbar::Serialize(CXmlElement batchTypeElement, bool reading)
{
    if (!reading) {
        if (BitmapID == -1 && Buttons.IsEmpty())
            return;
        const CXmlElement element = GetOrCreateChildElement(batchTypeElement, false, u"ScriptToolbar"_s);
        if (BitmapID != -1)
            XmlSerializeId(element, false, BitmapID, u"ID"_s);
        for (CScriptToolbarButton& button : Buttons)
            button.Serialize(GetOrCreateChildElement(element, false, u"Button"_s), false);
        return;
    }
    const CXmlElement element = GetOrCreateChildElement(batchTypeElement, true, u"ScriptToolbar"_s);
    if (!element)
        return;
    XmlSerializeId(element, true, BitmapID, u"ID"_s);
    // The old buttons go first, so those read replace them instead of joining them.
    Buttons.FreeBuffer();
    for (CXmlElement item : element.children("Button")) {
        CScriptToolbarButton button;
        button.Serialize(item, true);
        Buttons.Add(std::move(button));
    }
}

int32_t CScriptToolbar::IndexOfScript(const CUnicodeString& name) const
{
    for (int32_t i = 0; i < Buttons.GetSize(); ++i) {
        if (Buttons[i].Script == name)
            return i;
    }
    return -1;
}

int32_t CScriptToolbar::GetScriptButtonIndex(int32_t n) const
{
    PY_ASSERT(n >= 0);
    for (int32_t i = 0; i < Buttons.GetSize(); ++i) {
        // The countdown runs only on real buttons, as a separator ends the condition early. For a
        // script, a separator and a script, n = 1 gives index 2.
        if (Buttons[i].Script != ScriptToolbarSeparator && n-- == 0)
            return i;
    }
    return -1;
}

// GetScriptButtonIndex finds a button for each n from 0 to this count less one.
int32_t CScriptToolbar::GetScriptButtonCount() const
{
    int32_t count = 0;
    for (const CScriptToolbarButton& button : Buttons) {
        if (button.Script != ScriptToolbarSeparator)
            ++count;
    }
    return count;
}

CUnicodeString GetScriptToolbarBitmapPath(int32_t bitmapId, const CUnicodeString& folder)
{
    // Identifier 7 gives the file "7.tlb".
    return FileSystem::MergePath(folder.isEmpty() ? GetScanProfilesFolder({}) : folder, QString::number(bitmapId),
                                 u"tlb"_s);
}
