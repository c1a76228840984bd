#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"

namespace VexaBarcodes
{
struct CFoundBarcode;
}

// A barcode that a script's search found, as copies taken when it was made: it stays readable after its
// page left the workspace. The names are those of BarcodeNames.h.
class CScriptFoundBarcode : public CDispatchImpl
{
public:
    // A type or orientation code without a name gives its error (the orientation's is tested first).
    explicit CScriptFoundBarcode(const VexaBarcodes::CFoundBarcode& found);

    const CPtr<CScriptPageRect>& GetRect() const { return m_rect; }
    const CUnicodeString& GetValue() const { return m_value; }
    const CUnicodeString& GetType() const { return m_type; }
    const CUnicodeString& GetOrientation() const { return m_orientation; }

    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CUnicodeString m_orientation;
    CUnicodeString m_type;
    CUnicodeString m_value;
    CPtr<CScriptPageRect> m_rect;
};
