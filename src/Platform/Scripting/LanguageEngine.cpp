/*
 * Makes the script engine that fits a language name, counts the engines by language, and turns the
 * error text a site left on the thread into a thrown CScriptFailure. The name tests ignore case,
 * and both JavaScript names share one counter.
 */
#include "Platform/Scripting/LanguageEngine.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/JScriptEngine.h"
#include "Platform/Scripting/ScriptErrorInfo.h"
#include "Platform/Scripting/ScriptFailure.h"
#include "Platform/Scripting/VBScript/VBScriptEngine.h"

using namespace Qt::StringLiterals;

namespace
{
bool IsJavaScript(const CUnicodeString& language)
{
    return language.compare(u"JavaScript"_s, Qt::CaseInsensitive) == 0 ||
           language.compare(u"JScript"_s, Qt::CaseInsensitive) == 0;
}

bool IsVBScript(const CUnicodeString& language)
{
    return language.compare(u"VBScript"_s, Qt::CaseInsensitive) == 0;
}

int64_t g_javaScriptEngines = 0;
int64_t g_vbScriptEngines = 0;
} // namespace

CPtr<ILanguageEngine> CreateLanguageEngine(const CUnicodeString& language, const CPtr<IScriptEngineSite>& site,
                                           bool checkOnly)
{
    if (IsJavaScript(language)) {
        // Counted before the engine is built, so an engine whose constructor throws counts too.
        ++g_javaScriptEngines;
        return MakeObject<CJScriptEngine>(site, checkOnly);
    }
    if (IsVBScript(language)) {
        ++g_vbScriptEngines;
        return MakeObject<CVBScriptEngine>(site, checkOnly);
    }
    // Raises the check error instead of returning an engine; neither counter has moved by then.
    GenerateCheck(u"ERR_PY_SCRIPT_LANGUAGE_NOT_AVAILABLE"_s, language);
}

int64_t CreatedLanguageEngineCount(const CUnicodeString& language)
{
    return IsJavaScript(language) ? g_javaScriptEngines : IsVBScript(language) ? g_vbScriptEngines : 0;
}

QStringList AvailableScriptLanguages()
{
    return {u"JavaScript"_s, u"VBScript"_s};
}

void ThrowScriptFailure(int32_t hresult, const CUnicodeString& description)
{
    CUnicodeString source;
    CUnicodeString message;
    // Taking the information empties it, so a later failure cannot pick up this text. With none
    // left, the message stays empty.
    ReadScriptErrorInfo(source, message);
    // Without a description, Raised() gives the same text as the exception's message.
    throw CScriptFailure(hresult, message, description.isEmpty() ? message : description);
}
