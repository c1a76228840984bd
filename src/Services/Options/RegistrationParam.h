#pragma once

#include "Platform/Objects/Array.h"
#include "Services/Text/XmlSerialize.h"

#include <cstdint>

namespace RegistrationParamType
{
enum : int32_t
{
    Text = 0,
    DropdownList = 1
};
}

// One registration parameter (an index field of batches and documents): its definition in a batch type,
// or its value in a batch, a document or the options of an export destination.
class CRegistrationParam
{
public:
    CUnicodeString Name;
    int32_t Type = RegistrationParamType::Text;
    // The current value, or the default value of a definition.
    CUnicodeString Value;
    // The choices of a drop-down list.
    CArray<CUnicodeString> PossibleValues;
    CUnicodeString Comment;
    bool IsRequired = false;
    bool IsReadOnly = false;

    // Reads or writes the parameter inside its "RegParam" element: the full definition, or with
    // valuesOnly only the name and the value.
    void Serialize(CXmlElement element, bool reading, bool valuesOnly);

    // Whether an edit changed anything: all fields but the comment are compared, texts exactly.
    bool IsEqual(const CRegistrationParam& other) const;
};

using CRegistrationParams = CArray<CRegistrationParam>;

// The list as the child element "RegistrationParameters" of the node, or "DocumentRegistrationParameters"
// with documentLevel. Writing writes nothing for an empty list; reading empties the list first and then
// appends one new parameter per "RegParam" child.
void SerializeRegistrationParams(CRegistrationParams& params, CXmlNode node, bool reading, bool valuesOnly,
                                 bool documentLevel);

// The index of the first parameter with exactly that name, or -1.
int IndexOfRegistrationParam(const CRegistrationParams& params, const CUnicodeString& name);
// True when at least one parameter is not read-only.
bool HasEditableRegParam(const CRegistrationParams& params);
// False when a required parameter that the operator can edit has an empty value.
bool AreRequiredRegValuesFilled(const CRegistrationParams& params);
