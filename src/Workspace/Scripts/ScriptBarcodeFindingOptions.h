#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"
#include "Workspace/Scripts/ScriptValues.h"

// What a script's barcode search looks for: the part of the page (the null rectangle: all of it) and the
// names of the types and orientations (none: the search's defaults). Names are checked only when a search
// uses them.
class CScriptBarcodeFindingOptions : public CDispatchImpl
{
public:
    CScriptBarcodeFindingOptions();

    const CScriptPageRect& GetRect() const { return *m_rect; }
    const CArray<CUnicodeString>& GetTypes() const { return m_types->Values(); }
    const CArray<CUnicodeString>& GetOrientations() const { return m_orientations->Values(); }

    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CPtr<CScriptPageRect> m_rect;
    CPtr<COwnScriptValues> m_types;
    CPtr<COwnScriptValues> m_orientations;
};
