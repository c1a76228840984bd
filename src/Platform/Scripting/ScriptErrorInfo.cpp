/*
 * Hands error text from a failing call to its caller through one slot per thread, and turns a
 * caught exception into what a calling script sees. Setting the slot replaces its content and
 * reading it takes the content out. ScriptErrorFromException fills both its result and the slot,
 * so a caller can use either.
 */
#include "Platform/Scripting/ScriptErrorInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/ScriptFailure.h"
#include "Platform/Scripting/VBScript/VBError.h"

#include <QCoreApplication>

#include <optional>

namespace
{
struct CErrorInfo
{
    CUnicodeString source;
    CUnicodeString description;
};

thread_local std::optional<CErrorInfo> t_errorInfo;
} // namespace

void SetScriptErrorInfo(const CUnicodeString& source, const CUnicodeString& description)
{
    t_errorInfo = CErrorInfo{source, description};
}

void ReadScriptErrorInfo(CUnicodeString& source, CUnicodeString& description)
{
    if (!t_errorInfo)
        return;
    source = t_errorInfo->source;
    description = t_errorInfo->description;
    t_errorInfo.reset();
}

void ClearScriptErrorInfo()
{
    t_errorInfo.reset();
}

CScriptErrorInfo ScriptErrorFromException(const std::exception_ptr& error)
{
    CScriptErrorInfo info;
    // The application's name is the default source; only a VBScript error brings its own.
    info.source = QCoreApplication::applicationName();
    try {
        // Rethrowing lets the handlers sort the error by type, so derived types must come first:
        // with CComException ahead of CScriptFailure, the raised description would be lost, and
        // std::exception would swallow std::bad_alloc. An exception that no handler matches leaves
        // this function and the slot stays as it was.
        std::rethrow_exception(error);
    } catch (const CScriptFailure& e) {
        info.hresult = e.HResult();
        info.description = e.Raised();
        info.message = e.GetMessage();
    } catch (const CComException& e) {
        info.hresult = e.HResult();
        info.description = e.GetMessage();
    } catch (const CVBRuntimeError& e) {
        // An error of a VBScript object that another engine or the host called.
        info.hresult = RuntimeErrorResult(e.number);
        info.source = e.source;
        info.description = e.description;
    } catch (const CException& e) {
        info.hresult = HResult::E_FAIL_;
        info.description = e.GetMessage();
    } catch (const std::bad_alloc&) {
        info.hresult = HResult::E_OUTOFMEMORY_;
        info.description = CMemoryException().GetMessage();
    } catch (const std::exception& e) {
        info.hresult = HResult::E_FAIL_;
        info.description = AnsiToUnicode(e.what());
    }
    // The slot gets the description only; a failed run's full text travels in info.message.
    SetScriptErrorInfo(info.source, info.description);
    return info;
}
