#pragma once

#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"

#include <QString>

// The export scripts of the end-to-end exports, one per language. Each saves every top-level item as a
// TIFF file named after the registration value "Customer" into the folder of the value "Target", copies
// the batch's attachment "cover" beside them, marks what it saved and makes the folder the result path;
// the batch's script property "Exported by" gets the task and the batch type through the global module.
inline const struct
{
    int32_t language;
    QString module;
    QString script;
} ExportScriptSamples[] = {
    {ScriptLanguage::JavaScript, QString::fromUtf16(u"function Mark(text) { return '[' + text + ']'; }"),
     QString::fromUtf16(uR"(var folder = RegistrationProperties.value("Target");
var options = NewImageSavingOptions();
options.Format = "tif";
options.AddProperFileExt = true;
for (var i = 0; i < Children.Count; i++) {
    var item = Children.Item(i);
    CheckCanceled();
    item.SaveAs(folder + "/" + RegistrationProperties.value("Customer") + "-" + item.Name, options);
    item.IsExported = true;
    NotifyProcessingProgress(i + 1, Children.Count - i - 1);
}
Attachments.SaveToFile("cover", folder + "/cover.bin");
ScriptProperties.Set("Exported by", GlobalModule.Mark(ScriptEnvInfo + " " + Type.Name));
ResultPath = folder;)")},
    {ScriptLanguage::VBScript,
     QString::fromUtf16(u"Function Mark(text)\n    Mark = \"[\" & text & \"]\"\nEnd Function"),
     QString::fromUtf16(uR"(Dim folder, options, item
folder = RegistrationProperties.value("Target")
Set options = NewImageSavingOptions()
options.Format = "tif"
options.AddProperFileExt = True
For Each item In Children
    CheckCanceled
    item.SaveAs folder & "/" & RegistrationProperties.value("Customer") & "-" & item.Name, options
    item.IsExported = True
    NotifyProcessingProgress item.index + 1, Children.Count - item.index - 1
Next
Attachments.SaveToFile "cover", folder & "/cover.bin"
ScriptProperties.Set "Exported by", GlobalModule.Mark(ScriptEnvInfo & " " & Type.Name)
ResultPath = folder)")},
};

// The script host's classes, registered while it lives, as the programs register them.
class CScriptHostRegistration
{
public:
    CScriptHostRegistration() { RegisterScriptingSupportClasses(); }
    CScriptHostRegistration(const CScriptHostRegistration&) = delete;
    CScriptHostRegistration& operator=(const CScriptHostRegistration&) = delete;
    ~CScriptHostRegistration()
    {
        for (const CUnicodeString& name : {ScriptHostClass::ScriptingEnvironment, ScriptHostClass::ScriptUnit,
                                           ScriptHostClass::Script, ScriptHostClass::ExportScriptModule})
            UnregisterCreateObjectFunction(name);
    }
};
