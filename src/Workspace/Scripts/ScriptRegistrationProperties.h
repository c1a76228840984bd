#pragma once

#include "Services/Options/RegistrationParam.h"
#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Workspace/Scripts/ScriptRegistrationProperty.h"

#include <functional>

class CWorkspaceItem;

// A script's view of the registration parameters of one batch or document: one property object per
// parameter, in the owner's order, the same object for a parameter as long as it keeps its name.
class CScriptRegistrationProperties : public CDispatchImpl
{
public:
    explicit CScriptRegistrationProperties(CWorkspaceItem* owner);
    ~CScriptRegistrationProperties() override;

    // The owner's parameters (a batch's or a document's); an internal error for other items.
    static const CRegistrationParams& ParamsOf(const CWorkspaceItem& owner);
    // Makes a script's change of the owner's parameters: refused while the owner's batch is being
    // exported; then the change, the report to the workspace and, when renames, the renaming of a batch
    // named after its values. A script may store any value, read-only or not; a refused rename's error goes
    // on with the change stored and reported.
    static void Change(CWorkspaceItem& owner, const std::function<void(CRegistrationParams&)>& change, bool renames);

    // Binds the property objects to the owner's present parameters again: objects whose parameter is
    // still there (by name) stay, the others are marked deleted and let go.
    void Resync();
    void MarkDeleted();
    void MarkAlive();

    int32_t Count() const;
    CPtr<CScriptRegistrationProperty> Item(int32_t index) const;
    bool Has(const CUnicodeString& name) const;
    CUnicodeString Value(const CUnicodeString& name) const;
    void SetValue(const CUnicodeString& name, const CUnicodeString& value);
    CPtr<CScriptRegistrationProperty> Add(const CUnicodeString& name);
    CPtr<CScriptRegistrationProperty> InsertAt(const CUnicodeString& name, int32_t position);
    void Delete(const CUnicodeString& name);
    void DeleteAt(int32_t position);
    void DeleteAll();

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    const CRegistrationParams& Params() const;
    // The index of the parameter of the name; ERR_PY_REG_PARAM_ABSENT when none has it.
    int32_t IndexOf(const CUnicodeString& name) const;
    CPtr<CScriptRegistrationProperty> Insert(const CUnicodeString& name, int32_t position);
    void Remove(int32_t position, int32_t count);

    CWorkspaceItem* m_owner;
    QList<CPtr<CScriptRegistrationProperty>> m_properties;
    bool m_deleted = false;
};
