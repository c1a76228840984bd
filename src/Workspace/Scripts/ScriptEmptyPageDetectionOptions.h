#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"

// The limits of a script's empty-page test. -1 in a limit leaves that criterion out; the null kernel
// rectangle (all 0) tests the whole page.
class CScriptEmptyPageDetectionOptions : public CDispatchImpl
{
public:
    CScriptEmptyPageDetectionOptions();

    const CScriptPageRect& GetKernelRect() const { return *m_kernelRect; }
    int32_t MaxBarcodesCount = -1;
    int32_t MaxBlackSquaresCount = -1;
    int32_t MaxTextObjectsCount = -1;
    int32_t MaxBlacknessPercentage = -1;

    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CPtr<CScriptPageRect> m_kernelRect;
};

// Copies the coordinates of a script's rectangle into the options' own one, which is never the script's
// object. A null rectangle fails with E_POINTER, an object of another kind with E_INVALIDARG.
void CopyScriptPageRect(const CVariant& from, CScriptPageRect& to);
