/*
 * Checks property sets and binary values by storing them to memory, loading the bytes again and
 * comparing names, contents or the bytes themselves. Store and Load carry that round trip, while
 * Binary, BytesOf and Names build and read values in one expression. Which classes can be read
 * back depends on a registry shared by the whole process, so the fixture registers what the tests
 * need and some tests change the registry midway to see how the same bytes are then read. Other
 * tests write archives by hand or damage valid ones to pin down the stored form and the errors.
 */
#include "Services/Options/PropertySet.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/BinaryProperty.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace
{
// A value class that the tests register and unregister to play a component that this process lacks.
class CTestValue : public ISerializable
{
public:
    // Must match the name that the fixture registers, because a loaded archive finds the class by
    // this name.
    CUnicodeString GetClassName() const override { return QStringLiteral("Test.Value"); }
    void Serialize(CArchive& archive) override
    {
        // One method serves both directions, so the order of writing and reading can't drift
        // apart.
        if (archive.IsStoring())
            archive.WriteString(text);
        else
            text = archive.ReadString();
    }
    CUnicodeString text;
};

// An object that has no registered class name.
class CPlainObject : public virtual IObject
{
};

// Closes the archive before taking the bytes, so that the result is the finished form.
QByteArray Store(IPropertySet& set)
{
    CMemoryFile memory(QStringLiteral("set"));
    CArchive archive(memory, CArchive::Store, QStringLiteral("set"));
    set.Serialize(archive);
    archive.Close();
    return memory.GetData();
}

// Reads the object straight from the bytes, without a class lookup for the outermost object, so T
// must fit what was stored. The archive name "set" is what the error tests expect as the first
// parameter of a load error.
template <class T = CStandalonePropertySet>
CPtr<T> Load(const QByteArray& bytes)
{
    CMemoryFile memory(bytes, QStringLiteral("set"));
    CArchive archive(memory, CArchive::Load, QStringLiteral("set"));
    CPtr<T> object = MakeObject<T>();
    object->Serialize(archive);
    return object;
}

CPtr<CBinaryProperty> Binary(const QByteArray& bytes)
{
    CPtr<CBinaryProperty> value = MakeObject<CBinaryProperty>();
    value->SetBuffer(bytes.constData(), int32_t(bytes.size()));
    return value;
}

// A null value or one of another class gives a marker text, so that a wrong property shows up as a
// failed comparison and not as a crash.
QByteArray BytesOf(const IObject* value)
{
    const auto* binary = dynamic_cast<const IBinaryProperty*>(value);
    return binary ? QByteArray(binary->GetBuffer(), binary->GetSize()) : QByteArray("<not binary>");
}

QStringList Names(const IPropertySet& set)
{
    // The array starts with a leftover entry to show that GetPropertyNames replaces the contents
    // and doesn't append to them.
    CArray<CUnicodeString> names{QStringLiteral("stale")};
    set.GetPropertyNames(names);
    return QStringList(names.begin(), names.end());
}

class PropertySetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPropertyClasses();
        // The registry outlives a single test, so TearDown takes this class out again; a test that
        // unregisters it midway works on the same registry.
        RegisterCreateObjectFunction(QStringLiteral("Test.Value"), [] { return CPtr<IObject>(new CTestValue); });
    }
    void TearDown() override { UnregisterCreateObjectFunction(QStringLiteral("Test.Value")); }
};
} // namespace

TEST_F(PropertySetTest, PropertiesAreReplacedInPlaceRemovedByNullAndNamedWithCase)
{
    CPtr<CStandalonePropertySet> set = MakeObject<CStandalonePropertySet>();
    EXPECT_FALSE(set->HasProperties());
    set->SetProperty(QStringLiteral("Key"), Binary("1").Get());
    set->SetProperty(QStringLiteral("key"), Binary("2").Get());
    set->SetProperty(QStringLiteral("Other"), Binary("3").Get());
    // "Key" already exists, so its value changes while it stays first in the order; "key" differs
    // in case and is a property of its own.
    set->SetProperty(QStringLiteral("Key"), Binary("4").Get());
    // Null for a name that isn't there adds nothing, so "New" is missing from the names below.
    set->SetProperty(QStringLiteral("New"), nullptr);
    EXPECT_EQ(Names(*set), (QStringList{QStringLiteral("Key"), QStringLiteral("key"), QStringLiteral("Other")}));
    EXPECT_EQ(BytesOf(set->GetProperty(QStringLiteral("Key"))), QByteArray("4"));
    EXPECT_EQ(BytesOf(set->GetProperty(QStringLiteral("key"))), QByteArray("2"));
    EXPECT_EQ(set->GetProperty(QStringLiteral("KEY")), nullptr);

    // Setting a property to the value it already holds keeps the value alive.
    CPtr<CBinaryProperty> same = Binary("same");
    set->SetProperty(QStringLiteral("Other"), same.Get());
    set->SetProperty(QStringLiteral("Other"), set->GetProperty(QStringLiteral("Other")));
    EXPECT_EQ(BytesOf(set->GetProperty(QStringLiteral("Other"))), QByteArray("same"));

    set->SetProperty(QStringLiteral("key"), nullptr);
    EXPECT_EQ(Names(*set), (QStringList{QStringLiteral("Key"), QStringLiteral("Other")}));
    EXPECT_THROW(set->SetProperty(QString(), same.Get()), CInternalError);
    set->RemoveAll();
    EXPECT_FALSE(set->HasProperties());
    // Only the local pointer still counts, which shows that the set gave up every reference it
    // took, including those from setting the value twice.
    EXPECT_EQ(same->RefCount(), 1);
}

TEST_F(PropertySetTest, NestedSetsAndValuesReadBackAndUnnamedClassesAreSkipped)
{
    CPtr<CStandalonePropertySet> inner = MakeObject<CStandalonePropertySet>();
    // A value of zero bytes must survive as a property that exists, which differs from a property
    // that is missing.
    inner->SetProperty(QStringLiteral("Empty"), Binary({}).Get());
    CPtr<CTestValue> text = MakeObject<CTestValue>();
    text->text = QStringLiteral("Grüße");
    CPtr<CStandalonePropertySet> set = MakeObject<CStandalonePropertySet>();
    set->SetProperty(QStringLiteral("Inner"), inner.Get());
    // No CPtr is kept here, so the object's lifetime is left to the set.
    set->SetProperty(QStringLiteral("Plain"), new CPlainObject);
    set->SetProperty(QStringLiteral("Text"), text.Get());
    // The explicit length is needed because the data begins with a zero byte, at which a plain C
    // string would end.
    set->SetProperty(QStringLiteral("Bytes"), Binary(QByteArray("\0\1\2", 3)).Get());

    CPtr<CStandalonePropertySet> back = Load(Store(*set));
    // "Plain" is gone because an object without a class name can't be found again on loading; the
    // others keep their order.
    EXPECT_EQ(Names(*back), (QStringList{QStringLiteral("Inner"), QStringLiteral("Text"), QStringLiteral("Bytes")}));
    const auto* readInner = dynamic_cast<const IPropertySet*>(back->GetProperty(QStringLiteral("Inner")));
    ASSERT_NE(readInner, nullptr);
    const IObject* empty = readInner->GetProperty(QStringLiteral("Empty"));
    ASSERT_NE(empty, nullptr);
    // Empty data reads back as a null buffer, so callers must go by the size before they touch the
    // pointer.
    EXPECT_EQ(dynamic_cast<const IBinaryProperty*>(empty)->GetBuffer(), nullptr);
    EXPECT_EQ(dynamic_cast<const CTestValue*>(back->GetProperty(QStringLiteral("Text")))->text,
              QStringLiteral("Grüße"));
    EXPECT_EQ(BytesOf(back->GetProperty(QStringLiteral("Bytes"))), QByteArray("\0\1\2", 3));
}

TEST_F(PropertySetTest, ValuesOfUnknownClassesTravelUnchanged)
{
    CPtr<CTestValue> text = MakeObject<CTestValue>();
    text->text = QStringLiteral("from a component");
    CPtr<CStandalonePropertySet> set = MakeObject<CStandalonePropertySet>();
    set->SetProperty(QStringLiteral("A"), Binary("a").Get());
    set->SetProperty(QStringLiteral("Foreign"), text.Get());
    // Stored while the class is still registered, so these bytes are the reference for all later
    // comparisons.
    const QByteArray original = Store(*set);

    UnregisterCreateObjectFunction(QStringLiteral("Test.Value"));
    CPtr<CStandalonePropertySet> back = Load(original);
    // A value whose class can't be made looks missing to GetProperty; its class name and raw bytes
    // are reached only through GetAbsentClassProperty.
    EXPECT_EQ(back->GetProperty(QStringLiteral("Foreign")), nullptr);
    CUnicodeString className;
    QByteArray bytes;
    ASSERT_TRUE(back->GetAbsentClassProperty(QStringLiteral("Foreign"), className, bytes));
    EXPECT_EQ(className, QStringLiteral("Test.Value"));
    // "A" exists, but its class is known, so it doesn't count as absent.
    EXPECT_FALSE(back->GetAbsentClassProperty(QStringLiteral("A"), className, bytes));
    // Equal to the last byte: the unread value is written back at its old place in the order with
    // its old class name and contents.
    EXPECT_EQ(Store(*back), original);

    CPtr<CStandalonePropertySet> copy = MakeObject<CStandalonePropertySet>();
    // This property must vanish, since CopyFrom replaces the contents and doesn't merge them.
    copy->SetProperty(QStringLiteral("Old"), Binary("old").Get());
    copy->CopyFrom(back.Get());
    EXPECT_EQ(Store(*copy), original);

    // Once the class is known again, the value reads as itself.
    RegisterCreateObjectFunction(QStringLiteral("Test.Value"), [] { return CPtr<IObject>(new CTestValue); });
    CPtr<CStandalonePropertySet> known = Load(Store(*copy));
    EXPECT_EQ(dynamic_cast<const CTestValue*>(known->GetProperty(QStringLiteral("Foreign")))->text,
              QStringLiteral("from a component"));
}

TEST_F(PropertySetTest, CopyIsDeepAndDropsValuesWithoutAClassName)
{
    CPtr<CBinaryProperty> bytes = Binary("original");
    CPtr<CStandalonePropertySet> set = MakeObject<CStandalonePropertySet>();
    set->SetProperty(QStringLiteral("Bytes"), bytes.Get());
    set->SetProperty(QStringLiteral("Plain"), new CPlainObject);
    CPtr<CStandalonePropertySet> copy = MakeObject<CStandalonePropertySet>();
    copy->CopyFrom(set.Get());
    EXPECT_EQ(Names(*copy), QStringList{QStringLiteral("Bytes")});
    // Changes the source value in place after the copy; a copy that shared the object would now
    // read "changed".
    bytes->SetBuffer("changed", 7);
    EXPECT_EQ(BytesOf(copy->GetProperty(QStringLiteral("Bytes"))), QByteArray("original"));
    EXPECT_THROW(copy->CopyFrom(nullptr), CInternalError);
}

TEST_F(PropertySetTest, OldArchivesNameClassesByIdentifier)
{
    CMemoryFile memory;
    {
        CArchive archive(memory, CArchive::Store);
        // Version 0 is the older form: a class is given by a number or an identifier where newer
        // archives hold its name.
        archive.WriteVersion(0);
        archive.WriteString(QStringLiteral("Guid"));
        // 255 announces a full identifier in the next fields: one 32-bit number, two 16-bit
        // numbers and eight single bytes. They become the text in braces, so 0x00EF turns into
        // "00EF" with its leading zeros and the bytes 01 and 02 into "0102".
        archive.WriteUInt8(255);
        archive.WriteUInt32(0x1234ABCD);
        archive.WriteUInt16(0x00EF);
        archive.WriteUInt16(0x4A5B);
        for (uint8_t byte : {0x01, 0x02, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8})
            archive.WriteUInt8(byte);
        // The length of the value's data comes before the data, which lets a reader take the bytes
        // without knowing the class.
        archive.WriteCount(2);
        archive.WriteRawBytes("xy", 2);
        archive.WriteString(QStringLiteral("Seven"));
        // A small number here stands for a standard class, with no identifier after it; 7 becomes
        // the name ending in "07".
        archive.WriteUInt8(7);
        archive.WriteCount(0);
        // An empty name ends the list, which is also why SetProperty refuses an empty name.
        archive.WriteString({});
        archive.Close();
    }
    CPtr<CStandalonePropertySet> set = Load(memory.GetData());
    CUnicodeString className;
    QByteArray bytes;
    ASSERT_TRUE(set->GetAbsentClassProperty(QStringLiteral("Guid"), className, bytes));
    EXPECT_EQ(className, QStringLiteral("{1234ABCD-00EF-4A5B-0102-A3B4C5D6E7F8}"));
    EXPECT_EQ(bytes, QByteArray("xy"));
    ASSERT_TRUE(set->GetAbsentClassProperty(QStringLiteral("Seven"), className, bytes));
    EXPECT_EQ(className, QStringLiteral("Tarn5StdPropertyClass07"));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(PropertySetTest, BinaryPropertyFormAndItsErrors)
{
    // Never given a buffer, so this covers the default state: it must store as version 1 and a
    // length of zero, with nothing after it.
    CPtr<CBinaryProperty> empty = MakeObject<CBinaryProperty>();
    CMemoryFile stored;
    {
        CArchive archive(stored, CArchive::Store);
        empty->Serialize(archive);
        archive.Close();
    }
    CMemoryFile expected;
    {
        CArchive archive(expected, CArchive::Store);
        archive.WriteVersion(1);
        archive.WriteInt32(0);
        archive.Close();
    }
    EXPECT_EQ(stored.GetData(), expected.GetData());
    EXPECT_EQ(Load<CBinaryProperty>(stored.GetData())->GetBuffer(), nullptr);

    // Always writes three data bytes whatever the count claims, so a count other than 3 makes the
    // archive contradict itself.
    const auto archiveOf = [](int version, int32_t count) {
        CMemoryFile memory;
        CArchive archive(memory, CArchive::Store);
        archive.WriteVersion(version);
        archive.WriteInt32(count);
        archive.WriteRawBytes("abc", 3);
        archive.Close();
        return memory.GetData();
    };
    EXPECT_EQ(BytesOf(Load<CBinaryProperty>(archiveOf(1, 3)).Get()), QByteArray("abc"));
    // Only version 1 is accepted, so 0 and 2 test both neighbours. A count of -1 and one of 1 <<
    // 30 (1,073,741,824 bytes, with three present) must both end as a damaged archive.
    const struct
    {
        QByteArray bytes;
        const char* error;
    } bad[] = {
        {archiveOf(0, 3), "ERR_BAD_ARCHIVE_VERSION"},
        {archiveOf(2, 3), "ERR_BAD_ARCHIVE_VERSION"},
        {archiveOf(1, -1), "ERR_BAD_ARCHIVE"},
        {archiveOf(1, 1 << 30), "ERR_BAD_ARCHIVE"},
    };
    for (const auto& c : bad) {
        try {
            Load<CBinaryProperty>(c.bytes);
            // Reached only when the load raises nothing, which is a failure here.
            ADD_FAILURE() << c.error;
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), QString::fromLatin1(c.error));
            EXPECT_EQ(e.Params().value(0), QStringLiteral("set"));
        }
    }
    // A negative size, or a null buffer with a size above zero, is a caller's mistake and so an
    // internal error, unlike bad data in an archive.
    EXPECT_THROW(empty->SetBuffer("x", -1), CInternalError);
    EXPECT_THROW(empty->SetBuffer(nullptr, 1), CInternalError);
}

TEST_F(PropertySetTest, DamagedOrDeeplyNestedArchivesRaiseArchiveErrorsOnly)
{
    CPtr<CStandalonePropertySet> set = MakeObject<CStandalonePropertySet>();
    CPtr<CStandalonePropertySet> inner = MakeObject<CStandalonePropertySet>();
    inner->SetProperty(QStringLiteral("B"), Binary("bytes of the inner value").Get());
    set->SetProperty(QStringLiteral("Inner"), inner.Get());
    set->SetProperty(QStringLiteral("Name"), Binary("a name").Get());
    const QByteArray valid = Store(*set);

    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    QRandomGenerator random(5);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = valid;
        // Makes one to three changes: the limit is drawn anew at each check, the first always
        // passes and a fourth never does. The loop also stops once the data is cut to nothing, as
        // there is no position left to pick.
        for (int e = 0; e < 1 + random.bounded(3) && !bytes.isEmpty(); ++e) {
            const int at = random.bounded(int(bytes.size()));
            if (random.bounded(5) == 0)
                bytes.truncate(at);
            else
                bytes[at] = char(random.bounded(256));
        }
        // Some damage still leaves a readable archive, so loading without an error is fine. An
        // exception of another type isn't caught here and fails the test.
        try {
            Load(bytes);
        } catch (const CCheckException& e) {
            EXPECT_TRUE(e.MessageId().startsWith(QStringLiteral("ERR_BAD_ARCHIVE"))) << qPrintable(e.MessageId());
        }
    }

    CPtr<CStandalonePropertySet> deep = MakeObject<CStandalonePropertySet>();
    // Each round wraps the chain so far in a new set, giving 200 levels around an empty one. The
    // nesting is regular, yet it must end in an archive error and not in an exhausted stack.
    for (int level = 0; level < 200; ++level) {
        CPtr<CStandalonePropertySet> outer = MakeObject<CStandalonePropertySet>();
        outer->SetProperty(QStringLiteral("Next"), deep.Get());
        deep = outer;
    }
    try {
        Load(Store(*deep));
        ADD_FAILURE();
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_BAD_ARCHIVE"));
    }
}

TEST_F(PropertySetTest, RegistrationMakesBothClassesAndKeepsAnExistingOne)
{
    const CPtr<IObject> set = DoCreateObject(QStringLiteral("Properties.StandalonePropertySet"));
    EXPECT_NE(dynamic_cast<CStandalonePropertySet*>(set.Get()), nullptr);
    // The one reference is the pointer held here, so the creating function leaves no extra count
    // behind that would keep the object alive.
    EXPECT_EQ(set->RefCount(), 1);
    EXPECT_NE(CreateObject<IBinaryProperty>(QStringLiteral("Properties.BinaryProperty")), nullptr);

    // Puts a class that isn't an IBinaryProperty under the built-in name. The null result below
    // then shows that registering again left this entry alone.
    RegisterCreateObjectFunction(QStringLiteral("Properties.BinaryProperty"),
                                 [] { return CPtr<IObject>(new CTestValue); });
    RegisterPropertyClasses();
    EXPECT_EQ(CreateObject<IBinaryProperty>(QStringLiteral("Properties.BinaryProperty")), nullptr);
    UnregisterCreateObjectFunction(QStringLiteral("Properties.BinaryProperty"));
    RegisterPropertyClasses();
    EXPECT_NE(CreateObject<IBinaryProperty>(QStringLiteral("Properties.BinaryProperty")), nullptr);
}
