#pragma once

#include "Platform/Objects/Array.h"
#include "Services/Text/XmlSerialize.h"

#include <cstdint>

// The workstation events that run a script of the batch type; None for scripts run from the toolbar.
namespace ScriptEvent
{
enum : int32_t
{
    None = 0,
    OnStationStarted = 1,
    OnStationClosing = 2,
    OnScanCompleted = 3,
    OnPageAdded = 4,
    OnBatchCreated = 5,
    OnDocumentCreated = 6,
    OnBatchItemDeleting = 7,
    OnPageTransforming = 8,
    OnPageTransformed = 9,
    OnBatchExporting = 10,
    OnBatchExported = 11
};
}

// One script of a batch type: the global module (no name) or a named script.
class CBatchTypeScript
{
public:
    // The language of a new script is the one last chosen ("Shell/Script"/"LastScriptLanguage").
    CBatchTypeScript();

    CUnicodeString Name;
    CUnicodeString Script;
    // ScriptLanguage::JavaScript or VBScript.
    int32_t Language;
    int32_t Event = ScriptEvent::None;

    // One script inside its "Script" element.
    void Serialize(CXmlElement element, bool reading);
};

// The scripts of a batch type: element 0 is the global module, whose declarations the others share; the
// named scripts follow. Lookups never find the global module.
class CBatchTypeScripts : public CArray<CBatchTypeScript>
{
public:
    // The element "Scripts" of the batch type's element. Reading an absent element leaves the list as it
    // was; a list read without any script gets a new global module.
    void Serialize(CXmlElement batchTypeElement, bool reading);

    // True for the separator text of the script toolbar and for the name of any named script (with case).
    bool IsNameTaken(const CUnicodeString& name) const;
    // The index (from 1) of the first named script with exactly that name, or -1.
    int32_t IndexOfName(const CUnicodeString& name) const;
    // The index (from 1) of the first named script run by the event, or -1.
    int32_t IndexOfEvent(int32_t event) const;
};
