/*
 * Pins down the bytes the SOAP writer produces for requests and what the reader accepts or refuses
 * in answers. Writer cases compare the wrapper element inside a fixed envelope byte for byte, then
 * check text escaping and Base64 line breaks on their own. Reader cases wrap hand-written XML in
 * an envelope and read it into a response structure, first with readable answers and then with
 * ones that must end in CSoapReadError. Most task answers start from one shared set of task
 * fields, so a case differs from a readable answer by a single change. The last tests use extreme
 * and randomly damaged input.
 */
#include "Services/Soap/SoapMessage.h"
#include "Services/Soap/ServiceOperations.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
namespace Q = QantivoWebServiceApiVersion2;

namespace
{
// The comparison is by bytes, so the order of these declarations and the spaces between them
// count. The expected bodies below rely on the xsi, xsd and soapenc prefixes declared here.
const QByteArray kEnvelopeStart =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"><soap:Body>";
const QByteArray kEnvelopeEnd = "</soap:Body></soap:Envelope>";

struct CWriteCase
{
    // Becomes the suffix of the test name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    // A function and not finished bytes, so the writer runs inside the test and a failure in it is
    // reported under that case.
    std::function<QByteArray()> write;
    QByteArray expected; // the wrapper element
};

class SoapWriterTest : public ::testing::TestWithParam<CWriteCase>
{
};

TEST_P(SoapWriterTest, WritesTheRequestByteForByte)
{
    const QByteArray written = GetParam().write();
    // These two are assertions because the cut below relies on both lengths; without them a wrong
    // envelope would show up as a confusing difference in the body.
    ASSERT_TRUE(written.startsWith(kEnvelopeStart)) << written.constData();
    ASSERT_TRUE(written.endsWith(kEnvelopeEnd)) << written.constData();
    EXPECT_EQ(written.mid(kEnvelopeStart.size(), written.size() - kEnvelopeStart.size() - kEnvelopeEnd.size()),
              GetParam().expected);
}

// A string literal that the compiler joins with its neighbours in the expected text. Only the
// wrapper element carries it; the fields inside have no namespace declaration.
#define NS "xmlns=\"urn:www-quorv-com:qantivo\""

INSTANTIATE_TEST_SUITE_P(
    Operations, SoapWriterTest,
    ::testing::Values(
        CWriteCase{"CloseBatch",
                   [] {
                       // The values fill the request in member order, and the elements come out in
                       // that same order.
                       return Q::CSoapWriter::Write(Q::CloseBatchRequest{7, 12});
                   },
                   "<CloseBatch " NS "><sessionId>7</sessionId><batchId>12</batchId></CloseBatch>"},
        CWriteCase{"OpenSessionEmptyWrapper", [] { return Q::CSoapWriter::Write(Q::OpenSessionRequest{}); },
                   "<OpenSession " NS "></OpenSession>"},
        CWriteCase{"AbsentStringIsNil",
                   [] {
                       // An absent string still gets its element, marked nil, so the server can
                       // tell it from the empty string of the next case, which is written as a
                       // bare self-closed element.
                       return Q::CSoapWriter::Write(Q::OpenProjectRequest{3, std::nullopt});
                   },
                   "<OpenProject " NS "><sessionId>3</sessionId><projectNameOrGuid xsi:nil=\"1\"/></OpenProject>"},
        CWriteCase{"EmptyStringIsEmptyElement",
                   [] {
                       return Q::CSoapWriter::Write(Q::OpenProjectRequest{3, u""_s});
                   },
                   "<OpenProject " NS "><sessionId>3</sessionId><projectNameOrGuid/></OpenProject>"},
        CWriteCase{
            "IntArrayWithType",
            [] {
                // The count in arrayType comes from the vector, 2 here, and the items are named
                // after their type.
                return Q::CSoapWriter::Write(Q::GetAvailableTasksByStageIdRequest{1, 2, std::vector<int32_t>{3, 5}});
            },
            "<GetAvailableTasksByStageId " NS "><sessionId>1</sessionId><projectId>2</projectId>"
            "<stageIds soapenc:arrayType=\"xsd:int[2]\"><int>3</int><int>5</int></stageIds>"
            "</GetAvailableTasksByStageId>"},
        CWriteCase{"SessionNotFirst",
                   [] {
                       // The session is not moved to the front: requestId is written first, as
                       // this operation declares it.
                       return Q::CSoapWriter::Write(Q::DeleteRequestRequest{9, 4});
                   },
                   "<DeleteRequest " NS "><requestId>9</requestId><sessionId>4</sessionId></DeleteRequest>"},
        CWriteCase{"BatchWithoutPropertiesNil",
                   [] {
                       // No count is given here. PropertiesCount is written from the list, and an
                       // absent list counts as 0.
                       Q::Batch batch{0, u"B"_s, 2, 5, std::nullopt, std::nullopt};
                       return Q::CSoapWriter::Write(Q::AddNewBatchRequest{1, 2, batch});
                   },
                   "<AddNewBatch " NS "><sessionId>1</sessionId><projectId>2</projectId><batch><Id>0</Id><Name>B</Name>"
                   "<BatchTypeId>2</BatchTypeId><Priority>5</Priority><Description xsi:nil=\"1\"/>"
                   "<Properties xsi:nil=\"1\"/><PropertiesCount>0</PropertiesCount></batch></AddNewBatch>"},
        CWriteCase{
            "StructureArrayDeclaresPrefix",
            [] {
                Q::Batch batch{};
                // The item type is a structure, so its name needs a prefix, and q1 is declared on
                // the array element itself. Both the 2 in arrayType and the PropertiesCount of 2
                // follow from the two entries, and the absent value of b is nil inside its item.
                batch.Properties = std::vector<Q::RegistrationProperty>{{u"a"_s, u"1"_s}, {u"b"_s, std::nullopt}};
                return Q::CSoapWriter::Write(Q::UpdateBatchRequest{1, batch});
            },
            "<UpdateBatch " NS "><sessionId>1</sessionId><batch><Id>0</Id><Name xsi:nil=\"1\"/>"
            "<BatchTypeId>0</BatchTypeId><Priority>0</Priority><Description xsi:nil=\"1\"/>"
            "<Properties xmlns:q1=\"urn:www-quorv-com:qantivo\" soapenc:arrayType=\"q1:RegistrationProperty[2]\">"
            "<RegistrationProperty><Name>a</Name><Value>1</Value></RegistrationProperty>"
            "<RegistrationProperty><Name>b</Name><Value xsi:nil=\"1\"/></RegistrationProperty></Properties>"
            "<PropertiesCount>2</PropertiesCount></batch></UpdateBatch>"},
        CWriteCase{"EmptyArrayHasNoType",
                   [] {
                       // A present but empty list is neither nil nor self-closed: it is an open
                       // and a close tag without arrayType.
                       return Q::CSoapWriter::Write(Q::WriteToLogRequest{5, std::vector<Q::LogRecord>{}});
                   },
                   "<WriteToLog " NS "><clientTime>5</clientTime><records></records></WriteToLog>"},
        CWriteCase{"FileWithNameAndNoBytes",
                   [] {
                       return Q::CSoapWriter::Write(Q::SaveCustomFileRequest{1, {u"n"_s, std::nullopt}});
                   },
                   "<SaveCustomFile " NS "><sessionId>1</sessionId><file><Name>n</Name><Bytes xsi:nil=\"1\"/></file>"
                   "</SaveCustomFile>"},
        CWriteCase{
            "StringItemsAndNilItem",
            [] {
                // The empty docIds follows the same rule as other empty lists, and a boolean is
                // written as a word, not as 1.
                return Q::CSoapWriter::Write(Q::CreateTaskRequest{1, 2, 3, u"c"_s, 4, std::vector<int32_t>{}, true});
            },
            "<CreateTask " NS "><sessionId>1</sessionId><stageExternalId>2</stageExternalId><priority>3</priority>"
            "<comment>c</comment><userId>4</userId><docIds></docIds><setAsCurrentTask>true</setAsCurrentTask>"
            "</CreateTask>"},
        CWriteCase{"TwoLongs",
                   [] {
                       // The last value does not fit in 32 bits, so a narrowing conversion on the
                       // way would change the text.
                       return Q::CSoapWriter::Write(Q::GetUserStatisticsRequest{1, -2, 130000000000000000});
                   },
                   "<GetUserStatistics " NS "><userId>1</userId><fromDate>-2</fromDate>"
                   "<toDate>130000000000000000</toDate></GetUserStatistics>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Quotes stay as they are, while tab, line feed, carriage return, 0x7F and non-ASCII characters
// become hexadecimal references. Codes up to FFFF take four digits. A surrogate pair is joined
// into one reference with six, 01F600, and a lone surrogate is written by its own code.
TEST(SoapWriterText, EscapesMarkupControlAndNonAsciiUnits)
{
    struct CCase
    {
        QString text;
        QByteArray expected;
    } cases[] = {
        {u"<&\né"_s, "&lt;&amp;&#x000A;&#x00E9;"},
        {u"a>b \"q\" 'x'"_s, "a&gt;b \"q\" 'x'"},
        {u"\t\r"_s, "&#x0009;&#x000D;"},
        {QString::fromUcs4(U"\U0001F600"), "&#x01F600;"},
        {QString(QChar(0xD800)) + u"x"_s, "&#xD800;x"},
        {u"\u007f"_s, "&#x007F;"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Q::CSoapWriter::EscapeText(c.text), c.expected) << c.text.toStdString();
}

TEST(SoapWriterText, Base64InLinesOf76)
{
    // 57 bytes make exactly 76 Base64 characters, so the 58th byte starts a second line of four
    // characters, two of them padding.
    const QByteArray bytes(58, 'x');
    const QByteArray text = Q::CSoapWriter::Base64Lines(bytes);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 77); // 76 and the CR
    EXPECT_TRUE(lines[0].endsWith('\r'));
    EXPECT_EQ(lines[1].size(), 4);
    EXPECT_TRUE(lines[1].endsWith("=="));
    // A text that just fills one line has no line break after it: breaks stand between lines, not
    // at the end.
    EXPECT_EQ(Q::CSoapWriter::Base64Lines(QByteArray(57, 'x')).size(), 76);
}

// Uses the prefix s where the writer uses soap, so the reader cannot depend on the prefix. It
// declares only s and xsi; an answer that needs another prefix must declare it itself.
QByteArray Answer(const QByteArray& inner)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>" +
           inner + "</s:Body></s:Envelope>";
}

// A complete and readable task, so tests can spoil one field at a time. Status is above 2147483647
// and fits only an unsigned field, and the nil mark is spelled true here where other answers use
// 1.
const QByteArray kTask = "<Id>4</Id><ProjectId>2</ProjectId><BatchId>9</BatchId><Priority>1</Priority>"
                         "<Status>3000000000</Status><CreationTime>131000000000000000</CreationTime>"
                         "<ModificationTime>0</ModificationTime><Comment>c &amp; d</Comment><StageType>150</StageType>"
                         "<UserId>0</UserId><Flags>8</Flags><CreatorId>0</CreatorId><BatchName xsi:nil=\"true\"/>";

TEST(SoapReader, ReadsAStructureInAnyOrder)
{
    Q::GetTaskInfoResponse response;
    // Moves everything from Comment onwards to the front, so Id comes after BatchName. The made-up
    // namespace on the wrapper must not matter either.
    Q::CSoapReader::Read(Answer("<GetTaskInfoResponse xmlns=\"urn:x\"><return>" +
                                kTask.mid(kTask.indexOf("<Comment>")) + kTask.left(kTask.indexOf("<Comment>")) +
                                "</return></GetTaskInfoResponse>"),
                         response);
    EXPECT_EQ(response.Return.Id, 4);
    EXPECT_EQ(response.Return.Status, 3000000000u);
    EXPECT_EQ(response.Return.CreationTime, 131000000000000000);
    EXPECT_EQ(response.Return.Comment, u"c & d"_s);
    EXPECT_FALSE(response.Return.BatchName.has_value());
    EXPECT_EQ(response.Return.Flags, 8);
}

TEST(SoapReader, CountsItemsAndIgnoresTheCountText)
{
    Q::GetDocumentResponse response;
    // All three children of Pages are items, whatever their name or prefix, and the 7 in PageCount
    // is ignored. The second page leaves out its optional strings, which is allowed, while its
    // numbers are all there.
    Q::CSoapReader::Read(
        Answer(
            "<GetDocumentResponse><return><Id>1</Id><Pages>"
            "<Page><Id>1</Id><SourceFileName/><SourcePageNumber>0</SourcePageNumber><ErrorText xsi:nil=\"1\"/><FileVersion>0</FileVersion></Page>"
            "<x:Page xmlns:x=\"urn:y\"><Id>2</Id><SourcePageNumber>0</SourcePageNumber><FileVersion>0</FileVersion></x:Page>"
            "<Other><Id>3</Id><SourcePageNumber>0</SourcePageNumber><FileVersion>0</FileVersion></Other>"
            "</Pages><PageCount>7</PageCount><IsProcessed>1</IsProcessed><HasProcessingErrors>false</HasProcessingErrors>"
            "<HasDocumentErrors>0</HasDocumentErrors><PropertiesCount>5</PropertiesCount><Priority>0</Priority>"
            "<FileVersion>0</FileVersion><OwnerId>0</OwnerId></return></GetDocumentResponse>"),
        response);
    ASSERT_TRUE(response.Return.Pages);
    ASSERT_EQ(response.Return.Pages->size(), 3u);
    EXPECT_EQ((*response.Return.Pages)[2].Id, 3);
    // An empty element gives an empty string; a missing one, as on the second page, gives no
    // value.
    EXPECT_EQ((*response.Return.Pages)[0].SourceFileName, u""_s);
    EXPECT_FALSE((*response.Return.Pages)[1].SourceFileName.has_value());
    // A PropertiesCount of 5 does not make a list appear when the Properties element is absent.
    EXPECT_FALSE(response.Return.Properties.has_value());
    EXPECT_TRUE(response.Return.IsProcessed);
}

TEST(SoapReader, AnswersWithoutValuesAndEmptyOnes)
{
    Q::CloseSessionResponse closed;
    EXPECT_NO_THROW(Q::CSoapReader::Read(Answer("<CloseSessionResponse/>"), closed));
    Q::GetCustomFileNamesResponse names;
    // The nil string still counts as an item, so the two children agree with the 2 in arrayType.
    Q::CSoapReader::Read(Answer("<GetCustomFileNamesResponse><fileNames soapenc:arrayType=\"xsd:string[2]\" "
                                "xmlns:soapenc=\"e\"><string>a</string><string xsi:nil=\"1\"/></fileNames>"
                                "</GetCustomFileNamesResponse>"),
                         names);
    ASSERT_TRUE(names.fileNames);
    ASSERT_EQ(names.fileNames->size(), 2u);
    EXPECT_EQ((*names.fileNames)[0], u"a"_s);
    EXPECT_FALSE((*names.fileNames)[1].has_value());
    Q::LoadCustomFileResponse file;
    // The line break inside the Base64 text is skipped: YWJj gives abc and ZA== gives d.
    Q::CSoapReader::Read(Answer("<LoadCustomFileResponse><return><Name>n</Name><Bytes>YWJj\r\nZA==</Bytes></return>"
                                "</LoadCustomFileResponse>"),
                         file);
    EXPECT_EQ(file.Return.Bytes, QByteArray("abcd"));
    Q::GetUserResponse user;
    Q::CSoapReader::Read(Answer("<GetUserResponse><return>true</return><user><Id>3</Id></user></GetUserResponse>"),
                         user);
    EXPECT_TRUE(user.Return);
    EXPECT_EQ(user.user.Id, 3);
}

struct CUnreadable
{
    const char* name;
    QByteArray answer;
};

class SoapReaderRefuses : public ::testing::TestWithParam<CUnreadable>
{
};

// Fixes the state after a failure: the response is back to its defaults, so a caller finds neither
// half of an answer nor the old contents.
TEST_P(SoapReaderRefuses, AnUnreadableAnswerLeavesNothingHalfRead)
{
    Q::GetTaskInfoResponse response;
    // A leftover from an earlier use. Without it an untouched response would pass the check for 0
    // as well.
    response.Return.Id = 77;
    EXPECT_THROW(Q::CSoapReader::Read(GetParam().answer, response), Q::CSoapReadError);
    EXPECT_EQ(response.Return.Id, 0);
    EXPECT_FALSE(response.Return.Comment.has_value());
}

QByteArray TaskAnswer(const QByteArray& task)
{
    return Answer("<GetTaskInfoResponse><return>" + task + "</return></GetTaskInfoResponse>");
}

// Takes its text by value because QByteArray::replace edits in place and the shared task must stay
// intact. If the searched text is not found, the answer stays readable and the case fails, which
// reveals a stale pattern.
QByteArray Replace(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    return text.replace(from, to);
}

// Numbers are required, may not be empty and must fit their type: 2147483648 is one too many for
// Priority, and Status refuses -1. Unknown or repeated elements and loose text between fields are
// refused too, not skipped. The Malformed case is cut at 200 bytes, so its closing tags are gone.
INSTANTIATE_TEST_SUITE_P(
    Answers, SoapReaderRefuses,
    ::testing::Values(
        CUnreadable{"UnknownElement", TaskAnswer(kTask + "<Color>red</Color>")},
        CUnreadable{"DuplicateElement", TaskAnswer(kTask + "<Flags>8</Flags>")},
        CUnreadable{"TwoReturns", Answer("<GetTaskInfoResponse><return>" + kTask + "</return><return>" + kTask +
                                         "</return></GetTaskInfoResponse>")},
        CUnreadable{"MissingInt", TaskAnswer(Replace(kTask, "<UserId>0</UserId>", ""))},
        CUnreadable{"LetterInNumber",
                    Answer("<GetTaskInfoResponse><return>" + kTask + "</return></GetTaskInfoResponse>")
                        .replace("<Flags>8</Flags>", "<Flags>x8</Flags>")},
        CUnreadable{"IntOutOfRange",
                    TaskAnswer(Replace(kTask, "<Priority>1</Priority>", "<Priority>2147483648</Priority>"))},
        CUnreadable{"NegativeUnsigned",
                    TaskAnswer(Replace(kTask, "<Status>3000000000</Status>", "<Status>-1</Status>"))},
        CUnreadable{"EmptyInt", TaskAnswer(Replace(kTask, "<Priority>1</Priority>", "<Priority/>"))},
        CUnreadable{"ElementInString", TaskAnswer(Replace(kTask, "c &amp; d", "<b>c</b>"))},
        CUnreadable{"TextBetweenFields", TaskAnswer(kTask + "loose")},
        CUnreadable{"WrongResponseName", Answer("<GetTaskResponse><return>" + kTask + "</return></GetTaskResponse>")},
        CUnreadable{"Malformed", TaskAnswer(kTask).left(200)}, CUnreadable{"NotXml", "HTTP/1.1 200 OK"},
        CUnreadable{"Empty", ""},
        CUnreadable{"NoEnvelope", "<GetTaskInfoResponse><return>" + kTask + "</return></GetTaskInfoResponse>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoapReaderRefusesToo, BadBooleanAndArrayCounts)
{
    const QByteArray project =
        "<Project><Id>1</Id><Name>n</Name><Guid>g</Guid><IsTestProject>%1</IsTestProject></Project>";
    struct CCase
    {
        QByteArray flag;
        QByteArray arrayType;
        // Spaces around a boolean are dropped, but case matters: True is refused. For arrays only
        // the bracketed count is compared with the single project present, so [1] passes with any
        // prefix and [2], [0] and [x] do not.
        bool readable;
    } cases[] = {
        {"true", "", true},
        {"1", "", true},
        {" false ", "", true},
        {"True", "", false},
        {"yes", "", false},
        {"true", "xsd:Project[1]", true},
        {"true", "q1:Project[2]", false},
        {"true", "q1:Project[0]", false},
        {"true", "q1:Project[x]", false},
    };
    for (const CCase& c : cases) {
        // The attribute is found by its local name: e stands for an arbitrary namespace, yet a
        // wrong count is still noticed. An empty arrayType leaves the attribute out, and the items
        // are then simply counted.
        const QByteArray attribute =
            c.arrayType.isEmpty() ? QByteArray() : " xmlns:e=\"enc\" e:arrayType=\"" + c.arrayType + '"';
        // Works on a copy, since replace would otherwise change the template for later rounds.
        const QByteArray answer =
            Answer("<GetProjectsResponse><projects" + attribute + ">" + QByteArray(project).replace("%1", c.flag) +
                   "</projects></GetProjectsResponse>");
        Q::GetProjectsResponse response;
        if (c.readable) {
            EXPECT_NO_THROW(Q::CSoapReader::Read(answer, response)) << c.flag.constData() << c.arrayType.constData();
        } else {
            EXPECT_THROW(Q::CSoapReader::Read(answer, response), Q::CSoapReadError)
                << c.flag.constData() << c.arrayType.constData();
        }
    }
}

// The count element must be present although its number is not used: 9 is accepted beside an empty
// Pages, while leaving the element out is an error.
TEST(SoapReaderRefusesToo, MissingCountElementOfAStructure)
{
    const QByteArray document =
        "<TaskDocument><BatchId>1</BatchId><DocumentId>2</DocumentId><ProcessingStageType>0</ProcessingStageType>"
        "<UncertainSymbols>0</UncertainSymbols><VerificationSymbols>0</VerificationSymbols>"
        "<TotalSymbols>0</TotalSymbols><Priority>0</Priority><HasErrors>0</HasErrors>"
        "<HasWarnings>0</HasWarnings><HasAssemblingErrors>0</HasAssemblingErrors><Flags>0</Flags>"
        "<Pages/>%1</TaskDocument>";
    for (const bool withCount : {true, false}) {
        const QByteArray answer =
            Answer("<GetTaskDocumentsResponse><return><Documents>" +
                   QByteArray(document).replace("%1", withCount ? "<PagesCount>9</PagesCount>" : "") +
                   "</Documents><DocumentsCount>1</DocumentsCount></return></GetTaskDocumentsResponse>");
        Q::GetTaskDocumentsResponse response;
        if (withCount) {
            Q::CSoapReader::Read(answer, response);
            ASSERT_TRUE(response.Return.Documents);
            // A self-closed list element gives a present, empty list, not an absent one.
            EXPECT_TRUE((*response.Return.Documents)[0].Pages.has_value());
            EXPECT_TRUE((*response.Return.Documents)[0].Pages->empty());
        } else {
            EXPECT_THROW(Q::CSoapReader::Read(answer, response), Q::CSoapReadError);
        }
    }
}

TEST(SoapReaderFaults, ReadsTheFaultString)
{
    // The entities are decoded in the result, and the fault code is not part of it.
    EXPECT_EQ(Q::CSoapReader::ReadFault(
                  Answer("<s:Fault><faultcode>s:Server</faultcode><faultstring>No &lt;way&gt;</faultstring>"
                         "</s:Fault>")),
              u"No <way>"_s);
    // A fault without a faultstring and a page that is no SOAP answer both throw, so a caller
    // showing server faults must be ready for CSoapReadError here too.
    EXPECT_THROW(Q::CSoapReader::ReadFault(Answer("<s:Fault><faultcode>x</faultcode></s:Fault>")), Q::CSoapReadError);
    EXPECT_THROW(Q::CSoapReader::ReadFault("<html>Server Error</html>"), Q::CSoapReadError);
}

TEST(SoapReaderHostile, DeepNestingAndHugeCounts)
{
    QByteArray deep;
    // A reader that went one call deeper for each open element could exhaust the stack here; it
    // has to refuse the answer with an ordinary exception.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    Q::GetTaskInfoResponse response;
    EXPECT_THROW(Q::CSoapReader::Read(TaskAnswer(kTask + deep), response), Q::CSoapReadError);
    Q::GetProjectsResponse projects;
    // The count has twenty digits and exceeds even an unsigned 64-bit number, so it must be
    // refused and never used to reserve memory.
    EXPECT_THROW(
        Q::CSoapReader::Read(Answer("<GetProjectsResponse><projects xmlns:e=\"x\" "
                                    "e:arrayType=\"q1:Project[99999999999999999999]\"/></GetProjectsResponse>"),
                             projects),
        Q::CSoapReadError);
}

// Random damage to real answers: each one is read completely or refused, never half read or crashed.
TEST(SoapReaderHostile, SeededFuzzOfAnswers)
{
    const QByteArray seeds[] = {
        TaskAnswer(kTask),
        Answer(
            "<GetTaskDocumentsResponse><return><Documents><TaskDocument><BatchId>1</BatchId><DocumentId>2</DocumentId>"
            "<ProcessingStageType>0</ProcessingStageType><UncertainSymbols>0</UncertainSymbols><VerificationSymbols>0"
            "</VerificationSymbols><TotalSymbols>0</TotalSymbols><Priority>0</Priority><HasErrors>0</HasErrors>"
            "<HasWarnings>0</HasWarnings><HasAssemblingErrors>0</HasAssemblingErrors><Flags>0</Flags><Pages><TaskPage>"
            "<PageId>1</PageId><UncertainSymbols>0</UncertainSymbols><VerificationSymbols>0</VerificationSymbols>"
            "<TotalSymbols>0</TotalSymbols><ImageSourcePageNumber>0</ImageSourcePageNumber><ImageSourceType>0"
            "</ImageSourceType><Flags>0</Flags><Version>0</Version></TaskPage></Pages><PagesCount>1</PagesCount>"
            "</TaskDocument></Documents><DocumentsCount>1</DocumentsCount></return></GetTaskDocumentsResponse>"),
    };
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    QRandomGenerator random(20261215);
    int read = 0;
    int refused = 0;
    for (const QByteArray& seed : seeds) {
        for (int round = 0; round < 3000; ++round) {
            QByteArray damaged = seed;
            // One to four edits per round, each applied to the result of the one before.
            const int edits = 1 + int(random.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const qsizetype at = qsizetype(random.bounded(quint32(damaged.size())));
                // The edits overwrite one byte, remove up to eight, insert a copy of up to twelve
                // bytes taken from elsewhere in the answer, or cut off the rest.
                switch (random.bounded(4)) {
                case 0:
                    damaged[at] = char(random.bounded(256));
                    break;
                case 1:
                    damaged.remove(at, 1 + random.bounded(8));
                    break;
                case 2:
                    damaged.insert(at, damaged.mid(qsizetype(random.bounded(quint32(damaged.size()))), 12));
                    break;
                default:
                    damaged.truncate(at);
                    break;
                }
                // A cut at position 0 or a removal can leave nothing, and the next edit needs at
                // least one byte to pick a position from.
                if (damaged.isEmpty())
                    break;
            }
            // Only CSoapReadError is caught, so any other exception leaves the block and fails the
            // test.
            try {
                Q::GetTaskInfoResponse task;
                Q::GetTaskDocumentsResponse documents;
                Q::CSoapReader::Read(damaged, task);
                Q::CSoapReader::Read(damaged, documents);
                ++read;
            } catch (const Q::CSoapReadError&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
}
} // namespace
