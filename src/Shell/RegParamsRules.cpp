/*
 * Holds the rules for editing registration values, kept apart from any window: which item the
 * values belong to, whether a typed text changes one, how it is stored, and where the cursor goes
 * next. A typed text is brought to its stored form before it is compared or written, so both use
 * the same text. Storing checks for a change, then for permission, and only then records an undo
 * event and assigns. The last functions serve the editing of parameter definitions, with their
 * names and flags.
 */
#include "Shell/RegParamsRules.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Edits/BatchEvents.h"
#include "Workspace/Edits/DocumentEvents.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
CUnicodeString StoredRegParamText(const CUnicodeString& text)
{
    // Trimming comes first, so blanks around the text do not use up the permitted length.
    return text.trimmed().left(MaxRegistrationValueLength);
}
} // namespace

CWorkspaceItem* ChooseRegParamsItem(const CWorkspace& workspace, bool showDocument)
{
    // Asked after every change of the selection: what it costs follows the document, not the selection.
    const int32_t count = workspace.GetSelectionCount();
    if (!showDocument) {
        // Several selected batches have no single set of values to show, although one of them may
        // be active.
        if (count > 1 && workspace.GetSelectionType() == ItemType::Batch)
            return nullptr;
        return workspace.GetActiveBatch();
    }
    if (count == 0)
        return nullptr;
    CWorkspaceItem* first = workspace.GetSelectedEnd(nullptr, false);
    if (first->GetType() == ItemType::Document)
        return count == 1 ? first : nullptr;
    if (first->GetType() != ItemType::Page)
        return nullptr;
    CWorkspaceItem* parent = first->Parent();
    if (!parent || parent->GetType() != ItemType::Document)
        return nullptr;
    int32_t selectedInDocument = 0;
    // Counts the selected pages of the first page's document and stops once all are found. With 3
    // items selected and only 2 in this document, the selection reaches outside it and there is no
    // item to show.
    for (const CWorkspaceItem* page = parent->First(); page && selectedInDocument < count; page = page->Next()) {
        if (page->IsSelected())
            ++selectedInDocument;
    }
    return selectedInDocument == count ? parent : nullptr;
}

// The reference points into the item, so it must not outlive it.
const CRegistrationParams& RegParamsOf(const CWorkspaceItem& item)
{
    if (item.GetType() == ItemType::Batch)
        return static_cast<const CBatch&>(item).RegistrationParameters;
    PY_ASSERT(item.GetType() == ItemType::Document);
    return static_cast<const CDocument&>(item).RegistrationParameters;
}

bool ChangesRegParamValue(const CWorkspaceItem& item, int32_t index, const CUnicodeString& text)
{
    const CRegistrationParams& params = RegParamsOf(item);
    PY_ASSERT(index >= 0 && index < params.GetSize());
    return StoredRegParamText(text) != params[index].Value;
}

bool CommitRegParamValue(CWorkspaceItem& item, int32_t index, const CUnicodeString& text)
{
    // Comes before the read-only check, so leaving a read-only value as it was raises no error.
    if (!ChangesRegParamValue(item, index, text))
        return false;
    if (const CRegistrationParam& param = RegParamsOf(item)[index]; param.IsReadOnly)
        GenerateCheck(u"ERR_PY_REG_PARAM_READ_ONLY"_s, param.Name);
    const CUnicodeString value = StoredRegParamText(text);
    CBatch* batch = item.GetBatch();
    // The last refusal before anything is recorded; below it the item is changed.
    batch->CheckNotExporting();
    CWorkspace& workspace = item.GetWorkspace();
    const auto setValue = [&](CRegistrationParams& changed) { changed[index].Value = value; };
    if (item.GetType() == ItemType::Batch) {
        // The group makes the new value and the renaming that may follow from it one undo step. A
        // document needs none, having a single event.
        CUndoGroupGuard group(workspace.UndoStack);
        workspace.UndoStack.AddEvent(new CBatchChangeRegParamsEvent(batch));
        batch->RegistrationParameters.Change(setValue);
        if (!batch->GetNameSchema().isEmpty())
            workspace.MakeUniqueName(batch);
        workspace.OnItemModified(batch);
    } else {
        auto* document = static_cast<CDocument*>(&item);
        workspace.UndoStack.AddEvent(new CDocumentChangeRegParamsEvent(document));
        document->RegistrationParameters.Change(setValue);
        workspace.OnItemModified(document);
    }
    return true;
}

int32_t NextEditableRow(const CRegistrationParams& params, int32_t row, bool forward)
{
    const int32_t count = params.GetSize();
    if (count < 2 || row < 0 || row >= count)
        return -1;
    // Going back adds count - 1 instead of subtracting 1, so the remainder never turns negative:
    // from row 0 of 4 it reaches row 3. The walk ends on returning to the starting row, which is
    // itself never the answer.
    for (int32_t next = (row + (forward ? 1 : count - 1)) % count; next != row;
         next = (next + (forward ? 1 : count - 1)) % count)
        if (!params[next].IsReadOnly)
            return next;
    return -1;
}

int32_t FindMissingRequiredValue(const CRegistrationParams& params)
{
    for (int32_t i = 0; i < params.GetSize(); ++i)
        if (params[i].IsRequired && params[i].Value.isEmpty())
            return i;
    return -1;
}

CUnicodeString RegParamListName(const CRegistrationParam& param)
{
    return param.IsRequired ? param.Name + u'*' : param.Name;
}

CUnicodeString RegParamCaption(const CRegistrationParam& param)
{
    return RegParamListName(param) + u':';
}

int32_t FindRegParamEntry(const CArray<CUnicodeString>& entries, const CUnicodeString& value)
{
    const int32_t count = entries.GetSize();
    // Every text starts with the empty text, so an empty value would match whichever entry is
    // tried first. It looks for an entry starting with a blank instead.
    const CUnicodeString wanted = value.isEmpty() ? u" "_s : value;
    for (int32_t step = 1; step <= count; ++step) {
        // The search begins at entry 1 and tries entry 0 last: for "a" among "Ab" and "Abc" it
        // finds index 1. An only entry is still tried, as 1 % 1 is 0.
        const int32_t i = step % count;
        if (entries[i].startsWith(wanted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

CWorkspaceItem* FindNextItemToFill(const CWorkspace& workspace, bool showDocument)
{
    CBatch* active = workspace.GetActiveBatch();
    PY_ASSERT(active);
    if (!showDocument)
        return active->Next();
    // With batches selected no document has been reached yet, so filling starts at the first one.
    if (workspace.GetSelectionType() == ItemType::Batch)
        return active->GetFirstDocument();
    CWorkspaceItem* last = workspace.GetSelectedEnd(active, true);
    return last ? active->GetNextDocument(last) : active->GetFirstDocument();
}

bool IsRegParamFlagLocked(const CRegistrationParam& param, int column)
{
    PY_ASSERT(column == RegParamColumn::Required || column == RegParamColumn::ReadOnly);
    if (column == RegParamColumn::ReadOnly && param.Type == RegistrationParamType::DropdownList)
        return true;
    // While the value is empty, each flag locks the other: a required value that is also read-only
    // could never be filled in. Once there is a value, both may be set.
    if (param.Value.isEmpty())
        return column == RegParamColumn::Required ? param.IsReadOnly : param.IsRequired;
    return false;
}

bool IsRegParamNameAcceptable(const CRegistrationParams& params, const CUnicodeString& name)
{
    return !name.isEmpty() && name.size() <= MaxRegistrationValueLength && IndexOfRegistrationParam(params, name) < 0;
}

bool IsRegParamValueAcceptable(const CRegistrationParam& param, const CUnicodeString& value)
{
    // Keeps the same rule from the other side: the value may not be emptied while both flags are
    // set.
    return !value.isEmpty() || !(param.IsRequired && param.IsReadOnly);
}

// Moves through the cells row by row, name before value, and wraps at both ends. With 3 rows,
// going forward from the value in row 2 leads to the name in row 0, and going back from there
// returns to it.
CRegParamCell NextRegParamCell(CRegParamCell cell, int32_t rowCount, bool forward)
{
    PY_ASSERT(cell.column == RegParamColumn::Name || cell.column == RegParamColumn::Value);
    PY_ASSERT(rowCount > 0 && cell.row >= 0 && cell.row < rowCount);
    if (forward && cell.column == RegParamColumn::Value)
        cell.row = (cell.row + 1) % rowCount;
    else if (!forward && cell.column == RegParamColumn::Name)
        cell.row = (cell.row + rowCount - 1) % rowCount;
    // The column changes on every move; the row was changed above only when the move leaves it.
    cell.column = cell.column == RegParamColumn::Name ? RegParamColumn::Value : RegParamColumn::Name;
    return cell;
}
