/*
 * Stores the scripts of a batch type and finds them by name or event. The list keeps the global
 * module at index 0 and the other scripts after it. Reading restores that module when the stored
 * list is empty, and both lookups skip it, so code that adds or removes scripts must leave entry 0
 * in place.
 */
#include "Workspace/BatchTypes/BatchTypeScript.h"

#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

using namespace Qt::StringLiterals;

namespace
{
// These texts are what the files hold, so changing one cuts stored scripts off from their event.
// The entry with the null name ends the table and must stay last.
const CEnumItem ScriptEventNames[] = {{ScriptEvent::None, ""},
                                      {ScriptEvent::OnStationStarted, "OnStationStarted"},
                                      {ScriptEvent::OnStationClosing, "OnStationClosing"},
                                      {ScriptEvent::OnScanCompleted, "OnScanCompleted"},
                                      {ScriptEvent::OnPageAdded, "OnPageAdded"},
                                      {ScriptEvent::OnBatchCreated, "OnBatchCreated"},
                                      {ScriptEvent::OnDocumentCreated, "OnDocumentCreated"},
                                      {ScriptEvent::OnBatchItemDeleting, "OnBatchItemDeleting"},
                                      {ScriptEvent::OnPageTransforming, "OnPageTransforming"},
                                      {ScriptEvent::OnPageTransformed, "OnPageTransformed"},
                                      {ScriptEvent::OnBatchExporting, "OnBatchExporting"},
                                      {ScriptEvent::OnBatchExported, "OnBatchExported"},
                                      {0, nullptr}};

int32_t LastScriptLanguage()
{
    const CSetup<CUnicodeString> setting(u"Shell/Script"_s, u"LastScriptLanguage"_s, u"JavaScript"_s);
    // The comparison is exact: any stored text other than JavaScript selects VBScript.
    return setting.Get() == u"JavaScript"_s ? ScriptLanguage::JavaScript : ScriptLanguage::VBScript;
}
} // namespace

CBatchTypeScript::CBatchTypeScript() : Language(LastScriptLanguage())
{
}

void CBatchTypeScript::Serialize(CXmlElement element, bool reading)
{
    // Written even when it is the default, because a new script's language depends on the
    // last-used setting and may differ when the file is read.
    SerializeEnumValue(element, reading, Language, u"Language"_s, ScriptLanguageNames);
    if (reading || Event != ScriptEvent::None)
        SerializeEnumValue(element, reading, Event, u"Event"_s, ScriptEventNames);
    if (reading || !Name.isEmpty())
        XmlSerializeString(element, reading, Name, u"Name"_s);
    XmlSerializeString(element, reading, Script, u"Script"_s);
}

void CBatchTypeScripts::Serialize(CXmlElement batchTypeElement, bool reading)
{
    if (!reading) {
        // No Scripts element is written for an empty list.
        if (IsEmpty())
            return;
        const CXmlElement list = GetOrCreateChildElement(batchTypeElement, false, u"Scripts"_s);
        for (CBatchTypeScript& script : *this)
            script.Serialize(GetOrCreateChildElement(list, false, u"Script"_s), false);
        return;
    }
    const CXmlElement list = GetOrCreateChildElement(batchTypeElement, true, u"Scripts"_s);
    // Without the element the list keeps what it had, which for a new batch type is the global
    // module from its constructor.
    if (!list)
        return;
    // Drops the entries already there, such as the module the constructor added. Otherwise three
    // stored scripts would give four entries, with the stored global module pushed to index 1.
    FreeBuffer();
    for (CXmlElement item : list.children("Script")) {
        CBatchTypeScript script;
        script.Serialize(item, true);
        Add(std::move(script));
    }
    // The rest of the system relies on the global module.
    if (IsEmpty())
        Add(CBatchTypeScript());
}

bool CBatchTypeScripts::IsNameTaken(const CUnicodeString& name) const
{
    // The separator's text is reserved, since a script of that name could not be told from a
    // toolbar separator.
    return name == ScriptToolbarSeparator || IndexOfName(name) >= 0;
}

int32_t CBatchTypeScripts::IndexOfName(const CUnicodeString& name) const
{
    // Starts after the global module, so the result is -1 or at least 1. Of several equal names
    // the first is found.
    for (int32_t i = 1; i < GetSize(); ++i) {
        if ((*this)[i].Name == name)
            return i;
    }
    return -1;
}

int32_t CBatchTypeScripts::IndexOfEvent(int32_t event) const
{
    // Also skips the global module. When several scripts have the same event, only the first is
    // found, and asking for ScriptEvent::None finds the first script without an event.
    for (int32_t i = 1; i < GetSize(); ++i) {
        if ((*this)[i].Event == event)
            return i;
    }
    return -1;
}
