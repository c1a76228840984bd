/*
 * Stands for one registration parameter in scripts without holding a copy of its data: each read
 * of a value or flag looks the parameter up in the owner's list. Attach binds the object to an
 * index and a name; the index is the quick way in, and the name decides whether it still fits.
 * Writes go through the collection's static Change, so they meet the same export check and report
 * as the collection's own edits. The list of possible values is a separate script object that
 * calls back into this one and shares its deleted mark.
 */
#include "Workspace/Scripts/ScriptRegistrationProperty.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Items/WorkspaceItem.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/ScriptRegistrationProperties.h"

using namespace Qt::StringLiterals;

CScriptRegistrationProperty::CScriptRegistrationProperty(CWorkspaceItem* owner, int32_t index) : m_owner(owner)
{
    PY_ASSERT(owner);
    // The list must exist before Attach runs, because Attach clears the deleted mark on it too.
    // Both callbacks hold a plain pointer to this object, which is why the destructor marks the
    // list deleted.
    m_possibleValues =
        MakeObject<CScriptValues>([this]() -> const CArray<CUnicodeString>& { return Record().PossibleValues; },
                                  [this](const std::function<void(CArray<CUnicodeString>&)>& change) {
                                      // The list is part of the parameter: the change is refused like any other while the batch is
                                      // being exported, and marks the owner modified so that the next save writes it.
                                      SetField([&](CRegistrationParam& record) { change(record.PossibleValues); });
                                  });
    Attach(index);
}

CScriptRegistrationProperty::~CScriptRegistrationProperty()
{
    // A script may still hold the list: it must never reach this object again.
    m_possibleValues->MarkDeleted();
}

void CScriptRegistrationProperty::Attach(int32_t index)
{
    const CRegistrationParams& params = CScriptRegistrationProperties::ParamsOf(*m_owner);
    // The index comes from the collection, not from a script, so a bad one is an internal error
    // and not a script error.
    PY_ASSERT(index >= 0 && index < params.GetSize());
    m_index = index;
    m_name = params[index].Name;
    MarkAlive();
}

void CScriptRegistrationProperty::MarkDeleted()
{
    m_deleted = true;
    // The list object can be held by a script on its own, so it has to carry the mark as well.
    m_possibleValues->MarkDeleted();
}

void CScriptRegistrationProperty::MarkAlive()
{
    m_deleted = false;
    m_possibleValues->MarkAlive();
}

const CRegistrationParam& CScriptRegistrationProperty::Record() const
{
    const CRegistrationParams& params = CScriptRegistrationProperties::ParamsOf(*m_owner);
    // The reference points into the owner's list and is good only until that list changes, so it
    // is fetched anew for each use.
    return params[IndexIn(params)];
}

int32_t CScriptRegistrationProperty::IndexIn(const CRegistrationParams& params) const
{
    CheckNotDeleted(m_deleted);
    // The binding is renewed after every reported change; a change that was not reported may have moved
    // the parameter, which is then found again by its name.
    if (m_index < params.GetSize() && params[m_index].Name == m_name)
        return m_index;
    // Bound to C at 2 in A, B, C: if B is removed, 2 is past the end and the search gives 1; if X
    // is put in front, place 2 holds B and the search gives 3. The stored index stays as it was
    // until the next Attach.
    const int32_t index = IndexOfRegistrationParam(params, m_name);
    // A parameter that can't be found by name is reported just like a deleted object.
    CheckNotDeleted(index < 0);
    return index;
}

const CUnicodeString& CScriptRegistrationProperty::GetName() const
{
    CheckNotDeleted(m_deleted);
    // This is the name taken at the last Attach; the owner's list isn't consulted.
    return m_name;
}

CUnicodeString CScriptRegistrationProperty::GetValue() const
{
    return Record().Value;
}

void CScriptRegistrationProperty::SetValue(const CUnicodeString& value)
{
    // Called only for its checks: a deleted object or a vanished parameter raises its error before
    // Change is entered. The index is then looked up again in the list that Change hands over.
    Record();
    CScriptRegistrationProperties::Change(
        *m_owner,
        [&](CRegistrationParams& params) { params[IndexIn(params)].Value = value.left(MaxRegistrationValueLength); },
        true);
}

void CScriptRegistrationProperty::SetField(const std::function<void(CRegistrationParam&)>& change)
{
    Record();
    // Passing false skips the renaming of the batch, which follows parameter values and not
    // comments, flags or possible values.
    CScriptRegistrationProperties::Change(
        *m_owner, [&](CRegistrationParams& params) { change(params[IndexIn(params)]); }, false);
}

const CPtr<CScriptValues>& CScriptRegistrationProperty::GetPossibleValues() const
{
    CheckNotDeleted(m_deleted);
    return m_possibleValues;
}

const CMemberTable& CScriptRegistrationProperty::MemberTable()
{
    using Self = CScriptRegistrationProperty;
    // "Name" and "PossibleValues" have no put, so a script can't rename a parameter or swap its
    // list, though it can edit the list's contents through the object it gets.
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Name"_s, 0x60020000, [](Self& self) { return CVariant(self.GetName()); })
            .Get(u"value"_s, 0x60020001, [](Self& self) { return CVariant(self.GetValue()); })
            .Put(u"value"_s, 0x60020001, VarType::String,
                 [](Self& self, const CVariant& v) { self.SetValue(v.StringValue()); })
            .Get(u"Comment"_s, 0x60020003, [](Self& self) { return CVariant(self.Record().Comment); })
            .Put(u"Comment"_s, 0x60020003, VarType::String,
                 [](Self& self, const CVariant& v) {
                     self.SetField([&](CRegistrationParam& record) { record.Comment = v.StringValue(); });
                 })
            .Get(u"IsReadOnly"_s, 0x60020005, [](Self& self) { return CVariant(self.Record().IsReadOnly); })
            .Put(u"IsReadOnly"_s, 0x60020005, VarType::I4,
                 [](Self& self, const CVariant& v) {
                     // The flag arrives as a number and is turned into a bool before it is stored.
                     self.SetField([&](CRegistrationParam& record) { record.IsReadOnly = IsVariantTrue(v); });
                 })
            .Get(u"IsRequired"_s, 0x60020007, [](Self& self) { return CVariant(self.Record().IsRequired); })
            .Put(u"IsRequired"_s, 0x60020007, VarType::I4,
                 [](Self& self, const CVariant& v) {
                     self.SetField([&](CRegistrationParam& record) { record.IsRequired = IsVariantTrue(v); });
                 })
            .Get(u"PossibleValues"_s, 0x60020009, [](Self& self) { return CVariant(self.GetPossibleValues()); })
            .Table();
    return table;
}
