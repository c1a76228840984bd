/*
 * Stands between script engines and a script space: it passes name lookups to the space, turns
 * engine errors and timeouts into script error info, and hands over the deadline that was set
 * beforehand.
 */
#include "Services/ScriptingSupport/ActiveScriptSite.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Scripting/ScriptErrorInfo.h"
#include "Services/ScriptingSupport/ScriptSpace.h"

using namespace Qt::StringLiterals;

CActiveScriptSite::CActiveScriptSite(CScriptSpace* space, bool noUserInterface)
    : m_space(space), m_noUserInterface(noUserInterface)
{
}

void CActiveScriptSite::SetDeadline(int32_t milliseconds)
{
    if (milliseconds <= 0)
        m_deadline.reset();
    else
        m_deadline = CScriptDeadline::After(std::chrono::milliseconds(milliseconds), this);
}

CPtr<IDispatch> CActiveScriptSite::GetNamedItem(const CUnicodeString& name)
{
    return m_space ? m_space->GetNamedObject(name) : CPtr<IDispatch>();
}

void CActiveScriptSite::OnScriptError(const CScriptEngineError& error)
{
    CUnicodeString source = error.source;
    CUnicodeString description = error.description;
    // The stored error info is consulted only when the engine gave neither text; one of them alone
    // is used as it is.
    if (source.isEmpty() && description.isEmpty())
        ReadScriptErrorInfo(source, description);
    if (!m_prefix.isEmpty())
        description = m_prefix + u' ' + description;
    if (error.line >= 0) {
        if (error.column >= 0)
            description += u" (line %1, pos %2)"_s.arg(error.line + 1).arg(error.column + 1);
        else
            description += u" (line %1)"_s.arg(error.line + 1);
    }
    SetScriptErrorInfo(source, description);
}

void CActiveScriptSite::OnScriptTimeout()
{
    m_deadline.reset();
    SetScriptErrorInfo(Messages::Text(u"MSG_PY_SCRIPT_SUPPORT"_s),
                       Messages::Text(ScriptRunStoppedByOperator() ? u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s
                                                                   : u"ERR_PY_SCRIPT_TIMEOUT"_s));
}

ScriptDeadline CActiveScriptSite::TakeDeadline()
{
    // The exchange leaves the site without a deadline, whereas a plain move would leave the
    // optional engaged.
    return std::exchange(m_deadline, std::nullopt);
}
