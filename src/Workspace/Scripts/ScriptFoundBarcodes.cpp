/*
 * Wraps the results of one search as a collection that scripts can count, index and enumerate.
 */
#include "Workspace/Scripts/ScriptFoundBarcodes.h"

#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"

using namespace Qt::StringLiterals;

CScriptFoundBarcodes::CScriptFoundBarcodes(const CArray<VexaBarcodes::CFoundBarcode>& found)
{
    // An error from one result leaves the constructor, so a script gets the complete list or none
    // at all.
    for (const VexaBarcodes::CFoundBarcode& barcode : found)
        m_barcodes.append(MakeObject<CScriptFoundBarcode>(barcode));
}

CPtr<CScriptFoundBarcode> CScriptFoundBarcodes::Item(int32_t index) const
{
    // Indexes start at 0: with three barcodes 0 to 2 are valid, while -1 and 3 fail.
    if (index < 0 || index >= m_barcodes.size())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    return m_barcodes[index];
}

const CMemberTable& CScriptFoundBarcodes::MemberTable()
{
    using Self = CScriptFoundBarcodes;
    static const CMemberTable table =
        CMembers<Self>()
            .Collection([](Self& self) { return CVariant(MakeObjectEnum(self.m_barcodes)); },
                        [](Self& self, int32_t index) { return CVariant(self.Item(index)); },
                        [](Self& self) { return CVariant(self.Count()); })
            .Table();
    return table;
}
