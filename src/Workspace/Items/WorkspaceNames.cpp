#include "Workspace/Workspace.h"

#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Time.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/ItemNames.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
// The name of a batch of the type from a batch naming schema; an empty schema gives the standard name.
CUnicodeString MakeBatchName(const CWorkspace& workspace, const CBatchType& type, const CUnicodeString& schema,
                             const CRegistrationParams& params, CUnicodeString& nameSchema)
{
    CUnicodeString text = Messages::Text(u"MSG_PY_BATCH_NAME"_s);
    if (!schema.isEmpty()) {
        text = schema;
        const CTime now = CTime::GetCurrentTime();
        text.replace(u"<D>"_s, FormatNameDate(now));
        text.replace(u"<T>"_s, FormatNameTime(now));
        text.replace(u"<N>"_s, QString::number(workspace.GetBatchCount() + 1));
        CUnicodeString typeName = type.Name;
        ReplaceBadNameCharacters(typeName);
        text.replace(u"<BT>"_s, typeName);
        const CUnicodeString withTags = text;
        if (ResolveRegParamTags(text, params))
            nameSchema = withTags;
    }
    text = text.trimmed();

    // A schema's name gets a number only on a clash; the standard name always has one. The names in use
    // are gathered once, so that finding a free number does not walk the batches for every number tried.
    CHashTable<CUnicodeString> taken;
    for (const CWorkspaceItem* batch = workspace.First(); batch; batch = batch->Next())
        taken.Add(batch->GetName());
    int32_t number = schema.isEmpty() ? 1 : 0;
    CUnicodeString candidate;
    do {
        candidate = number == 0 ? text : text + u' ' + QString::number(number);
        ++number;
    } while (taken.Has(candidate));

    CUnicodeString message;
    if (!schema.isEmpty() && !CWorkspace::CheckItemName(candidate, true, message))
        return MakeBatchName(workspace, type, {}, params, nameSchema);
    return candidate;
}
} // namespace

bool CWorkspace::CheckItemName(CUnicodeString name, bool isBatch, CUnicodeString& message)
{
    if (name.isEmpty()) {
        message = Messages::Text(u"MSG_PY_EMPTY_NAME"_s);
        return false;
    }
    if (const int32_t position = FindBadNameCharacter(name); position != -1) {
        message = Messages::Format(u"MSG_PY_BAD_CHARACTER_IN_NAME"_s, {QString(name[position])});
        return false;
    }
    // Names become folder and file names: these two would name another folder.
    if (name == u"."_s || name == u".."_s) {
        message = Messages::Format(u"MSG_PY_RESERVED_NAME"_s, {name});
        return false;
    }
    // Names become file names: a name also may not be longer than the characters that fit into the
    // bytes of a file name, which for many scripts is the smaller limit.
    const int32_t limit = std::min(isBatch ? MaxBatchNameLength : MaxItemNameLength, FittingNameLength(name));
    if (name.size() > limit) {
        message = Messages::Format(u"MSG_PY_NAME_LENGTH_OUT_OF_RANGE"_s, {QString::number(limit)});
        return false;
    }
    return true;
}

CUnicodeString CWorkspace::MakeDefaultBatchName(const CUnicodeString& typeUID, const CRegistrationParams& params,
                                                CUnicodeString& nameSchema) const
{
    const CBatchType* type = BatchTypes.FindByUID(typeUID);
    PY_ASSERT(type);
    return MakeBatchName(*this, *type, type->Separation.BatchNamingSchema, params, nameSchema);
}

void CWorkspace::MakeUniqueName(CBatch* batch)
{
    PY_ASSERT(batch && !batch->GetNameSchema().isEmpty());
    CUnicodeString text = batch->GetNameSchema();
    ResolveRegParamTags(text, batch->RegistrationParameters);
    text = text.trimmed();
    if (text == batch->GetName())
        return;
    for (int32_t number = 0;; ++number) {
        const CUnicodeString candidate = number == 0 ? text : text + u' ' + QString::number(number);
        if (!HasBatchNamed(candidate)) {
            CUnicodeString message;
            if (CheckItemName(candidate, true, message))
                batch->SetName(candidate, batch->GetNameSchema());
            return;
        }
        if (candidate == batch->GetName())
            return;
    }
}
