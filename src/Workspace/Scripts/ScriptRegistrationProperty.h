#pragma once

#include "Services/Options/RegistrationParam.h"
#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Workspace/Scripts/ScriptValues.h"

class CWorkspaceItem;

// A script's view of one registration parameter of a batch or document, bound to the parameter of its
// name in the owner's list. Its collection rebinds it after every change of the owner and marks it deleted
// when its parameter is gone, when the owner leaves the tree, and when the collection lets it go.
class CScriptRegistrationProperty : public CDispatchImpl
{
public:
    CScriptRegistrationProperty(CWorkspaceItem* owner, int32_t index);
    ~CScriptRegistrationProperty() override;

    // Binds the object to the owner's parameter at the index, takes its name and clears the marks.
    void Attach(int32_t index);
    void MarkDeleted();
    void MarkAlive();
    bool IsDeleted() const { return m_deleted; }

    const CUnicodeString& GetName() const;
    // The name it was bound by, also while it is marked deleted.
    const CUnicodeString& GetNameUnchecked() const { return m_name; }
    CUnicodeString GetValue() const;
    void SetValue(const CUnicodeString& value);
    const CPtr<CScriptValues>& GetPossibleValues() const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    // The bound parameter; ERR_PY_OBJECT_DELETED while the mark is set.
    const CRegistrationParam& Record() const;
    // The parameter's place in the list.
    int32_t IndexIn(const CRegistrationParams& params) const;
    void SetField(const std::function<void(CRegistrationParam&)>& change);

    CWorkspaceItem* m_owner;
    int32_t m_index = -1;
    CUnicodeString m_name;
    CPtr<CScriptValues> m_possibleValues;
    bool m_deleted = false;
};
