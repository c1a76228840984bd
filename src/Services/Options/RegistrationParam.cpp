/*
 * Moves registration parameters between memory and XML and answers simple questions about a list
 * of them. One Serialize serves both directions, so the XML names of the fields are given once:
 * writing leaves out empty values, comments and choice lists and false flags, while reading asks
 * for each part that valuesOnly admits. SerializeRegistrationParams applies it to a whole list.
 */
#include "Services/Options/RegistrationParam.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
// The entry with the null name ends the table.
const CEnumItem RegistrationParamTypeNames[] = {
    {RegistrationParamType::Text, "Text"}, {RegistrationParamType::DropdownList, "DropdownList"}, {0, nullptr}};
}

void CRegistrationParam::Serialize(CXmlElement element, bool reading, bool valuesOnly)
{
    if (!valuesOnly)
        SerializeEnumValue(element, reading, Type, u"Type"_s, RegistrationParamTypeNames);
    XmlSerializeString(element, reading, Name, u"Name"_s);
    if (reading || !Value.isEmpty())
        XmlSerializeString(element, reading, Value, u"Value"_s);
    // When reading values only, the type, comment, flags and choices keep what the object held
    // before.
    if (valuesOnly)
        return;
    if (reading || !Comment.isEmpty())
        XmlSerializeString(element, reading, Comment, u"Comment"_s);
    if (reading || IsRequired)
        SerializeBoolAttribute(element, reading, IsRequired, u"IsRequired"_s);
    if (reading || IsReadOnly)
        SerializeBoolAttribute(element, reading, IsReadOnly, u"IsReadOnly"_s);

    if (reading) {
        // Emptied before the list element is looked up, so an element without choices leaves none
        // behind from an earlier read.
        PossibleValues.FreeBuffer();
        const CXmlElement list = GetOrCreateChildElement(element, true, u"PossibleValuesList"_s);
        if (!list)
            return;
        for (CXmlElement item : list.children("PossibleValue"))
            PossibleValues.Add(UnescapeXmlControlChars(GetXmlNodeText(item)));
    } else if (!PossibleValues.IsEmpty()) {
        const CXmlElement list = GetOrCreateChildElement(element, false, u"PossibleValuesList"_s);
        for (const CUnicodeString& value : PossibleValues)
            SetXmlNodeText(GetOrCreateChildElement(list, false, u"PossibleValue"_s), value);
    }
}

bool CRegistrationParam::IsEqual(const CRegistrationParam& other) const
{
    return Name == other.Name && Type == other.Type && Value == other.Value && IsRequired == other.IsRequired &&
           IsReadOnly == other.IsReadOnly && PossibleValues.IsEqual(other.PossibleValues);
}

void SerializeRegistrationParams(CRegistrationParams& params, CXmlNode node, bool reading, bool valuesOnly,
                                 bool documentLevel)
{
    const CUnicodeString listName = documentLevel ? u"DocumentRegistrationParameters"_s : u"RegistrationParameters"_s;
    if (reading) {
        params.FreeBuffer();
        const CXmlElement list = GetOrCreateChildElement(node, true, listName);
        if (!list)
            return;
        for (CXmlElement item : list.children("RegParam")) {
            // A new object for each element, so nothing carries over from the parameter before it.
            CRegistrationParam param;
            param.Serialize(item, true, valuesOnly);
            params.Add(std::move(param));
        }
        return;
    }
    if (params.IsEmpty())
        return;
    const CXmlElement list = GetOrCreateChildElement(node, false, listName);
    for (CRegistrationParam& param : params)
        param.Serialize(GetOrCreateChildElement(list, false, u"RegParam"_s), false, valuesOnly);
}

int IndexOfRegistrationParam(const CRegistrationParams& params, const CUnicodeString& name)
{
    for (int i = 0; i < params.GetSize(); ++i) {
        if (params[i].Name == name)
            return i;
    }
    return -1;
}

bool HasEditableRegParam(const CRegistrationParams& params)
{
    // An empty list gives false.
    return std::any_of(params.begin(), params.end(), [](const CRegistrationParam& p) { return !p.IsReadOnly; });
}

bool AreRequiredRegValuesFilled(const CRegistrationParams& params)
{
    // A read-only parameter does not count even when it is required and empty, since the operator
    // could not fill it. A value of one space counts as filled, and an empty list gives true.
    return std::none_of(params.begin(), params.end(),
                        [](const CRegistrationParam& p) { return p.IsRequired && !p.IsReadOnly && p.Value.isEmpty(); });
}
