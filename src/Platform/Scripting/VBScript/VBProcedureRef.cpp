/*
 * Runs a script procedure when the object's default member is invoked, converting values between
 * host and script and rethrowing the interpreter's exceptions as COM ones.
 */
#include "Platform/Scripting/VBScript/VBProcedureRef.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"

using namespace Qt::StringLiterals;

// The procedure is kept by reference, so it must outlive this object.
CVBProcedureRef::CVBProcedureRef(const CPtr<CVBInterpreter>& interpreter, const CVBProcedure& procedure)
    : m_interpreter(interpreter), m_procedure(procedure)
{
}

CVariant CVBProcedureRef::Invoke(DISPID id, uint16_t, std::span<CVariant> args)
{
    if (id != DISPID_VALUE)
        ThrowCOMException(HResult::DISP_E_MEMBERNOTFOUND);
    std::vector<CVariant> values;
    // An argument with a reference target goes through unconverted, so that it still refers to
    // that target.
    for (const CVariant& arg : args)
        values.push_back(arg.RefTarget() ? arg : VBFromHost(arg));
    try {
        return VBToHost(m_interpreter->Call(m_procedure, nullptr, values));
    } catch (const CVBRuntimeError& error) {
        ThrowCOMException(RuntimeErrorResult(error.number), error.description);
    } catch (const CVBInterrupted&) {
        ThrowCOMException(HResult::E_FAIL_, u"Stopped"_s);
    }
}
