#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/ScriptBatchType.h"

#include <QHash>

class CBatchTypes;

// The batch types as scripts see them: a list of names and UIDs taken when it is made (entry 0 is the
// unsorted type), which does not follow later changes of the batch types. Names and UIDs are compared
// exactly; of two types of one name, the later one's UID counts.
class CScriptBatchTypes : public CDispatchImpl
{
public:
    explicit CScriptBatchTypes(const CBatchTypes& types);

    int32_t GetCount() const { return int32_t(m_entries.size()); }
    // ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE outside the list.
    CPtr<CScriptBatchType> GetItem(int32_t index) const;
    bool Has(const CUnicodeString& name) const { return m_uidOfName.contains(name); }
    // ERR_PY_BATCH_TYPE_ABSENT for a name not in the list.
    CUnicodeString GetUID(const CUnicodeString& name) const;
    // The entry of the UID. A UID the list does not have (a type made after it) gives
    // ERR_PY_BATCH_TYPE_ABSENT naming the UID, for the script that asked.
    CPtr<CScriptBatchType> ItemByUID(const CUnicodeString& uid) const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    QList<CPtr<CScriptBatchType>> m_entries;
    QHash<CUnicodeString, CUnicodeString> m_uidOfName;
    QHash<CUnicodeString, int32_t> m_positionOfUID;
};
