/*
 * Turns script records into editor holders and copies the committed results back. Each holder gets
 * a new script object filled from its record, so a commit in the editor reaches that object only,
 * and the record changes when a Store function runs. Both directions rely on position: holder 0 is
 * the editable script and holder 1 the global module.
 */
#include "ScriptEditor/Model/ScriptHolderLists.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "ScriptEditor/Model/MemberCatalogue.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"

using namespace Qt::StringLiterals;

namespace
{
// Records keep the language as a number and script objects as a name; this converts one way and
// LanguageOf the other.
template <class TObject>
CPtr<TObject> NewObject(const CUnicodeString& className, const CUnicodeString& text, int32_t language)
{
    CPtr<TObject> object = CreateObject<TObject>(className);
    PY_ASSERT(object);
    object->SetLanguage(GetScriptLanguageName(language));
    object->SetText(text);
    return object;
}

CCommonScriptHolder* ScriptHolder(const CUnicodeString& name, const CUnicodeString& text, int32_t language,
                                  int32_t kind, bool readOnly)
{
    return new CScriptHolder(NewObject<IScript>(ScriptHostClass::Script, text, language), name, kind, readOnly);
}

CCommonScriptHolder* ModuleHolder(const CUnicodeString& text, int32_t language, int32_t kind)
{
    return new CScriptUnitHolder(NewObject<IScriptUnit>(ScriptHostClass::ScriptUnit, text, language),
                                 Messages::Text(u"MSG_PY_WORKSPACE_SCRIPT_MODULE"_s), kind, false);
}

int32_t LanguageOf(const CUnicodeString& name)
{
    // Every name other than VBScript maps to JavaScript.
    return name == u"VBScript" ? ScriptLanguage::VBScript : ScriptLanguage::JavaScript;
}

// Takes the saved text and language of a holder into a record's fields; true when they changed.
bool Take(const CCommonScriptHolder& holder, CUnicodeString& text, int32_t& language)
{
    // Reads the stored values, not the edited ones, so edits that were never committed are left
    // out.
    const CUnicodeString storedText = holder.GetStoredText();
    const int32_t storedLanguage = LanguageOf(holder.GetStoredLanguage());
    // The comparison has to come before the assignments below, which overwrite the old values.
    const bool changed = storedText != text || storedLanguage != language;
    text = storedText;
    language = storedLanguage;
    return changed;
}
} // namespace

void MakeBatchTypeScriptHolders(const CBatchTypeScripts& scripts, int32_t chosen,
                                CPointerArray<CCommonScriptHolder>& holders)
{
    // Record 0 is the global module, so a named script can only be chosen from index 1.
    PY_ASSERT(chosen >= 1 && chosen < scripts.GetSize());
    const CBatchTypeScript& script = scripts[chosen];
    holders.Add(ScriptHolder(script.Name, script.Script, script.Language, ScriptKind::BatchTypeScript, false));
    holders.Add(ModuleHolder(scripts[0].Script, scripts[0].Language, ScriptKind::BatchTypeModule));
    // With four records and 2 chosen, the holders are script 2, the module from record 0, then
    // scripts 1 and 3. The list must be empty on entry for StoreBatchTypeScripts to find the first
    // two at 0 and 1.
    for (int32_t index = 1; index < scripts.GetSize(); ++index)
        if (index != chosen)
            holders.Add(ScriptHolder(scripts[index].Name, scripts[index].Script, scripts[index].Language,
                                     ScriptKind::BatchTypeScript, true));
}

bool StoreBatchTypeScripts(const CPointerArray<CCommonScriptHolder>& holders, CBatchTypeScripts& scripts,
                           int32_t chosen)
{
    PY_ASSERT(holders.GetSize() >= 2 && chosen >= 1 && chosen < scripts.GetSize());
    // The index must be the one the holders were made with, or the text lands in another script's
    // record. The read-only holders from position 2 on are not written back.
    const bool script = Take(*holders[0], scripts[chosen].Script, scripts[chosen].Language);
    // Each result goes into its own variable first; calling Take inside the || would skip the
    // module whenever the script had changed.
    const bool module = Take(*holders[1], scripts[0].Script, scripts[0].Language);
    return script || module;
}

void MakeExportScriptHolders(const CScriptExportOptions& options, CPointerArray<CCommonScriptHolder>& holders)
{
    holders.Add(ScriptHolder(Messages::Text(u"MSG_PY_EXPORT_SCRIPT"_s), options.Script, options.Language,
                             ScriptKind::ExportScript, false));
    // The module is added second because StoreExportScripts reads it from position 1.
    holders.Add(ModuleHolder(options.ModuleScript, options.ModuleLanguage, ScriptKind::ExportModule));
}

bool StoreExportScripts(const CPointerArray<CCommonScriptHolder>& holders, CScriptExportOptions& options)
{
    PY_ASSERT(holders.GetSize() >= 2);
    // As with the batch types, both calls run before the results are combined, so both records are
    // brought up to date.
    const bool script = Take(*holders[0], options.Script, options.Language);
    const bool module = Take(*holders[1], options.ModuleScript, options.ModuleLanguage);
    return script || module;
}
