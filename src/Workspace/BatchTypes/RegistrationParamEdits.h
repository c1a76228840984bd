#pragma once

#include "Services/Options/RegistrationParam.h"

#include <QSet>

#include <vector>

// The edits of a batch type's registration-parameter definitions, with the registration tags "<R:n>" of
// the naming template that belongs to the list kept on the parameters they name.

// After a parameter was inserted at the index of a list that now has count parameters: the tags of the
// parameters behind it move up by one.
void ShiftRegParamTagsForInsert(CUnicodeString& namingTemplate, int32_t index, int32_t count);
// Deletes the parameters of the indexes (in any order); the template loses their tags and the tags of the
// parameters behind each move down.
void DeleteRegParams(CRegistrationParams& list, CUnicodeString& namingTemplate, std::vector<int32_t> indexes);

// Why a definition edited in the parameter dialog is refused; no message when it is accepted.
struct CRegParamRefusal
{
    enum Field : int
    {
        None,
        Name,
        Value,
        PossibleValues
    };
    Field Where = None;
    const char16_t* MessageId = nullptr;
};
// The definition at the index takes the name (trimmed), type, flags, value and possible values: the name
// must be free in the list (its own name is), a required read-only text needs a value, a drop-down list
// needs possible values.
CRegParamRefusal CheckRegistrationParam(const CRegistrationParams& list, int32_t index, const CUnicodeString& name,
                                        int32_t type, bool required, bool readOnly, const CUnicodeString& value,
                                        int32_t possibleValueCount);
// A possible value: not empty once trimmed and not one of the others.
bool IsAcceptableRegParamValue(const CUnicodeString& value, const QSet<CUnicodeString>& others);
