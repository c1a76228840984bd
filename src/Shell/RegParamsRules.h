#pragma once

#include "Services/Options/RegistrationParam.h"

#include <cstdint>

class CWorkspace;
class CWorkspaceItem;

// What the registration-parameter panel and the value lists decide, apart from their windows.

// The item whose values the panel shows. Document tab: the one selected document, or the document of the
// selected pages when they all lie directly in that one document. Batch tab: the active batch, unless more
// than one batch is selected. Null when none.
CWorkspaceItem* ChooseRegParamsItem(const CWorkspace& workspace, bool showDocument);

// The values of a batch or a document; any other item is an internal error.
const CRegistrationParams& RegParamsOf(const CWorkspaceItem& item);

// Whether the text typed for the item's parameter at index, trimmed, differs from the stored value.
bool ChangesRegParamValue(const CWorkspaceItem& item, int32_t index, const CUnicodeString& text);
// Stores a value typed for the item's parameter at index, trimmed. Nothing is recorded when the trimmed
// text equals the stored value. A batch's change is one undo group with its rename from the name schema;
// a document's is one undo event; a read-only parameter's is refused. True when the value changed.
bool CommitRegParamValue(CWorkspaceItem& item, int32_t index, const CUnicodeString& text);

// The row after (forward) or before the row whose parameter is not read-only, wrapping around; -1 when the
// walk comes back to the row without finding one (or the list has fewer than two rows).
int32_t NextEditableRow(const CRegistrationParams& params, int32_t row, bool forward);
// The first required parameter with an empty value, -1 when every required value is filled.
int32_t FindMissingRequiredValue(const CRegistrationParams& params);

// The text that names a parameter in a value list: the name with "*" when it is required.
CUnicodeString RegParamListName(const CRegistrationParam& param);
// The caption above a value field of the panel: the list name followed by ":".
CUnicodeString RegParamCaption(const CRegistrationParam& param);

// The entry a drop-down list of the panel selects for the value among its entries (the first entry is the
// blank " "): the first entry after the first one that starts with the value, letter case aside, wrapping
// round to the first entry; an empty value looks for " ". -1 when none starts so.
int32_t FindRegParamEntry(const CArray<CUnicodeString>& entries, const CUnicodeString& value);

// The next item whose values Enter moves to once the panel's last value field is passed: in batch mode
// the batch after the active one; in document mode the first document of the active batch when batches
// are selected, else the document after the last selected item. Null when there is none; the active batch
// must exist.
CWorkspaceItem* FindNextItemToFill(const CWorkspace& workspace, bool showDocument);

// The panel's layout: rows are the client width less 10, at least 40 pixels wide; each parameter takes a
// 21-pixel caption, a 21-pixel control and 5 pixels of space under a 36-pixel head.
namespace RegParamsPanelLayout
{
inline constexpr int32_t Margin = 5;
inline constexpr int32_t LineHeight = 21;
inline constexpr int32_t SeparatorHeight = 10;
inline constexpr int32_t ControlStep = 26;
inline int32_t RowWidth(int32_t clientWidth)
{
    return clientWidth - 10 < 40 ? 40 : clientWidth - 10;
}
inline int32_t ScrollHeight(int32_t paramCount)
{
    return 57 + 47 * paramCount;
}
} // namespace RegParamsPanelLayout

// The declaration list of a batch type's parameters (name, required, read-only, default value).
namespace RegParamColumn
{
enum : int
{
    Name = 0,
    Required = 1,
    ReadOnly = 2,
    Value = 3
};
}
// Whether the flag's check box (Required or ReadOnly) is locked: a list parameter's read-only flag always;
// with an empty value, the flag that would make the parameter required and read-only at once.
bool IsRegParamFlagLocked(const CRegistrationParam& param, int column);
// A new name: not empty, at most 255 characters, and no parameter (itself included) named so exactly.
bool IsRegParamNameAcceptable(const CRegistrationParams& params, const CUnicodeString& name);
// A new default value: never empty for a parameter that is required and read-only.
bool IsRegParamValueAcceptable(const CRegistrationParam& param, const CUnicodeString& value);
// Where Tab (forward) or Shift+Tab goes from a name or value cell: name to value of the same row, value to
// the next row's name; backwards the other way; rows wrap.
struct CRegParamCell
{
    int32_t row = -1;
    int column = RegParamColumn::Name;
    bool operator==(const CRegParamCell&) const = default;
};
CRegParamCell NextRegParamCell(CRegParamCell cell, int32_t rowCount, bool forward);
