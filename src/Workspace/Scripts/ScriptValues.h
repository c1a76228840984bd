#pragma once

#include "Platform/Objects/Array.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

#include <functional>

// A script's view of a list of texts that lives elsewhere (the possible values of a registration
// parameter). The list is asked for at every call, so the view never keeps an address that its owner may
// have moved. Names are compared with case. Once marked deleted (its owner left the tree) every member
// fails with ERR_PY_OBJECT_DELETED. Every change is reported to the owner, which marks what holds the
// list modified, so that the change is saved with it.
class CScriptValues : public CDispatchImpl
{
public:
    using ListFunction = std::function<const CArray<CUnicodeString>&()>;
    // Runs a change of the list for the owner, which may refuse it before it runs, hands the change the
    // list and marks what holds the list modified after it ran.
    using EditFunction = std::function<void(const std::function<void(CArray<CUnicodeString>&)>& change)>;

    CScriptValues(ListFunction list, EditFunction edit);

    void MarkDeleted() { m_deleted = true; }
    void MarkAlive() { m_deleted = false; }

    int32_t Count() const;
    CUnicodeString Item(int32_t index) const;
    bool Has(const CUnicodeString& name) const;
    void Add(const CUnicodeString& name);
    void Delete(const CUnicodeString& name);
    void DeleteAll();

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }
    void CheckAlive() const;

private:
    void Edit(const std::function<void(CArray<CUnicodeString>&)>& change);

    const CArray<CUnicodeString>& List() const;

    ListFunction m_list;
    EditFunction m_edit;
    bool m_deleted = false;
};

// A value list that holds its own texts (the barcode types and orientations of search options).
class COwnScriptValues : public CScriptValues
{
public:
    COwnScriptValues()
        : CScriptValues([this]() -> const CArray<CUnicodeString>& { return m_ownValues; },
                        [this](const std::function<void(CArray<CUnicodeString>&)>& change) { change(m_ownValues); })
    {
    }
    const CArray<CUnicodeString>& Values() const { return m_ownValues; }

private:
    CArray<CUnicodeString> m_ownValues;
};
