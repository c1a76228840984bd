/*
 * Gives scripts two objects, an error record and a keyed store. A call takes two steps:
 * GetIDOfName turns a member name into a number and Invoke switches on that number, so the two
 * must stay in step. The store keeps its entries in a list in the order they were added, and a
 * hash leads from a normalised key to a position in that list. Removal leaves a gap that is closed
 * later, so code that changes the list, the hash or the gap count must keep the other two right.
 */
#include "Platform/Scripting/VBScript/VBObjects.h"

#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/DispatchMembers.h"
#include "Platform/Scripting/EnumVariant.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/VBScript/VBError.h"

using namespace Qt::StringLiterals;

namespace
{
void CheckCount(std::span<CVariant> args, size_t count, const CUnicodeString& member)
{
    CheckArgCount(args, count, count, member);
}
} // namespace

void CVBErrObject::Set(int32_t number, const CUnicodeString& description, const CUnicodeString& source)
{
    m_number = number;
    m_description = description;
    m_source = source;
}

DISPID CVBErrObject::GetIDOfName(const CUnicodeString& name)
{
    // Invoke and IsPropertyRead go by these numbers; 4 and 5 are the two that IsPropertyRead does
    // not report as properties.
    return FindMemberName(name, {{u"Number", 0},
                                 {u"Description", 1},
                                 {u"Source", 2},
                                 {u"HelpContext", 3},
                                 {u"Clear", 4},
                                 {u"Raise", 5},
                                 {u"HelpFile", 6}});
}

CVariant CVBErrObject::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    const bool put = flags & DISPATCH_PROPERTYPUT;
    switch (id) {
    // The three stored fields share one path: a write brings the new value as its one argument, a
    // read brings none.
    case 0:
    case 1:
    case 2:
        if (put) {
            CheckCount(args, 1, {});
            if (id == 0)
                m_number = VBToLong(args[0]);
            else
                (id == 1 ? m_description : m_source) = VBToString(args[0]);
            return {};
        }
        CheckCount(args, 0, {});
        if (id == 0)
            return CVariant(m_number);
        return CVariant(id == 1 ? m_description : m_source);
    // Neither HelpContext nor HelpFile has a field behind it: reading them gives 0 and an empty
    // text.
    case 3:
        return CVariant(int32_t(0));
    case 6:
        return CVariant(CUnicodeString());
    case 4:
        Clear();
        return {};
    case 5: {
        // Up to five arguments are accepted, but the fourth and fifth are not read.
        if (args.empty() || args.size() > 5)
            ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT, u"Raise"_s);
        const int32_t number = VBToLong(args[0]);
        // An argument left out between commas arrives as Empty and counts as not given: Raise 5, ,
        // "x" has an empty source and the description "x".
        const CUnicodeString source =
            args.size() > 1 && !args[1].Deref().IsEmpty() ? VBToString(args[1]) : CUnicodeString();
        const CUnicodeString description =
            args.size() > 2 && !args[2].Deref().IsEmpty() ? VBToString(args[2]) : VBErrorText(number);
        // The object's own fields stay as they are here; number, description and source travel in
        // the exception.
        throw CVBRuntimeError(number, description, source);
    }
    default:
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    }
}

// Two keys are the same when both kind and text match. The kind keeps the text "1" (s, "1") apart
// from the number 1 (n, "1"), while an integer 1 and a double 1.0 both become (n, "1") and share
// an entry.
CVBDictionaryKey CVBDictionary::KeyOf(const CVariant& key) const
{
    const CVariant& k = key.Deref();
    switch (k.Type()) {
    case VarType::Empty:
        return {u'e', {}};
    case VarType::Null:
        return {u'z', {}};
    case VarType::String:
        return {u's', m_compareMode == 0 ? k.StringValue() : k.StringValue().toLower()};
    case VarType::Object:
        // An object that stands for an array is refused like a plain array in the case below.
        if (VBArrayOf(k))
            ThrowRuntimeError(RuntimeErrors::TypeMismatch);
        // Objects are compared by identity: two objects with equal contents are two keys.
        return {u'o', QString::number(quintptr(k.ObjectValue().Get()))};
    case VarType::Array:
        ThrowRuntimeError(RuntimeErrors::TypeMismatch);
    default:
        // 17 significant digits are enough to tell any two different doubles apart; fewer would
        // merge close numbers.
        return {u'n', QString::number(VBToDouble(k), 'g', 17)};
    }
}

void CVBDictionary::Append(CVBDictionaryKey key, const CVariant& itemKey, const CVariant& item)
{
    // The size before the append is the position the new entry gets, so the hash is filled first.
    // The caller must have found the key absent: inserting a known key would redirect it and leave
    // its old entry counted but out of reach.
    m_index.insert(std::move(key), m_entries.size());
    m_entries.append({itemKey.Deref(), item.Deref()});
}

// The entry becomes an empty marker, so the positions of the others, and thus the hash, stay
// valid. at must be the position that m_index holds for key.
void CVBDictionary::Remove(const CVBDictionaryKey& key, qsizetype at)
{
    m_index.remove(key);
    // Released when the dictionary is whole again: a Class_Terminate that runs then may use it.
    const CEntry gone = std::exchange(m_entries[at], CEntry{{}, {}, true});
    // Of 4 entries the first two removals return here (2 * 2 <= 4); the third (3 * 2 > 4) closes
    // the gaps and leaves 1 entry. Waiting for a majority keeps the cost of moving low per
    // removal.
    if (++m_removed * 2 <= m_entries.size())
        return;
    // Most entries are removed ones: the others move up, and the index follows them.
    std::vector<qsizetype> movedTo(size_t(m_entries.size()), -1);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].removed)
            continue;
        movedTo[size_t(i)] = kept;
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    m_entries.resize(kept);
    m_removed = 0;
    // The hash holds no removed keys, so the -1 marks in movedTo are not picked up here.
    for (qsizetype& index : m_index)
        index = movedTo[size_t(index)];
}

DISPID CVBDictionary::GetIDOfName(const CUnicodeString& name)
{
    return FindMemberName(name, {{u"Item", 0},
                                 {u"Add", 1},
                                 {u"Exists", 2},
                                 {u"Items", 3},
                                 {u"Keys", 4},
                                 {u"Remove", 5},
                                 {u"RemoveAll", 6},
                                 {u"Count", 7},
                                 {u"CompareMode", 8},
                                 {u"Key", 9},
                                 {u"_NewEnum", DISPID_NEWENUM}});
}

bool CVBDictionary::IsPropertyRead(DISPID id)
{
    // Item takes a key: JScript calls it (d.Item(k)) as VBScript does.
    return id == 7 || id == 8;
}

CVariant CVBDictionary::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    // Noted for whatever member is called, before it runs. Nothing sets the flag back, not even
    // RemoveAll.
    if (!std::ranges::all_of(args, IsFreeThreadedValue))
        m_holdsHostObjects = true;
    // A plain assignment and a Set assignment are stored the same way.
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    switch (id) {
    case 0: {
        if (put) {
            CheckCount(args, 2, u"Item"_s);
            // Writing to a known key replaces the item alone: the entry keeps its place in the
            // order and the key as first spelt.
            CVBDictionaryKey key = KeyOf(args[0]);
            if (const auto found = m_index.constFind(key); found != m_index.constEnd())
                m_entries[*found].item = args[1].Deref();
            else
                Append(std::move(key), args[0], args[1]);
            return {};
        }
        CheckCount(args, 1, u"Item"_s);
        CVBDictionaryKey key = KeyOf(args[0]);
        if (const auto found = m_index.constFind(key); found != m_index.constEnd())
            return m_entries[*found].item;
        // Reading a missing key adds it, as scripts expect.
        Append(std::move(key), args[0], CVariant());
        return {};
    }
    case 1: {
        CheckCount(args, 2, u"Add"_s);
        CVBDictionaryKey key = KeyOf(args[0]);
        // Unlike a write through Item, Add does not replace an existing item.
        if (m_index.contains(key))
            ThrowRuntimeError(RuntimeErrors::KeyExists);
        Append(std::move(key), args[0], args[1]);
        return {};
    }
    case 2:
        CheckCount(args, 1, u"Exists"_s);
        return CVariant(Find(args[0]) >= 0);
    case 3:
    case 4:
    case DISPID_NEWENUM: {
        CheckCount(args, 0, {});
        // A snapshot in the order of adding: changing the dictionary later, even inside a For Each
        // over it, does not alter this list. The enumerator walks the keys, as id 3 alone selects
        // items.
        QList<CVariant> elements;
        elements.reserve(Count());
        for (const CEntry& entry : m_entries) {
            if (!entry.removed)
                elements.append(id == 3 ? VBToHost(entry.item) : entry.key);
        }
        if (id == DISPID_NEWENUM)
            return CVariant(CPtr<IObject>(MakeObject<CEnumVARIANT>(std::move(elements)).Get()));
        return CVariant(std::move(elements));
    }
    case 5: {
        CheckCount(args, 1, u"Remove"_s);
        const CVBDictionaryKey key = KeyOf(args[0]);
        const qsizetype at = m_index.value(key, -1);
        if (at < 0)
            ThrowRuntimeError(RuntimeErrors::ElementNotFound);
        Remove(key, at);
        return {};
    }
    case 6: {
        CheckCount(args, 0, u"RemoveAll"_s);
        // The old entries live until the return, when list, hash and count are already reset, so
        // code that runs on their release finds an empty, consistent dictionary.
        const QList<CEntry> gone = std::exchange(m_entries, {});
        m_index.clear();
        m_removed = 0;
        return {};
    }
    case 7:
        CheckCount(args, 0, u"Count"_s);
        return CVariant(int32_t(Count()));
    case 8:
        if (put) {
            CheckCount(args, 1, u"CompareMode"_s);
            // Stored text keys were lowered or not under the current mode, so a change with
            // entries present would make them unfindable.
            if (Count() != 0)
                ThrowRuntimeError(RuntimeErrors::InvalidCall);
            m_compareMode = VBToLong(args[0]);
            return {};
        }
        return CVariant(m_compareMode);
    case 9: {
        // Key can only be assigned: args[0] is the present key and args[1] the new one.
        if (!put)
            ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND, u"Key"_s);
        CheckCount(args, 2, u"Key"_s);
        const CVBDictionaryKey key = KeyOf(args[0]);
        const qsizetype at = m_index.value(key, -1);
        if (at < 0)
            ThrowRuntimeError(RuntimeErrors::ElementNotFound);
        CVBDictionaryKey newKey = KeyOf(args[1]);
        // Tested while the old key is still in the hash, so renaming a key to itself is refused
        // too, as is "a" to "A" when case does not count.
        if (m_index.contains(newKey))
            ThrowRuntimeError(RuntimeErrors::KeyExists);
        m_index.remove(key);
        // The entry stays at its position, so a renamed key keeps its place in the order.
        m_index.insert(std::move(newKey), at);
        m_entries[at].key = args[1].Deref();
        return {};
    }
    default:
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    }
}
