#pragma once

#include "Shared/ScriptingSupport/DispatchImpl.h"

#include <functional>

// A script's view of a list of texts that lives elsewhere (the possible values of a registration
// parameter). Names are compared with case. Once marked deleted (its owner left the tree) every member
// fails with ERR_PY_OBJECT_DELETED. Every change is reported to the owner, which marks what holds the
// list modified, so that the change is saved with it.
class CScriptValues : public CDispatchImpl
{
public:
    using ChangeFunction = std::function<void()>;

    CScriptValues(QStringList& values, ChangeFunction changed);

    void MarkDeleted() { m_deleted = true; }
    void MarkAlive() { m_deleted = false; }

    int32_t Count() const;
    CUnicodeString Item(int32_t index) const;
    bool Has(const CUnicodeString& name) const;
    void Add(const CUnicodeString& name);
    void Delete(const CUnicodeString& name);
    void DeleteAll();

protected:
    const CMemberTable& Members() const override;
    void CheckAlive() const;

private:
    void Changed();

    QStringList* m_values;
    ChangeFunction m_changed;
    bool m_deleted = false;
};

// A value list that holds its own texts (the barcode types and orientations of search options).
class COwnScriptValues : public CScriptValues
{
public:
    COwnScriptValues() : CScriptValues(m_ownValues, {}) {}
    const QStringList& Values() const { return m_ownValues; }

private:
    QStringList m_ownValues;
};
