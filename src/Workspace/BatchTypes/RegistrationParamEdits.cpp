/*
 * Edits registration parameters and keeps the naming template in step. List indexes count from 0
 * and tags from 1, so the parameter at index i is named by tag i + 1. Inserting and deleting
 * renumber the tags behind the changed place, in opposite directions.
 */
#include "Workspace/BatchTypes/RegistrationParamEdits.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/ItemNames.h"

#include <algorithm>

namespace
{
constexpr qsizetype kMaximumLength = 255;
} // namespace

void ShiftRegParamTagsForInsert(CUnicodeString& namingTemplate, int32_t index, int32_t count)
{
    // Runs downwards so that no tag moves twice: after an insert at index 1 makes four parameters,
    // 3 becomes 4, then 2 becomes 3. Upwards, the old 2 would end as 4.
    for (int32_t k = count - 1; k >= index + 1; --k)
        namingTemplate.replace(FormatRegParamTag(k), FormatRegParamTag(k + 1));
}

void DeleteRegParams(CRegistrationParams& list, CUnicodeString& namingTemplate, std::vector<int32_t> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    // Deleting from the highest index down keeps the remaining indexes valid.
    for (auto i = indexes.rbegin(); i != indexes.rend(); ++i) {
        const int32_t index = *i;
        PY_ASSERT(index >= 0 && index < list.GetSize());
        const int32_t countBefore = list.GetSize();
        namingTemplate.remove(FormatRegParamTag(index + 1));
        list.DeleteAt(index);
        // Runs upwards into the number just freed: deleting index 0 of three turns tag 2 into 1,
        // then 3 into 2.
        for (int32_t k = index + 2; k <= countBefore; ++k)
            namingTemplate.replace(FormatRegParamTag(k), FormatRegParamTag(k - 1));
    }
}

CRegParamRefusal CheckRegistrationParam(const CRegistrationParams& list, int32_t index, const CUnicodeString& name,
                                        int32_t type, bool required, bool readOnly, const CUnicodeString& value,
                                        int32_t possibleValueCount)
{
    PY_ASSERT(index >= 0 && index < list.GetSize());
    const CUnicodeString trimmed = name.trimmed();
    bool taken = false;
    // An unchanged name skips the search, which would otherwise find the parameter itself.
    if (trimmed != list[index].Name) {
        for (int32_t i = 0; i < list.GetSize(); ++i)
            taken = taken || list[i].Name == trimmed;
    }
    if (trimmed.isEmpty() || trimmed.size() > kMaximumLength || taken)
        return {CRegParamRefusal::Name, u"MSG_PY_REG_PARAM_NAME_IS_BAD"};
    if (type == RegistrationParamType::Text && required && readOnly && value.trimmed().isEmpty())
        return {CRegParamRefusal::Value, u"MSG_PY_EMPTY_REG_PARAM_VALUE"};
    if (type == RegistrationParamType::DropdownList && possibleValueCount == 0)
        return {CRegParamRefusal::PossibleValues, u"MSG_PY_POSSIBLE_VALUES_EMPTY"};
    return {};
}

bool IsAcceptableRegParamValue(const CUnicodeString& value, const QSet<CUnicodeString>& others)
{
    const CUnicodeString trimmed = value.trimmed();
    return !trimmed.isEmpty() && !others.contains(trimmed);
}
