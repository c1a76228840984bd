/*
 * Keeps a list of named objects and moves it through archives, each value as a counted block of
 * bytes under its class name. Loading creates each value through the object factory and lets it
 * read its own block; where the factory lacks the class, the block stays raw in a
 * CAbsentClassValue, which storing writes back as it was. Copying reuses the same serialization,
 * so a copy shares no value object with its source. Until the property classes are registered, a
 * nested set is loaded as a raw block too.
 */
#include "Services/Options/PropertySet.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/BinaryProperty.h"

namespace
{
const QString kStandalonePropertySetClass = QStringLiteral("Properties.StandalonePropertySet");
const QString kBinaryPropertyClass = QStringLiteral("Properties.BinaryProperty");

// Property sets hold property sets; a damaged or hostile archive must not nest them without end.
constexpr int kMaxNesting = 64;
// The depth of Load calls on this thread. A nested set is loaded from inside the Load of its outer
// set, so the count has to outlive a single call; loads on other threads do not add to it.
thread_local int t_nesting = 0;

using CAbsentClassValue = CPropertySetImpl::CAbsentClassValue;

const CAbsentClassValue* AsAbsent(const IObject* value)
{
    return dynamic_cast<const CAbsentClassValue*>(value);
}

// The serializable form of a value whose class has a registered name; null for any other value.
const ISerializable* AsRegistered(const IObject* value)
{
    const auto* serializable = dynamic_cast<const ISerializable*>(value);
    return serializable && IsObjectClassRegistered(serializable->GetClassName()) ? serializable : nullptr;
}

QByteArray SerializeToBytes(const ISerializable& value, const CUnicodeString& archiveName)
{
    CMemoryFile memory(archiveName);
    CArchive archive(memory, CArchive::Store, archiveName);
    // Serialize is one non-const method for both directions, so the const is cast away even though
    // this archive stores.
    const_cast<ISerializable&>(value).Serialize(archive);
    archive.Close();
    return memory.GetData();
}

// Copies by a round trip: the value is stored to bytes, the factory makes a new object of its
// class, and that object loads the bytes. The class must be registered, which CopyFrom ensures
// through AsRegistered. State that the class does not serialize is not in the copy.
CPtr<IObject> DuplicateObject(const ISerializable& value)
{
    const QByteArray bytes = SerializeToBytes(value, value.GetClassName());
    CPtr<IObject> copy = DoCreateObject(value.GetClassName());
    auto* serializable = dynamic_cast<ISerializable*>(copy.Get());
    PY_ASSERT(serializable);
    CMemoryFile memory(bytes, value.GetClassName());
    CArchive archive(memory, CArchive::Load, value.GetClassName());
    serializable->Serialize(archive);
    return copy;
}

// Pads with zeros to the given number of digits, in upper case: Hex(10, 2) gives "0A".
QString Hex(uint value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Class names of the old form: a one-byte identifier, 255 followed by a GUID.
CUnicodeString ReadOldClassName(CArchive& archive)
{
    const uint8_t id = archive.ReadUInt8();
    if (id != 255)
        return QStringLiteral("Tarn5StdPropertyClass") + Hex(id, 2);
    const uint32_t data1 = archive.ReadUInt32();
    const uint16_t data2 = archive.ReadUInt16();
    const uint16_t data3 = archive.ReadUInt16();
    uint8_t data4[8];
    for (uint8_t& byte : data4)
        byte = archive.ReadUInt8();
    // The GUID is spelled in braces as groups of 8, 4, 4, 4 and 12 digits; the first two bytes of
    // data4 make the fourth group and the other six the last.
    QString text = u'{' + Hex(data1, 8) + u'-' + Hex(data2, 4) + u'-' + Hex(data3, 4) + u'-' + Hex(data4[0], 2) +
                   Hex(data4[1], 2) + u'-';
    for (int i = 2; i < 8; ++i)
        text += Hex(data4[i], 2);
    return text + u'}';
}
} // namespace

int32_t CPropertySetImpl::Find(const CUnicodeString& name) const
{
    for (int32_t i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i].name == name)
            return i;
    }
    return -1;
}

const IObject* CPropertySetImpl::GetProperty(const CUnicodeString& name) const
{
    const int32_t index = Find(name);
    if (index < 0 || AsAbsent(m_items[index].value.Get()))
        return nullptr;
    return m_items[index].value.Get();
}

IObject* CPropertySetImpl::GetProperty(const CUnicodeString& name)
{
    // The const overload does the lookup; the cast is sound because this set itself is not const
    // here.
    return const_cast<IObject*>(std::as_const(*this).GetProperty(name));
}

bool CPropertySetImpl::GetAbsentClassProperty(const CUnicodeString& name, CUnicodeString& className,
                                              QByteArray& bytes) const
{
    const int32_t index = Find(name);
    const CAbsentClassValue* absent = index >= 0 ? AsAbsent(m_items[index].value.Get()) : nullptr;
    if (!absent)
        return false;
    className = absent->GetClassName();
    bytes = absent->GetBytes();
    return true;
}

void CPropertySetImpl::SetProperty(const CUnicodeString& name, IObject* value)
{
    PY_ASSERT(!name.isEmpty());
    const int32_t index = Find(name);
    if (index >= 0) {
        if (value)
            m_items[index].value = value;
        else
            m_items.DeleteAt(index);
    } else if (value) {
        // Removing a name that is not in the list reaches neither branch and changes nothing.
        m_items.Add(CItem{name, CPtr<IObject>(value)});
    }
}

bool CPropertySetImpl::HasProperties() const
{
    return !m_items.IsEmpty();
}

void CPropertySetImpl::GetPropertyNames(CArray<CUnicodeString>& names) const
{
    names.DeleteAt(0, names.GetSize());
    for (const CItem& item : m_items)
        names.Add(item.name);
}

void CPropertySetImpl::CopyFrom(const IPropertySet* other)
{
    PY_ASSERT(other);
    // Copying from itself would lose everything, since RemoveAll runs before the other set's names
    // are read.
    PY_ASSERT(other != this);
    RemoveAll();
    CArray<CUnicodeString> names;
    other->GetPropertyNames(names);
    for (const CUnicodeString& name : names) {
        if (const IObject* value = other->GetProperty(name)) {
            if (const ISerializable* registered = AsRegistered(value))
                SetProperty(name, DuplicateObject(*registered).Get());
            continue;
        }
        CUnicodeString className;
        QByteArray bytes;
        PY_ASSERT(other->GetAbsentClassProperty(name, className, bytes));
        SetProperty(name, new CAbsentClassValue(className, bytes));
    }
}

void CPropertySetImpl::RemoveAll()
{
    m_items.DeleteAt(0, m_items.GetSize());
}

void CPropertySetImpl::Serialize(CArchive& archive)
{
    if (archive.IsStoring())
        Store(archive);
    else
        Load(archive);
}

void CPropertySetImpl::Store(CArchive& archive) const
{
    archive.WriteVersion(1);
    for (const CItem& item : m_items) {
        CUnicodeString className;
        QByteArray bytes;
        if (const CAbsentClassValue* absent = AsAbsent(item.value.Get())) {
            className = absent->GetClassName();
            bytes = absent->GetBytes();
        } else if (const ISerializable* registered = AsRegistered(item.value.Get())) {
            className = registered->GetClassName();
            bytes = SerializeToBytes(*registered, archive.GetName());
        } else {
            // Nothing of this item has been written yet, so leaving it out keeps the archive well
            // formed.
            continue;
        }
        archive.WriteString(item.name);
        archive.WriteNarrowString(className);
        // The count goes before the bytes so that a reader without the class can still take the
        // whole block and find the next name.
        archive.WriteCount(bytes.size());
        archive.WriteRawBytes(bytes.constData(), bytes.size());
    }
    // SetProperty refuses empty names, so a property set through it cannot end the list early.
    archive.WriteString({});
}

void CPropertySetImpl::Load(CArchive& archive)
{
    const int version = archive.ReadVersion(1);
    RemoveAll();
    // The destructor lowers the depth, so it is also restored when a nested load leaves by an
    // exception.
    struct CNesting
    {
        CNesting() { ++t_nesting; }
        ~CNesting() { --t_nesting; }
    } nesting;
    // The outermost load has depth 1, so 64 levels pass and the 65th is rejected.
    if (t_nesting > kMaxNesting)
        archive.ThrowBadArchive();

    for (CUnicodeString name = archive.ReadString(); !name.isEmpty(); name = archive.ReadString()) {
        const CUnicodeString className = version >= 1 ? archive.ReadNarrowString() : ReadOldClassName(archive);
        const int64_t length = archive.ReadCount();
        // Checked before the read, so a damaged count fails here and not in an attempt to read
        // that many bytes.
        if (length > archive.GetRemainingBytes())
            archive.ThrowBadArchive();
        const QByteArray bytes = archive.ReadRawBytes(length);
        CPtr<IObject> value;
        if (IsObjectClassRegistered(className)) {
            value = DoCreateObject(className);
            auto* serializable = dynamic_cast<ISerializable*>(value.Get());
            // The archive names a class of this process that does not travel through archives.
            if (!serializable)
                archive.ThrowBadArchive();
            // The value reads from a file of its own that holds just its block. It cannot run on
            // into the next property, and bytes it leaves unread do not shift what the outer
            // archive reads next.
            CMemoryFile memory(bytes, archive.GetName());
            CArchive inner(memory, CArchive::Load, archive.GetName());
            serializable->Serialize(inner);
        } else {
            value = new CAbsentClassValue(className, bytes);
        }
        // Appended without a search for the name: if an archive holds a name twice, both entries
        // stay and lookups return the first.
        m_items.Add(CItem{name, value});
    }
}

CUnicodeString CStandalonePropertySet::GetClassName() const
{
    return kStandalonePropertySetClass;
}

void RegisterPropertyClasses()
{
    if (!IsObjectClassRegistered(kStandalonePropertySetClass))
        RegisterCreateObjectFunction(kStandalonePropertySetClass,
                                     [] { return CPtr<IObject>(new CStandalonePropertySet); });
    if (!IsObjectClassRegistered(kBinaryPropertyClass))
        RegisterCreateObjectFunction(kBinaryPropertyClass, [] { return CPtr<IObject>(new CBinaryProperty); });
}
