#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/FreeThreaded.h"

// A read-only collection of the scripting runtime (the matches of a regular expression, the files of a
// folder): Count, Item (the default member) and For Each. Items are reached by a zero-based index or, when
// the collection has keys, by key without regard to case.
class CScriptCollection : public IDispatch, public IFreeThreaded
{
public:
    explicit CScriptCollection(QList<CVariant> items, QStringList keys = {});

    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID) override { return true; }
    bool HoldsHostObjects() const override { return m_holdsHostObjects; }

private:
    QList<CVariant> m_items;
    QStringList m_keys;
    bool m_holdsHostObjects;
};
