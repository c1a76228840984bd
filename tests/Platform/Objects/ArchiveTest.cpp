#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Support/TempHomeTest.h"

#include <QRandomGenerator>

#include <cerrno>
#include <functional>
#include <limits>

namespace
{
class CTestPoint : public ISerializable
{
public:
    CUnicodeString GetClassName() const override { return QStringLiteral("Test.Point"); }
    void Serialize(CArchive& archive) override
    {
        if (archive.IsStoring()) {
            archive.WriteInt32(x);
            archive.WriteString(label);
        } else {
            x = archive.ReadInt32();
            label = archive.ReadString();
        }
    }
    int32_t x = 0;
    CUnicodeString label;
};

// Holds one object, so that objects can be nested.
class CTestBox : public ISerializable
{
public:
    CUnicodeString GetClassName() const override { return QStringLiteral("Test.Box"); }
    void Serialize(CArchive& archive) override
    {
        if (archive.IsStoring())
            archive.WriteObject(child.Get());
        else
            child = archive.ReadObject();
    }
    CPtr<ISerializable> child;
};

class CNotSerializable : public IObject
{
};

void RegisterTestClasses()
{
    RegisterCreateObjectFunction(QStringLiteral("Test.Point"), [] { return CPtr<IObject>(new CTestPoint); });
    RegisterCreateObjectFunction(QStringLiteral("Test.Box"), [] { return CPtr<IObject>(new CTestBox); });
    RegisterCreateObjectFunction(QStringLiteral("Test.Plain"), [] { return CPtr<IObject>(new CNotSerializable); });
}

const QString Surrogates = QString::fromUtf8("Grüße \xF0\x9D\x84\x9E") + QChar(0xD800);

// One of everything the archive stores, and the texts of the values read back in the same order.
void WriteSample(CArchive& archive)
{
    archive.WriteVersion(3);
    archive.WriteBool(true);
    archive.WriteBool(false);
    archive.WriteInt8(-128);
    archive.WriteUInt8(255);
    archive.WriteInt16(-32768);
    archive.WriteUInt16(65535);
    archive.WriteInt32(std::numeric_limits<int32_t>::min());
    archive.WriteUInt32(std::numeric_limits<uint32_t>::max());
    archive.WriteInt64(std::numeric_limits<int64_t>::min());
    archive.WriteUInt64(std::numeric_limits<uint64_t>::max());
    archive.WriteDouble(-0.5);
    archive.WriteDouble(1e300);
    for (int64_t count : {int64_t(0), int64_t(127), int64_t(128), std::numeric_limits<int64_t>::max()})
        archive.WriteCount(count);
    archive.WriteString({});
    archive.WriteString(Surrogates);
    archive.WriteNarrowString(QStringLiteral("Properties.BinaryProperty"));
    archive.WriteBytes({});
    archive.WriteBytes(QByteArray("\0\x01\xff", 3));
    archive.WriteRawBytes("raw", 3);
    archive.WriteTime(CTime::FromFileTime(123456789));
    CTestPoint point;
    point.x = -7;
    point.label = QStringLiteral("seven");
    archive.WriteObject(&point);
    archive.WriteObject(nullptr);
    CTestBox box;
    box.child = new CTestPoint;
    archive.WriteObject(&box);
}

QStringList ReadSample(CArchive& archive)
{
    QStringList values;
    values << QString::number(archive.ReadVersion(3));
    values << QString::number(archive.ReadBool()) << QString::number(archive.ReadBool());
    values << QString::number(archive.ReadInt8()) << QString::number(archive.ReadUInt8());
    values << QString::number(archive.ReadInt16()) << QString::number(archive.ReadUInt16());
    values << QString::number(archive.ReadInt32()) << QString::number(archive.ReadUInt32());
    values << QString::number(archive.ReadInt64()) << QString::number(archive.ReadUInt64());
    values << QString::number(archive.ReadDouble()) << QString::number(archive.ReadDouble());
    for (int i = 0; i < 4; ++i)
        values << QString::number(archive.ReadCount());
    values << archive.ReadString() << archive.ReadString() << archive.ReadNarrowString();
    values << QString::fromLatin1(archive.ReadBytes().toHex()) << QString::fromLatin1(archive.ReadBytes().toHex());
    values << QString::fromLatin1(archive.ReadRawBytes(3));
    values << QString::number(archive.ReadTime().GetFileTime());
    const CPtr<ISerializable> point = archive.ReadObject();
    const auto* p = dynamic_cast<CTestPoint*>(point.Get());
    values << (p ? QString::number(p->x) + p->label : QStringLiteral("no point"));
    values << (archive.ReadObject().IsNull() ? QStringLiteral("null") : QStringLiteral("not null"));
    const CPtr<ISerializable> box = archive.ReadObject();
    const auto* b = dynamic_cast<CTestBox*>(box.Get());
    values << (b && dynamic_cast<CTestPoint*>(b->child.Get()) ? QStringLiteral("boxed point")
                                                              : QStringLiteral("no box"));
    values << QString::number(archive.IsAtEnd());
    return values;
}

const QStringList ExpectedSample = {
    "3",
    "1",
    "0",
    "-128",
    "255",
    "-32768",
    "65535",
    "-2147483648",
    "4294967295",
    "-9223372036854775808",
    "18446744073709551615",
    "-0.5",
    "1e+300",
    "0",
    "127",
    "128",
    "9223372036854775807",
    "",
    Surrogates,
    "Properties.BinaryProperty",
    "",
    "0001ff",
    "raw",
    "123456789",
    "-7seven",
    "null",
    "boxed point",
    "1",
};

QByteArray SampleBytes()
{
    CMemoryFile memory;
    CArchive archive(memory, CArchive::Store);
    WriteSample(archive);
    archive.Close();
    return memory.GetData();
}

// Reads the bytes with the reader; answers the message identifier of the check error raised, or "" when
// none was; any other exception is a test failure.
QString ReadError(const QByteArray& bytes, const std::function<void(CArchive&)>& read)
{
    CMemoryFile memory(bytes, QStringLiteral("sample.bin"));
    try {
        CArchive archive(memory, CArchive::Load);
        read(archive);
        archive.Close();
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.Params(), QStringList{QStringLiteral("sample.bin")});
        return e.MessageId();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return QStringLiteral("unexpected");
    }
    return {};
}

QByteArray Stored(const std::function<void(CArchive&)>& write)
{
    CMemoryFile memory;
    CArchive archive(memory, CArchive::Store);
    write(archive);
    archive.Close();
    return memory.GetData();
}
} // namespace

class ArchiveTest : public TempHomeTest
{
protected:
    static void SetUpTestSuite() { RegisterTestClasses(); }
};

TEST_F(ArchiveTest, EverythingRoundTripsInMemoryAndOnDisk)
{
    EXPECT_EQ(ReadError(SampleBytes(), [](CArchive& a) { EXPECT_EQ(ReadSample(a), ExpectedSample); }), QString());

    const QString path = Path("sample.bin");
    {
        CFile file(path, CFile::OpenWrite | CFile::OpenCreate);
        CArchive archive(file, CArchive::Store);
        WriteSample(archive);
        archive.Close();
        file.Close();
    }
    CFile file(path, CFile::OpenRead);
    CArchive archive(file, CArchive::Load);
    EXPECT_EQ(ReadSample(archive), ExpectedSample);
    EXPECT_EQ(archive.GetName(), path);
}

TEST_F(ArchiveTest, ByteFormIsLittleEndianWithShortCounts)
{
    const QByteArray bytes = Stored([](CArchive& a) {
        a.WriteInt32(0x01020304);
        a.WriteCount(300);
        a.WriteBool(true);
        a.WriteString(QStringLiteral("A"));
        a.WriteUInt64(0x0102030405060708ull);
        a.WriteVersion(1);
    });
    EXPECT_EQ(bytes.toHex(), QByteArray("04030201"
                                        "ac02"
                                        "01"
                                        "01"
                                        "4100"
                                        "0807060504030201"
                                        "01"));
}

TEST_F(ArchiveTest, ArchivesFollowEachOtherInOneFile)
{
    const QString path = Path("records.bin");
    const QStringList records = {"first", "second", QString(5000, u'x'), "last"};
    {
        CFile file(path, CFile::OpenWrite | CFile::OpenCreate);
        for (const QString& record : records) {
            CArchive archive(file, CArchive::Store);
            archive.WriteString(record);
            archive.Close();
        }
    }
    // Each archive reads ahead; closing it puts the file right after what it read.
    CFile file(path, CFile::OpenRead);
    QStringList read;
    while (file.GetPosition() < file.GetLength()) {
        CArchive archive(file, CArchive::Load);
        read << archive.ReadString();
        archive.Close();
    }
    EXPECT_EQ(read, records);
}

TEST_F(ArchiveTest, EveryTruncationIsADamagedArchive)
{
    const QByteArray bytes = SampleBytes();
    for (qsizetype length = 0; length < bytes.size(); ++length)
        ASSERT_EQ(ReadError(bytes.left(length), [](CArchive& a) { ReadSample(a); }), QStringLiteral("ERR_BAD_ARCHIVE"))
            << length;
}

TEST_F(ArchiveTest, LyingAndImpossibleValuesAreRefusedWithoutAllocating)
{
    const int64_t huge = std::numeric_limits<int64_t>::max();
    const struct
    {
        const char* what;
        QByteArray bytes;
        std::function<void(CArchive&)> read;
        const char* error;
    } cases[] = {
        {"string longer than the data", Stored([&](CArchive& a) {
             a.WriteCount(huge / 2);
             a.WriteRawBytes("ab", 2);
         }),
         [](CArchive& a) { a.ReadString(); }, "ERR_BAD_ARCHIVE"},
        {"odd byte of a string", Stored([](CArchive& a) {
             a.WriteCount(1);
             a.WriteRawBytes("a", 1);
         }),
         [](CArchive& a) { a.ReadString(); }, "ERR_BAD_ARCHIVE"},
        {"bytes longer than the data", Stored([&](CArchive& a) {
             a.WriteCount(huge);
             a.WriteRawBytes("ab", 2);
         }),
         [](CArchive& a) { a.ReadBytes(); }, "ERR_BAD_ARCHIVE"},
        {"raw bytes missing", QByteArray("abcd"), [](CArchive& a) { a.ReadRawBytes(5); }, "ERR_BAD_ARCHIVE"},
        {"bool of 2", QByteArray("\x02"), [](CArchive& a) { a.ReadBool(); }, "ERR_BAD_ARCHIVE"},
        {"count with a superfluous zero byte", QByteArray("\x80\x00", 2), [](CArchive& a) { a.ReadCount(); },
         "ERR_BAD_ARCHIVE"},
        {"count of ten bytes", QByteArray(10, '\xff'), [](CArchive& a) { a.ReadCount(); }, "ERR_BAD_ARCHIVE"},
        {"newer version", Stored([](CArchive& a) { a.WriteVersion(4); }), [](CArchive& a) { a.ReadVersion(3); },
         "ERR_BAD_ARCHIVE_VERSION"},
        {"object of an unknown class", Stored([](CArchive& a) {
             a.WriteString(QStringLiteral("Test.Unknown"));
             a.WriteBytes({});
         }),
         [](CArchive& a) { a.ReadObject(); }, "ERR_BAD_ARCHIVE"},
        {"object of a class that cannot be read", Stored([](CArchive& a) {
             a.WriteString(QStringLiteral("Test.Plain"));
             a.WriteBytes({});
         }),
         [](CArchive& a) { a.ReadObject(); }, "ERR_BAD_ARCHIVE"},
        {"object shorter than its reader", Stored([](CArchive& a) {
             a.WriteString(QStringLiteral("Test.Point"));
             a.WriteBytes("\1\0\0\0");
         }),
         [](CArchive& a) { a.ReadObject(); }, "ERR_BAD_ARCHIVE"},
        {"read past the end", QByteArray("\x01\x02", 2), [](CArchive& a) { a.ReadInt32(); }, "ERR_BAD_ARCHIVE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadError(c.bytes, c.read), QString::fromUtf8(c.error)) << c.what;
}

TEST_F(ArchiveTest, ObjectsNestedTooDeepAreRefused)
{
    auto nested = [](int depth) {
        CPtr<ISerializable> object = new CTestPoint;
        for (int i = 0; i < depth; ++i) {
            CPtr<CTestBox> box = new CTestBox;
            box->child = object;
            object = box;
        }
        return Stored([&](CArchive& a) { a.WriteObject(object.Get()); });
    };
    EXPECT_EQ(ReadError(nested(20), [](CArchive& a) { EXPECT_FALSE(a.ReadObject().IsNull()); }), QString());
    EXPECT_EQ(ReadError(nested(1000), [](CArchive& a) { a.ReadObject(); }), QStringLiteral("ERR_BAD_ARCHIVE"));
}

TEST_F(ArchiveTest, DamagedArchivesOnlyEverRaiseTheArchiveErrors)
{
    const QByteArray sample = SampleBytes();
    QRandomGenerator random(20240611);
    int damaged = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = sample;
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            bytes[random.bounded(int(bytes.size()))] ^= char(1 + random.bounded(255));
        if (random.bounded(3) == 0)
            bytes.truncate(random.bounded(int(bytes.size())));
        const QString error = ReadError(bytes, [](CArchive& a) { ReadSample(a); });
        if (!error.isEmpty()) {
            ++damaged;
            ASSERT_TRUE(error == QStringLiteral("ERR_BAD_ARCHIVE") ||
                        error == QStringLiteral("ERR_BAD_ARCHIVE_VERSION"))
                << qPrintable(error) << " in round " << round;
        }
    }
    EXPECT_GT(damaged, 0);
}

TEST_F(ArchiveTest, FileErrorsPassThrough)
{
    const QString path = Path("readonly.bin");
    {
        CFile create(path, CFile::OpenWrite | CFile::OpenCreate);
    }
    CFile file(path, CFile::OpenRead);
    CArchive archive(file, CArchive::Store);
    archive.WriteString(QStringLiteral("cannot be written"));
    try {
        archive.Close();
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.ErrorCode(), EBADF);
        EXPECT_EQ(e.Path(), path);
    }
}

// Only Close writes: an archive given up on the way (an exception passed) writes nothing of what it holds,
// and says so in the log; one whose file failed says that too.
TEST_F(ArchiveTest, AnArchiveReleasedWithoutCloseWritesNothingAndSaysSo)
{
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    CMemoryFile memory;
    {
        CArchive archive(memory, CArchive::Store, QStringLiteral("unfinished"));
        archive.WriteString(QStringLiteral("never written"));
    }
    const QString path = Path("readonly.bin");
    {
        CFile create(path, CFile::OpenWrite | CFile::OpenCreate);
    }
    {
        CFile file(path, CFile::OpenRead);
        CArchive archive(file, CArchive::Store);
        EXPECT_THROW(archive.WriteRawBytes(QByteArray(5000, 'x').constData(), 5000), CFileException);
    }
    {
        CArchive closed(memory, CArchive::Store, QStringLiteral("closed"));
        closed.Close();
    }
    qInstallMessageHandler(previous);

    EXPECT_TRUE(memory.GetData().isEmpty());
    ASSERT_EQ(logged.size(), 2) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("unfinished"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[1].contains(path) && logged[1].contains(QStringLiteral("failed write")))
        << logged[1].toStdString();
}
