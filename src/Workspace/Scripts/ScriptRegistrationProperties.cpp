/*
 * Gives scripts indexed and named access to the registration parameters of a batch or document,
 * while the parameters themselves stay in that item. Reads by name go to the owner's live list,
 * whereas counting, indexing and enumeration use a parallel list of property objects. Edits made
 * here pass through Change, which checks, stores and reports them, and then through Resync, which
 * brings the parallel list back into step. The property objects write through the same Change. A
 * shared deleted mark makes calls fail once it is set, and it is passed on to the property
 * objects.
 */
#include "Workspace/Scripts/ScriptRegistrationProperties.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Workspace.h"

#include <QHash>

using namespace Qt::StringLiterals;

CScriptRegistrationProperties::CScriptRegistrationProperties(CWorkspaceItem* owner) : m_owner(owner)
{
    PY_ASSERT(owner);
    const int32_t count = ParamsOf(*owner).GetSize();
    for (int32_t i = 0; i < count; ++i)
        m_properties.append(MakeObject<CScriptRegistrationProperty>(owner, i));
}

CScriptRegistrationProperties::~CScriptRegistrationProperties()
{
    // A script can hold a property object longer than this collection lives; the mark makes its
    // later calls fail instead of reaching for the owner.
    for (const CPtr<CScriptRegistrationProperty>& property : m_properties)
        property->MarkDeleted();
}

const CRegistrationParams& CScriptRegistrationProperties::ParamsOf(const CWorkspaceItem& owner)
{
    // Anything that is not a batch is taken as a document, so the checked cast below is what stops
    // other item types.
    if (owner.GetType() == ItemType::Batch)
        return CheckedCast<CBatch>(&owner)->RegistrationParameters;
    return CheckedCast<CDocument>(&owner)->RegistrationParameters;
}

namespace
{
void ChangeParamsOf(CWorkspaceItem& owner, const std::function<void(CRegistrationParams&)>& change)
{
    if (owner.GetType() == ItemType::Batch)
        CheckedCast<CBatch>(&owner)->RegistrationParameters.Change(change);
    else
        CheckedCast<CDocument>(&owner)->RegistrationParameters.Change(change);
}
} // namespace

void CScriptRegistrationProperties::Change(CWorkspaceItem& owner,
                                           const std::function<void(CRegistrationParams&)>& change, bool renames)
{
    CBatch* batch = owner.GetBatch();
    // This comes before the edit, so a refusal leaves the parameters untouched and nothing is
    // reported.
    batch->CheckNotExporting();
    ChangeParamsOf(owner, change);
    owner.GetWorkspace().OnItemModified(&owner);
    // The name is made from the stored values, hence after the change. A document's own parameters
    // never rename its batch, and a batch without a name schema keeps its name.
    if (renames && &owner == batch && !batch->GetNameSchema().isEmpty())
        batch->GetWorkspace().MakeUniqueName(batch);
}

void CScriptRegistrationProperties::Resync()
{
    QHash<CUnicodeString, int32_t> byName;
    for (int32_t i = 0; i < m_properties.size(); ++i) {
        // Every object starts out marked deleted, and Attach clears the mark of those that find
        // their parameter again. With A, B, C and B removed, A is bound to 0 and C moves from 2 to
        // 1, while B stays marked and is dropped.
        m_properties[i]->MarkDeleted();
        // The unchecked getter is needed because GetName would fail on the mark just set. If two
        // objects share a name, the later index replaces the earlier one in the hash.
        byName.insert(m_properties[i]->GetNameUnchecked(), i);
    }
    const CRegistrationParams& params = ParamsOf(*m_owner);
    QList<CPtr<CScriptRegistrationProperty>> properties;
    for (int32_t i = 0; i < params.GetSize(); ++i) {
        const auto old = byName.constFind(params[i].Name);
        // An object whose mark is already cleared was taken by an earlier parameter of the same
        // name. The second one then gets a new object, so no object stands for two places.
        if (old != byName.cend() && m_properties[*old]->IsDeleted()) {
            const CPtr<CScriptRegistrationProperty>& property = m_properties[*old];
            property->Attach(i);
            properties.append(property);
        } else {
            properties.append(MakeObject<CScriptRegistrationProperty>(m_owner, i));
        }
    }
    // From here on the objects match the owner's parameters one to one and in order, which Item
    // and Insert rely on.
    m_properties = std::move(properties);
}

void CScriptRegistrationProperties::MarkDeleted()
{
    m_deleted = true;
    for (const CPtr<CScriptRegistrationProperty>& property : m_properties)
        property->MarkDeleted();
}

void CScriptRegistrationProperties::MarkAlive()
{
    // Only the marks are cleared and no index is renewed; a property whose parameter has moved
    // finds it by name at its next use.
    m_deleted = false;
    for (const CPtr<CScriptRegistrationProperty>& property : m_properties)
        property->MarkAlive();
}

const CRegistrationParams& CScriptRegistrationProperties::Params() const
{
    // Named lookups and edits reach the list through here, so a deleted collection fails before
    // its owner is touched.
    CheckNotDeleted(m_deleted);
    return ParamsOf(*m_owner);
}

int32_t CScriptRegistrationProperties::IndexOf(const CUnicodeString& name) const
{
    // The index holds only until the list changes, so callers use it at once and don't keep it.
    const int32_t index = IndexOfRegistrationParam(Params(), name);
    if (index < 0)
        GenerateCheck(u"ERR_PY_REG_PARAM_ABSENT"_s, name);
    return index;
}

int32_t CScriptRegistrationProperties::Count() const
{
    CheckNotDeleted(m_deleted);
    return int32_t(m_properties.size());
}

CPtr<CScriptRegistrationProperty> CScriptRegistrationProperties::Item(int32_t index) const
{
    CheckNotDeleted(m_deleted);
    // With three parameters the valid indexes are 0 to 2.
    if (index < 0 || index >= m_properties.size())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    return m_properties[index];
}

bool CScriptRegistrationProperties::Has(const CUnicodeString& name) const
{
    return IndexOfRegistrationParam(Params(), name) >= 0;
}

CUnicodeString CScriptRegistrationProperties::Value(const CUnicodeString& name) const
{
    return Params()[IndexOf(name)].Value;
}

void CScriptRegistrationProperties::SetValue(const CUnicodeString& name, const CUnicodeString& value)
{
    const int32_t index = IndexOf(name);
    // A value that is too long is cut to the limit without an error, unlike a name, which is
    // refused.
    Change(
        *m_owner, [&](CRegistrationParams& params) { params[index].Value = value.left(MaxRegistrationValueLength); },
        true);
    Resync();
}

CPtr<CScriptRegistrationProperty> CScriptRegistrationProperties::Insert(const CUnicodeString& name, int32_t position)
{
    Change(
        *m_owner,
        [&](CRegistrationParams& params) {
            CRegistrationParam param;
            param.Name = name;
            params.InsertAt(param, position);
        },
        true);
    Resync();
    // Resync has just built one object per parameter in order, so the new parameter's object sits
    // at the position it was inserted at.
    return m_properties[position];
}

CPtr<CScriptRegistrationProperty> CScriptRegistrationProperties::Add(const CUnicodeString& name)
{
    const CRegistrationParams& params = Params();
    // The checks run before Change, so a refused name neither alters the list nor marks the owner
    // modified. A name already in the list is refused because parameters are looked up by name.
    if (name.trimmed().isEmpty() || name.size() > MaxRegistrationValueLength ||
        IndexOfRegistrationParam(params, name) >= 0)
        GenerateCheck(u"MSG_PY_REG_PARAM_NAME_IS_BAD"_s);
    return Insert(name, params.GetSize());
}

CPtr<CScriptRegistrationProperty> CScriptRegistrationProperties::InsertAt(const CUnicodeString& name, int32_t position)
{
    const CRegistrationParams& params = Params();
    // A position equal to the size is allowed and appends: with three parameters, 0 to 3 are
    // accepted here, while DeleteAt takes only 0 to 2.
    if (position < 0 || position > params.GetSize())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    if (name.isEmpty() || name.size() > MaxRegistrationValueLength || IndexOfRegistrationParam(params, name) >= 0)
        GenerateCheck(u"MSG_PY_REG_PARAM_NAME_IS_BAD"_s);
    return Insert(name, position);
}

void CScriptRegistrationProperties::Remove(int32_t position, int32_t count)
{
    // The range isn't checked here; callers pass a place they have just looked up or tested.
    Change(
        *m_owner, [&](CRegistrationParams& params) { params.DeleteAt(position, count); }, true);
    Resync();
}

void CScriptRegistrationProperties::Delete(const CUnicodeString& name)
{
    Remove(IndexOf(name), 1);
}

void CScriptRegistrationProperties::DeleteAt(int32_t position)
{
    if (position < 0 || position >= Params().GetSize())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    Remove(position, 1);
}

void CScriptRegistrationProperties::DeleteAll()
{
    // An empty list also goes through Change with a count of 0, so the export check and the report
    // still take place.
    Remove(0, Params().GetSize());
}

const CMemberTable& CScriptRegistrationProperties::MemberTable()
{
    using Self = CScriptRegistrationProperties;
    using Args = std::span<const CVariant>;
    // The table is built once, at the first call, and shared by all objects; the handlers
    // therefore get their object as an argument. The get and put of "value" share one id because
    // they are two sides of the same member.
    static const CMemberTable table =
        CMembers<Self>()
            .Collection(
                [](Self& self) {
                    // The enumerator is made straight from the object list and not through Params,
                    // so the mark has to be tested here.
                    CheckNotDeleted(self.m_deleted);
                    return CVariant(MakeObjectEnum(self.m_properties));
                },
                [](Self& self, int32_t index) { return CVariant(self.Item(index)); },
                [](Self& self) { return CVariant(self.Count()); })
            .Method(u"has"_s, 0x60020003, {{VarType::String}},
                    [](Self& self, Args a) { return CVariant(self.Has(a[0].StringValue())); })
            .Get(u"value"_s, 0x60020004, {{VarType::String}},
                 [](Self& self, Args a) { return CVariant(self.Value(a[0].StringValue())); })
            .Put(u"value"_s, 0x60020004, {{VarType::String}, {VarType::String}},
                 [](Self& self, Args a) {
                     self.SetValue(a[0].StringValue(), a[1].StringValue());
                     return CVariant();
                 })
            .Method(u"Add"_s, 0x60020006, {{VarType::String}},
                    [](Self& self, Args a) { return CVariant(self.Add(a[0].StringValue())); })
            .Method(u"InsertAt"_s, 0x60020007, {{VarType::String}, {VarType::I4}},
                    [](Self& self, Args a) {
                        return CVariant(self.InsertAt(a[0].StringValue(), int32_t(a[1].IntValue())));
                    })
            .Method(u"Delete"_s, 0x60020008, {{VarType::String}},
                    [](Self& self, Args a) {
                        self.Delete(a[0].StringValue());
                        return CVariant();
                    })
            .Method(u"DeleteAt"_s, 0x60020009, {{VarType::I4}},
                    [](Self& self, Args a) {
                        self.DeleteAt(int32_t(a[0].IntValue()));
                        return CVariant();
                    })
            .Method(u"DeleteAll"_s, 0x6002000a, {},
                    [](Self& self, Args) {
                        self.DeleteAll();
                        return CVariant();
                    })
            .Table();
    return table;
}
