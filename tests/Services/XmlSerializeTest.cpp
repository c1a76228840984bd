/*
 * Checks the helpers that write fields to an XML document and read them back through the same
 * functions, with a flag choosing the direction. Some tests stay in memory, while those on
 * XmlFileTest also save, test the bytes with a second parser and load them into a new document.
 * Three outcomes of reading are kept apart throughout: a value that is present gives true, an
 * absent one gives false and leaves the field, and one that doesn't convert raises CCheckException
 * with the stored text. The last tests feed missing, broken and randomly damaged files to the
 * loader.
 */
#include "Services/Text/XmlSerialize.h"

#include "Platform/Objects/Exceptions.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <optional>

#include <limits>

using namespace Qt::StringLiterals;

namespace
{
// The children of a node as "T:" (text) or "C:" (CDATA) followed by the stored text, joined by "|".
QString DescribeChildren(CXmlNode node)
{
    // Values are shown as the document holds them, with control character markers still undecoded,
    // so a test can see how a text was split as well as what it reads back to.
    QStringList parts;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Any other node type shows as "?:" and so fails the comparison instead of passing unseen.
        const char* kind = child.type() == pugi::node_cdata ? "C:" : child.type() == pugi::node_pcdata ? "T:" : "?:";
        parts << QString::fromLatin1(kind) + QString::fromUtf8(child.value());
    }
    return parts.join(u'|');
}

bool IsWellFormed(const QByteArray& bytes)
{
    // Qt's reader serves as a second opinion independent of pugixml. atEnd also turns true after
    // an error, so the loop ends on broken input and hasError tells the two endings apart.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Gives each test a temporary folder and the round trip through a file that most string tests here
// depend on.
class XmlFileTest : public TempHomeTest
{
protected:
    // Saves the document, checks that the file is well-formed XML, and loads it into a new document.
    CXmlDocumentPtr SaveAndLoad(const CXmlDocumentPtr& document)
    {
        // The name is fixed, so a test that calls this in a loop also saves over its own earlier
        // file.
        const QString path = Path(QStringLiteral("doc.xml"));
        SaveXmlDocument(document, path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
        EXPECT_TRUE(IsWellFormed(saved)) << saved.constData();
        // Loading into a new document makes sure that what is read came from the file and not from
        // the nodes that were saved.
        CXmlDocumentPtr loaded = CreateXmlDocument();
        EXPECT_TRUE(LoadXmlDocument(loaded, path));
        return loaded;
    }

    // The bytes of the file from the latest SaveAndLoad; the damage test uses them as its valid
    // starting point.
    QByteArray saved;
};
} // namespace

TEST_F(XmlFileTest, TextValuesAreSplitIntoTextAndCdataAndReadBackUnchanged)
{
    // Control characters become markers, and a piece with a leading blank before other text or
    // with two blanks in a row goes into CDATA. CDATA can't hold its own end mark, so "]]>" is put
    // in a text node: "a  b]]>  c]]>d" gives CDATA "a  b", text "]]>", CDATA "  c", text "]]>d".
    // Single blanks between words, or one at the end, stay plain text.
    const struct
    {
        QString value;
        QString stored;
    } cases[] = {
        {QStringLiteral("a\tb"), QStringLiteral("T:a<scrp>&#9;</scrp>b")},
        {QStringLiteral("x\r\ny"), QStringLiteral("T:x<scrp>&#13;</scrp><scrp>&#10;</scrp>y")},
        {QStringLiteral("a b c "), QStringLiteral("T:a b c ")},
        {QStringLiteral("a  b"), QStringLiteral("C:a  b")},
        {QStringLiteral("\t  x"), QStringLiteral("C:<scrp>&#9;</scrp>  x")},
        {QStringLiteral("a  b]]>c"), QStringLiteral("C:a  b|T:]]>c")},
        {QStringLiteral("a  b]]>  c]]>d"), QStringLiteral("C:a  b|T:]]>|C:  c|T:]]>d")},
        {QStringLiteral("]]>  "), QStringLiteral("T:]]>|C:  ")},
        {QStringLiteral("<&>\"'"), QStringLiteral("T:<&>\"'")},
        {QStringLiteral(" "), QStringLiteral("T: ")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        CXmlDocumentPtr document = CreateXmlDocument();
        CXmlElement root = GetDocumentElement(document, false, QStringLiteral("Root"));
        // The functions take the field by reference for both directions, so writing needs a
        // variable and can't use the constant table entry.
        CUnicodeString value = c.value;
        XmlSerializeString(root, false, value, QStringLiteral("Value"));
        EXPECT_EQ(DescribeChildren(root.child("Value")), c.stored) << qPrintable(c.value);

        CXmlDocumentPtr loaded = SaveAndLoad(document);
        // The start value differs from every case, so even the empty string has to be stored into
        // the field by the read.
        CUnicodeString read = QStringLiteral("unchanged");
        EXPECT_TRUE(XmlSerializeString(GetDocumentElement(loaded, true, {}), true, read, QStringLiteral("Value")));
        EXPECT_EQ(read, c.value) << qPrintable(c.value);
    }
}

TEST_F(XmlFileTest, RandomTextsOfAwkwardCharactersSurviveTheFile)
{
    // Blanks, CDATA ends, markup characters, control units and characters outside ASCII, mixed at random.
    const QString alphabet = QStringLiteral(" ]]>< &\t\r\n\x01\x1f"
                                            "a;#\u00e9\u4e2d") +
                             QChar(0xFFFD);
    // The fixed seed gives the same texts in each run, so a failing index can be reproduced.
    QRandomGenerator random(20240611);
    CXmlDocumentPtr document = CreateXmlDocument();
    CXmlElement root = GetDocumentElement(document, false, QStringLiteral("Root"));
    QStringList values;
    for (int i = 0; i < 400; ++i) {
        QString value;
        // Lengths run from 0 to 23, so empty texts are part of the mix.
        const int length = random.bounded(24);
        for (int j = 0; j < length; ++j)
            value += alphabet[random.bounded(int(alphabet.size()))];
        values << value;
        CXmlElement item = GetOrCreateChildElement(root, false, QStringLiteral("Item"));
        XmlSerializeString(item, false, value, QStringLiteral("Text"));
        // The same text is stored as an attribute too, where CDATA isn't available and quotes,
        // tabs and line ends need their own care.
        SerializeStringAttribute(item, false, value, QStringLiteral("key"));
    }
    CXmlDocumentPtr loaded = SaveAndLoad(document);
    int index = 0;
    for (pugi::xml_node item : GetDocumentElement(loaded, true, {}).children("Item")) {
        // Stops the test before values is indexed past its end, should the file hold more items
        // than were written.
        ASSERT_LT(index, values.size());
        CUnicodeString text, key;
        XmlSerializeString(item, true, text, QStringLiteral("Text"));
        SerializeStringAttribute(item, true, key, QStringLiteral("key"));
        EXPECT_EQ(text, values[index]) << index;
        EXPECT_EQ(key, values[index]) << index;
        ++index;
    }
    // The loop alone wouldn't notice items missing at the end.
    EXPECT_EQ(index, values.size());
}

// Reading shares a text read shortly before instead of converting it again: what a reader does to its copy
// must not reach the next read, and texts that push others out must still read right.
TEST(XmlTextTest, TextsReadAgainAreEqualWhateverTheReadersDidWithTheirCopies)
{
    const QString longText(300, u'x');
    // "/scans/" comes back after one other text, then after four, then after four more reads with
    // a long and an empty text among them, so it is met both soon after its last use and after
    // others had a chance to displace it.
    const QStringList values = {u"/scans/"_s, u"a.tif"_s, u"/scans/"_s, u"b"_s,   u"c"_s,      u"d"_s,      u"e"_s,
                                u"/scans/"_s, longText,   QString(),    longText, u"\u00e9"_s, u"/scans/"_s};
    CXmlDocumentPtr document = CreateXmlDocument();
    CXmlElement root = GetDocumentElement(document, false, "Root");
    for (QString value : values)
        XmlSerializeString(GetOrCreateChildElement(root, false, "Item"), false, value, "Text");
    int index = 0;
    for (pugi::xml_node item : root.children("Item")) {
        CUnicodeString read;
        ASSERT_TRUE(XmlSerializeString(item, true, read, "Text"));
        EXPECT_EQ(read, values[index]) << index;
        // Writing through the index changes the string in place, which would spoil a shared text
        // if the copy weren't separate. The empty string has no first character to change, but the
        // append below still applies to it.
        if (!read.isEmpty())
            read[0] = u'#';
        read.append(u'!');
        ++index;
    }
    EXPECT_EQ(index, values.size());
}

TEST(XmlTextTest, UnescapeDecodesOnlyWellFormedMarkersOfOneKind)
{
    // Markers for 0, for 65536 and for no number at all vanish with their tags, while 65535, the
    // largest UTF-16 unit, is decoded. A marker cut short stays as text. In the case that mixes
    // both tags, the <scrp> one is decoded and the <test> one is left alone, although it comes
    // first. "&#9;" without tags is ordinary text.
    const struct
    {
        QString stored;
        QString expected;
    } cases[] = {
        {QStringLiteral("a<scrp>&#9;</scrp>b"), QStringLiteral("a\tb")},
        {QStringLiteral("<scrp>&#65;</scrp><scrp>&#65535;</scrp>"), QStringLiteral("A") + QChar(0xFFFF)},
        {QStringLiteral("a<scrp>&#0;</scrp>b<scrp>&#65536;</scrp>c<scrp>&#x;</scrp>d<scrp>&#;</scrp>"),
         QStringLiteral("abcd")},
        {QStringLiteral("a<scrp>&#9;</scrp>b<scrp>&#10"), QStringLiteral("a\tb<scrp>&#10")},
        {QStringLiteral("x<test>&#13;</test><test>&#10;</test>y"), QStringLiteral("x\r\ny")},
        {QStringLiteral("<test>&#13;</test><scrp>&#10;</scrp>"), QStringLiteral("<test>&#13;</test>\n")},
        {QStringLiteral(";</scrp>a<scrp>&#9;</scrp>"), QStringLiteral(";</scrp>a\t")},
        {QStringLiteral("plain; text &#9;"), QStringLiteral("plain; text &#9;")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeXmlControlChars(c.stored), c.expected) << qPrintable(c.stored);
}

TEST(XmlTypedTest, NumbersAndFlagsReadBackAndAbsentValuesLeaveTheField)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    CXmlElement root = GetDocumentElement(document, false, QStringLiteral("R"));
    bool flag = true;
    // The ends of both integer ranges are used, so a detour through a narrower or wrongly signed
    // type would change the value.
    int32_t low = std::numeric_limits<int32_t>::min(), id = -1;
    uint32_t high = std::numeric_limits<uint32_t>::max();
    XmlSerializeBool(root, false, flag, QStringLiteral("Flag"));
    XmlSerializeInt(root, false, low, QStringLiteral("Low"));
    XmlSerializeULong(root, false, high, QStringLiteral("High"));
    XmlSerializeId(root, false, id, QStringLiteral("Id"));
    SerializeBoolAttribute(root, false, flag, QStringLiteral("On"));

    // Each variable starts with something other than the value written, so a read that returns
    // true without storing is caught.
    bool flagRead = false, onRead = false;
    int32_t lowRead = 0, idRead = 0, absent = 42;
    uint32_t highRead = 0;
    EXPECT_TRUE(XmlSerializeBool(root, true, flagRead, QStringLiteral("Flag")));
    EXPECT_TRUE(XmlSerializeInt(root, true, lowRead, QStringLiteral("Low")));
    EXPECT_TRUE(XmlSerializeULong(root, true, highRead, QStringLiteral("High")));
    EXPECT_TRUE(XmlSerializeId(root, true, idRead, QStringLiteral("Id")));
    EXPECT_TRUE(SerializeBoolAttribute(root, true, onRead, QStringLiteral("On")));
    EXPECT_EQ(std::tie(flagRead, lowRead, highRead, idRead, onRead), std::tie(flag, low, high, id, flag));

    // XmlSerializeInt looks for a child element and XmlSerializeId for an attribute; in either
    // form, absence is an ordinary result and no error.
    EXPECT_FALSE(XmlSerializeInt(root, true, absent, QStringLiteral("Missing")));
    EXPECT_FALSE(XmlSerializeId(root, true, absent, QStringLiteral("missing")));
    EXPECT_EQ(absent, 42);
}

// Identifiers as a file may hold them: signs, leading zeros and the edges of the range read as numbers;
// anything else is a conversion error.
TEST(XmlTypedTest, IdentifierTextsReadAsDecimalNumbersOrRaise)
{
    // "0000000000012" has more digits than any int32_t needs but still fits, so length alone can't
    // decide. "2147483648" is one past the maximum, while "-2147483648" is just in range. The last
    // entry is a full-width digit in UTF-8, which is refused because only ASCII digits count.
    const struct
    {
        const char* stored;
        std::optional<int32_t> expected;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+12", 12},
        {"007", 7},
        {"123456789", 123456789},
        {"-123456789", -123456789},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"0000000000012", 12},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1 ", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},
    };
    CXmlDocumentPtr document = CreateXmlDocument();
    CXmlElement root = GetDocumentElement(document, false, QStringLiteral("R"));
    for (const auto& c : cases) {
        // Removing the attribute first leaves exactly one "Id", holding this row's text.
        root.remove_attribute("Id");
        root.append_attribute("Id").set_value(c.stored);
        // No row expects 42, so finding it afterwards proves that a failed conversion didn't touch
        // the variable.
        int32_t read = 42;
        if (c.expected) {
            EXPECT_TRUE(XmlSerializeId(root, true, read, "Id")) << c.stored;
            EXPECT_EQ(read, *c.expected) << c.stored;
        } else {
            EXPECT_THROW(XmlSerializeId(root, true, read, "Id"), CCheckException) << c.stored;
            EXPECT_EQ(read, 42) << c.stored;
        }
    }
}

TEST(XmlTypedTest, TextsThatDoNotConvertRaiseWithTheStoredTextAndKeepTheField)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    // J holds a text node followed by CDATA, which are read joined as "12  ". The entities in N
    // resolve to a tab marker, which allows a check of the text before and after decoding.
    ASSERT_TRUE(
        document->load_string("<R a='12x' b='yes'><I></I><J>1<![CDATA[2  ]]></J><K>-1</K><L>99999999999</L><M> 7</M>"
                              "<N>&lt;scrp&gt;&amp;#9;&lt;/scrp&gt;</N></R>"));
    CXmlElement root = GetDocumentElement(document, true, {});
    // Expects the call to raise and compares the message id and first parameter. ADD_FAILURE
    // doesn't end the test, so the remaining calls still run; an exception of another type isn't
    // caught here and fails the test.
    const auto expectUnconvertable = [&](auto&& call, const QString& text) {
        try {
            call();
            ADD_FAILURE() << "no error for " << qPrintable(text);
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_XML_UNCONVERTABLE_VALUE"));
            EXPECT_EQ(e.Params().value(0), text);
        }
    };
    int32_t value = 5;
    uint32_t unsignedValue = 5;
    bool flag = true;
    expectUnconvertable([&] { XmlSerializeId(root, true, value, QStringLiteral("a")); }, QStringLiteral("12x"));
    expectUnconvertable([&] { SerializeBoolAttribute(root, true, flag, QStringLiteral("b")); }, QStringLiteral("yes"));
    expectUnconvertable([&] { XmlSerializeInt(root, true, value, QStringLiteral("I")); }, QString());
    expectUnconvertable([&] { XmlSerializeInt(root, true, value, QStringLiteral("J")); }, QStringLiteral("12  "));
    // A negative text must be refused for an unsigned field, not wrapped round to 4294967295.
    expectUnconvertable([&] { XmlSerializeULong(root, true, unsignedValue, QStringLiteral("K")); },
                        QStringLiteral("-1"));
    expectUnconvertable([&] { XmlSerializeInt(root, true, value, QStringLiteral("L")); },
                        QStringLiteral("99999999999"));
    expectUnconvertable([&] { XmlSerializeInt(root, true, value, QStringLiteral("M")); }, QStringLiteral(" 7"));
    // The parameter is the text before the markers are decoded.
    expectUnconvertable([&] { XmlSerializeBool(root, true, flag, QStringLiteral("N")); },
                        QStringLiteral("<scrp>&#9;</scrp>"));
    // The variables were shared by the calls above, so one check at the end shows that none of the
    // failures stored anything.
    EXPECT_EQ(value, 5);
    EXPECT_EQ(unsignedValue, 5u);
    EXPECT_TRUE(flag);
}

TEST(XmlTypedTest, EnumValuesAreStoredByNameAndReadWithoutRegardToCase)
{
    enum class TMode
    {
        Folder = 0,
        Ftp = 1,
        Server = 7
    };
    // The null name ends the table, not the value 0, which also belongs to "Folder". The value 1
    // is listed under two spellings, and 7 sits at index 2, so names must be found by value and
    // not by position.
    static const CEnumItem modes[] = {{0, "Folder"}, {1, "FTP"}, {7, "Server"}, {1, "Ftp"}, {0, nullptr}};
    CXmlDocumentPtr document = CreateXmlDocument();
    CXmlElement root = GetDocumentElement(document, false, QStringLiteral("R"));
    TMode mode = TMode::Server;
    SerializeEnumValue(root, false, mode, QStringLiteral("Mode"), modes);
    EXPECT_STREQ(root.attribute("Mode").value(), "Server");

    const struct
    {
        const char* stored;
        TMode expected;
    } cases[] = {{"server", TMode::Server}, {"FTP", TMode::Ftp}, {"fTp", TMode::Ftp}, {"FOLDER", TMode::Folder}};
    for (const auto& c : cases) {
        root.attribute("Mode").set_value(c.stored);
        TMode read = TMode::Server;
        EXPECT_TRUE(SerializeEnumValue(root, true, read, QStringLiteral("Mode"), modes));
        EXPECT_EQ(read, c.expected) << c.stored;
    }
    // A name that isn't in the table is bad file data, so it raises CCheckException with the
    // stored text and leaves the field as it was.
    root.attribute("Mode").set_value("Tape");
    TMode kept = TMode::Ftp;
    try {
        SerializeEnumValue(root, true, kept, QStringLiteral("Mode"), modes);
        ADD_FAILURE();
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.Params().value(0), QStringLiteral("Tape"));
    }
    EXPECT_EQ(kept, TMode::Ftp);
    EXPECT_FALSE(SerializeEnumValue(root, true, kept, QStringLiteral("Missing"), modes));
    // Writing a value that has no name is a mistake of the calling code, hence CInternalError and
    // not the conversion error used for file contents.
    TMode unnamed = static_cast<TMode>(5);
    EXPECT_THROW(SerializeEnumValue(root, false, unnamed, QStringLiteral("Other"), modes), CInternalError);
}

TEST(XmlNodeTest, ElementsAreFoundByNameOrSelectionAndWritingAlwaysAppends)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    CXmlElement root = GetDocumentElement(document, false, QStringLiteral("Workspace"));
    CXmlElement first = GetOrCreateChildElement(root, false, QStringLiteral("Batch"));
    // Writing the same name twice gives two sibling elements, which is how lists such as the items
    // above are stored.
    CXmlElement second = GetOrCreateChildElement(root, false, QStringLiteral("Batch"));
    GetOrCreateChildElement(second, false, QStringLiteral("Page"));
    EXPECT_NE(first, second);

    // When reading, the root is returned whatever its name is; the other tests therefore pass an
    // empty name.
    CXmlElement readRoot = GetDocumentElement(document, true, QStringLiteral("AnotherName"));
    EXPECT_EQ(readRoot, root);
    EXPECT_EQ(GetOrCreateChildElement(readRoot, true, QStringLiteral("Batch")), first);
    // The first Batch has no Page, so the path must be tried across the Batch elements and not
    // just below the first one.
    EXPECT_EQ(GetOrCreateChildElement(readRoot, true, QStringLiteral("Batch/Page")), second.child("Page"));
    EXPECT_FALSE(GetOrCreateChildElement(readRoot, true, QStringLiteral("Document")));
    // A selection that doesn't parse raises, whereas a valid one that matches nothing gives an
    // empty element.
    EXPECT_THROW(GetOrCreateChildElement(readRoot, true, QStringLiteral("Batch[[")), CInternalError);
    EXPECT_THROW(GetOrCreateChildElement(CXmlNode(), false, QStringLiteral("Batch")), CInternalError);
    // Reading doesn't create a root: an empty document gives an empty element.
    EXPECT_FALSE(GetDocumentElement(CreateXmlDocument(), true, QStringLiteral("Workspace")));
}

TEST_F(XmlFileTest, SavingReplacesTheTargetWithoutDeclarationOrLeftovers)
{
    const QString path = Path(QStringLiteral("workspace.xml"));
    {
        // The block ends the life of this QFile, which flushes and closes it before the save
        // replaces the file.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("<Old/>");
    }
    CXmlDocumentPtr document = CreateXmlDocument();
    CUnicodeString name = QStringLiteral("Batch 1");
    XmlSerializeString(GetDocumentElement(document, false, QStringLiteral("Workspace")), false, name,
                       QStringLiteral("Name"));
    SaveXmlDocument(document, path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: no declaration, no indentation and no line end after the root.
    EXPECT_EQ(file.readAll(), QByteArray("<Workspace><Name>Batch 1</Name></Workspace>"));
    // Hidden files are listed too, so a temporary file left beside the target would be found even
    // with a leading dot.
    EXPECT_EQ(QDir(Root()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("workspace.xml")});

    EXPECT_THROW(SaveXmlDocument(document, Path(QStringLiteral("no/such/folder/x.xml"))), CFileException);
}

TEST_F(XmlFileTest, MissingOrBrokenFilesDoNotLoad)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    EXPECT_FALSE(LoadXmlDocument(document, Path(QStringLiteral("missing.xml"))));
    // An empty file, an unclosed element, a mismatched end tag and text without a root each have
    // to give false, not an exception.
    const QByteArray broken[] = {"", "<a>", "<a></b>", "plain text", "\xff\xfe<\0a\0"};
    for (const QByteArray& bytes : broken) {
        QFile file(Path(QStringLiteral("broken.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing flushes QFile's buffer, so the loader finds the bytes on disk.
        file.close();
        EXPECT_FALSE(LoadXmlDocument(document, file.fileName())) << bytes.constData();
    }
}

TEST_F(XmlFileTest, DamagedDocumentsGiveFalseOrAConversionErrorNeverACrash)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    CXmlElement root = GetDocumentElement(document, false, QStringLiteral("Workspace"));
    for (int i = 0; i < 3; ++i) {
        CXmlElement batch = GetOrCreateChildElement(root, false, QStringLiteral("Batch"));
        int32_t id = i * 1000 - 1;
        bool flag = i % 2;
        // Two blanks, a tab and "]]>" in one name put CDATA, a marker and a plain text node into
        // the valid file, giving the damage below more kinds of syntax to hit.
        CUnicodeString name = QStringLiteral("Batch  %1\t]]>").arg(i);
        XmlSerializeId(batch, false, id, QStringLiteral("Id"));
        XmlSerializeBool(batch, false, flag, QStringLiteral("Locked"));
        XmlSerializeString(batch, false, name, QStringLiteral("Name"));
    }
    // Called for the bytes it leaves in saved; the loaded document isn't needed.
    SaveAndLoad(document);
    const QByteArray valid = saved;

    QRandomGenerator random(7);
    const QString path = Path(QStringLiteral("damaged.xml"));
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = valid;
        // One to four edits, each of which overwrites a byte, cuts the tail off or inserts a
        // markup character.
        const int edits = 1 + random.bounded(4);
        // A cut at position 0 leaves nothing to edit, and a random position can't be drawn from an
        // empty range.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = random.bounded(int(bytes.size()));
            switch (random.bounded(3)) {
            case 0:
                bytes[at] = char(random.bounded(256));
                break;
            case 1:
                bytes.truncate(at);
                break;
            default:
                // The literal has seven characters, so the index runs from 0 to 6 and doesn't
                // reach the terminating zero.
                bytes.insert(at, "<>&;]\"'"[random.bounded(7)]);
                break;
            }
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        CXmlDocumentPtr loaded = CreateXmlDocument();
        // Refusing the file is an accepted outcome; only documents that still load go on to the
        // typed reads.
        if (!LoadXmlDocument(loaded, path))
            continue;
        CXmlElement readRoot = GetDocumentElement(loaded, true, {});
        if (!readRoot)
            continue;
        // Takes every child of the root under any name, since the damage may have renamed elements
        // or turned them into text.
        for (pugi::xml_node batch : readRoot.children()) {
            int32_t id = 0;
            bool flag = false;
            CUnicodeString name;
            // Return values are ignored because damaged fields may be absent. Only the conversion
            // error is caught, so any other exception fails the test; once one read raises, the
            // rest for this element are skipped.
            try {
                XmlSerializeId(batch, true, id, QStringLiteral("Id"));
                XmlSerializeBool(batch, true, flag, QStringLiteral("Locked"));
                XmlSerializeString(batch, true, name, QStringLiteral("Name"));
            } catch (const CCheckException& e) {
                EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_XML_UNCONVERTABLE_VALUE"));
            }
        }
    }
}
