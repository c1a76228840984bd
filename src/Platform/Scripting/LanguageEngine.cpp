#include "Platform/Scripting/LanguageEngine.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/JScriptEngine.h"
#include "Platform/Scripting/ScriptErrorInfo.h"
#include "Platform/Scripting/VBScript/VBScriptEngine.h"

using namespace Qt::StringLiterals;

CPtr<ILanguageEngine> CreateLanguageEngine(const CUnicodeString& language, const CPtr<IScriptEngineSite>& site,
                                           bool checkOnly)
{
    if (language.compare(u"JavaScript"_s, Qt::CaseInsensitive) == 0 ||
        language.compare(u"JScript"_s, Qt::CaseInsensitive) == 0)
        return MakeObject<CJScriptEngine>(site, checkOnly);
    if (language.compare(u"VBScript"_s, Qt::CaseInsensitive) == 0)
        return MakeObject<CVBScriptEngine>(site, checkOnly);
    GenerateCheck(u"ERR_PY_SCRIPT_LANGUAGE_NOT_AVAILABLE"_s, language);
}

QStringList AvailableScriptLanguages()
{
    return {u"JavaScript"_s, u"VBScript"_s};
}

void ThrowScriptFailure(int32_t hresult)
{
    CUnicodeString source;
    CUnicodeString description;
    ReadScriptErrorInfo(source, description);
    ThrowCOMException(hresult, description);
}
