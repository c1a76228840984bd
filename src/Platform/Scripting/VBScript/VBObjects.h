#pragma once

#include "Platform/Scripting/FreeThreaded.h"
#include "Platform/Scripting/VBScript/VBValue.h"

#include <QHash>

// The Err object: the last run-time error that On Error Resume Next passed over.
class CVBErrObject : public IDispatch
{
public:
    void Set(int32_t number, const CUnicodeString& description, const CUnicodeString& source);
    void Clear() { Set(0, {}, {}); }

    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override { return id != 4 && id != 5; }
    CUnicodeString TypeName() const override { return QStringLiteral("ErrObject"); }

private:
    int32_t m_number = 0;
    CUnicodeString m_description;
    CUnicodeString m_source;
};

// A key as a dictionary compares it: its kind (text, number, object, Empty, Null) and its text (a text's own,
// in lower case where case does not count; a number's in full; an object's address).
struct CVBDictionaryKey
{
    char16_t kind = 0;
    QString text;
    bool operator==(const CVBDictionaryKey&) const = default;
};
inline size_t qHash(const CVBDictionaryKey& key, size_t seed = 0)
{
    return qHash(key.text, seed) ^ key.kind;
}

// Scripting.Dictionary: items by unique keys, in the order they were added. Text keys are compared with
// or without case (CompareMode 0 or 1).
class CVBDictionary : public IDispatch, public IFreeThreaded
{
public:
    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override;
    CUnicodeString TypeName() const override { return QStringLiteral("Dictionary"); }
    bool HoldsHostObjects() const override { return m_holdsHostObjects; }

private:
    // An item in the order it was added; a removed one stays, empty, until the removed ones are many.
    struct CEntry
    {
        CVariant key;
        CVariant item;
        bool removed = false;
    };

    CVBDictionaryKey KeyOf(const CVariant& key) const;
    qsizetype Find(const CVariant& key) const { return m_index.value(KeyOf(key), -1); }
    void Append(CVBDictionaryKey key, const CVariant& itemKey, const CVariant& item);
    void Remove(const CVBDictionaryKey& key, qsizetype at);
    qsizetype Count() const { return m_entries.size() - m_removed; }

    QList<CEntry> m_entries;
    qsizetype m_removed = 0;
    // Where each key's entry is.
    QHash<CVBDictionaryKey, qsizetype> m_index;
    int32_t m_compareMode = 0;
    bool m_holdsHostObjects = false;
};
