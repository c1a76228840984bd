#pragma once

#include "Platform/Scripting/Dispatch.h"

class CVBInterpreter;
struct CVBProcedure;

// What GetRef gives: an object whose default member calls a procedure of the script, from the script or
// from the host (an event handler).
class CVBProcedureRef : public IDispatch
{
public:
    CVBProcedureRef(const CPtr<CVBInterpreter>& interpreter, const CVBProcedure& procedure);

    DISPID GetIDOfName(const CUnicodeString&) override { return DISPID_UNKNOWN; }
    bool IsPropertyRead(DISPID) override { return false; }
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;

private:
    CPtr<CVBInterpreter> m_interpreter;
    const CVBProcedure& m_procedure;
};
