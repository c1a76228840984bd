/*
 * Shows a list of registration parameters to export scripts as a collection that can be counted,
 * indexed, enumerated and searched by name. The list stays with its owner and is reached through a
 * plain pointer, so the shared context is asked whether the run is still on before the pointer is
 * followed. The property objects are made once, one for each place in the list, and look their
 * parameter up anew on each read.
 */
#include "Export/ExportRegistrationProperties.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"

using namespace Qt::StringLiterals;

CExportRegistrationProperty::CExportRegistrationProperty(const TExportScriptContext& context,
                                                         const CRegistrationParams* parameters, int32_t index)
    : m_context(context), m_parameters(parameters), m_index(index)
{
}

const CRegistrationParam& CExportRegistrationProperty::Parameter() const
{
    // Must come before m_parameters is touched, because the list may be gone once the run has
    // ended.
    m_context->CheckAttached();
    // The list may have become shorter since this object was made. No lower bound is tested, as
    // the collection hands out indices from 0 up.
    if (m_index >= m_parameters->GetSize())
        GenerateCheck(u"ERR_PY_OBJECT_DELETED"_s);
    // The reference points into the list itself, so callers should copy what they need, as the
    // getters below do.
    return (*m_parameters)[m_index];
}

const CMemberTable& CExportRegistrationProperty::MemberTable()
{
    using Self = CExportRegistrationProperty;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Name"_s, 0x60020000, [](Self& self) { return CVariant(self.Parameter().Name); })
            .Get(u"value"_s, 0x60020001, [](Self& self) { return CVariant(self.Parameter().Value); })
            .Table();
    return table;
}

CExportRegistrationProperties::CExportRegistrationProperties(const TExportScriptContext& context,
                                                             const CRegistrationParams* parameters)
    : m_context(context), m_parameters(parameters)
{
    PY_ASSERT(parameters);
    // One object is made for each place even when names repeat, so duplicates can still be reached
    // by index.
    for (int32_t i = 0; i < parameters->GetSize(); ++i)
        m_properties.append(MakeObject<CExportRegistrationProperty>(context, parameters, i));
}

int32_t CExportRegistrationProperties::GetCount() const
{
    m_context->CheckAttached();
    // Counts the objects made in the constructor and does not ask the list again.
    return int32_t(m_properties.size());
}

CPtr<CExportRegistrationProperty> CExportRegistrationProperties::GetItem(int32_t index) const
{
    // Indices start at 0, so three parameters are reached as 0 to 2. For an index that is not
    // negative, GetCount also makes the attached check.
    if (index < 0 || index >= GetCount())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    return m_properties[index];
}

const CRegistrationParam* CExportRegistrationProperties::Find(const CUnicodeString& name) const
{
    m_context->CheckAttached();
    // The first match wins. The pointer returned leads into the list, and null means that no
    // parameter has the name.
    for (const CRegistrationParam& parameter : *m_parameters) {
        if (parameter.Name == name)
            return &parameter;
    }
    return nullptr;
}

bool CExportRegistrationProperties::Has(const CUnicodeString& name) const
{
    return Find(name) != nullptr;
}

CUnicodeString CExportRegistrationProperties::GetValue(const CUnicodeString& name) const
{
    const CRegistrationParam* parameter = Find(name);
    // An absent name is an error, while a parameter with an empty value returns that empty value;
    // a script can call has first to tell whether the name exists.
    if (!parameter)
        GenerateCheck(u"ERR_PY_REG_PARAM_ABSENT"_s, name);
    return parameter->Value;
}

const CMemberTable& CExportRegistrationProperties::MemberTable()
{
    using Self = CExportRegistrationProperties;
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<Self>()
            .Collection(
                [](Self& self) {
                    // Enumeration takes the property list directly, without GetCount or GetItem,
                    // so it needs its own check.
                    self.m_context->CheckAttached();
                    return CVariant(MakeObjectEnum(self.m_properties));
                },
                [](Self& self, int32_t index) { return CVariant(self.GetItem(index)); },
                [](Self& self) { return CVariant(self.GetCount()); })
            .Method(u"has"_s, 0x60020003, {{VarType::String}},
                    [](Self& self, Args a) { return CVariant(self.Has(a[0].StringValue())); })
            .Get(u"value"_s, 0x60020004, {{VarType::String}},
                 [](Self& self, Args a) { return CVariant(self.GetValue(a[0].StringValue())); })
            .Table();
    return table;
}
