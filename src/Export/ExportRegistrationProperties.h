#pragma once

#include "Export/ExportScriptContext.h"
#include "Services/Options/RegistrationParam.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

// One registration parameter of an exported batch or document: its name and value, read from the list on
// each call. It is bound to its place in the list; a place the list no longer has reads as a deleted object.
class CExportRegistrationProperty : public CDispatchImpl
{
public:
    CExportRegistrationProperty(const TExportScriptContext& context, const CRegistrationParams* parameters,
                                int32_t index);

    const CRegistrationParam& Parameter() const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    TExportScriptContext m_context;
    const CRegistrationParams* m_parameters;
    int32_t m_index;
};

// The registration parameters of an exported batch or document, read-only. Names are compared exactly.
class CExportRegistrationProperties : public CDispatchImpl
{
public:
    CExportRegistrationProperties(const TExportScriptContext& context, const CRegistrationParams* parameters);

    int32_t GetCount() const;
    CPtr<CExportRegistrationProperty> GetItem(int32_t index) const;
    bool Has(const CUnicodeString& name) const;
    // The value of the first parameter of the name; ERR_PY_REG_PARAM_ABSENT when none has it.
    CUnicodeString GetValue(const CUnicodeString& name) const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    const CRegistrationParam* Find(const CUnicodeString& name) const;

    TExportScriptContext m_context;
    const CRegistrationParams* m_parameters;
    QList<CPtr<CExportRegistrationProperty>> m_properties;
};
