#pragma once

#include "Platform/Objects/Array.h"
#include "Workspace/Scripts/ScriptFoundBarcode.h"

// The barcodes one search of a script found, in the order the search reported them. It never changes.
class CScriptFoundBarcodes : public CDispatchImpl
{
public:
    // Fails with the name errors of CScriptFoundBarcode when a result has a code without a name.
    explicit CScriptFoundBarcodes(const CArray<VexaBarcodes::CFoundBarcode>& found);

    int32_t Count() const { return int32_t(m_barcodes.size()); }
    // ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE outside the list.
    CPtr<CScriptFoundBarcode> Item(int32_t index) const;

    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    QList<CPtr<CScriptFoundBarcode>> m_barcodes;
};
