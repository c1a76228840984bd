/*
 * Exercises the file service client: name encodings, request bodies, optional compression of
 * blobs, and transfers against a capture server process. An upload sends Save with the first
 * piece, Append with each further piece and finally Checksum, and the tests compare the recorded
 * requests and the streams held by the server. Faults set on the server drive the retry and error
 * paths. The encoding and blob tests need no server.
 */
#include "Services/Server/FileService.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/Messages.h"
#include "Services/Server/ServerSession.h"
#include "Support/CaptureServerTest.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace
{
TEST(FileServiceEncoding, PercentAndStreamNames)
{
    // The hyphen is encoded although URLs allow it bare, and a non-ASCII letter is encoded from
    // its UTF-8 bytes: é becomes %C3%A9.
    EXPECT_EQ(PercentEncode(u"aZ9 -é%"_s), QByteArray("aZ9%20%2D%C3%A9%25"));
    EXPECT_EQ(PercentEncode(u""_s), QByteArray());
    // Stream names are the Base64 form of little-endian UTF-16: é is the bytes E9 00, which give
    // "6QA=".
    EXPECT_EQ(EncodeStreamName(u"Page 1"_s), QByteArray("UABhAGcAZQAgADEA"));
    EXPECT_EQ(EncodeStreamName(u"é"_s), QByteArray("6QA="));
    // 60 characters make 120 bytes and 160 Base64 characters, which are broken with CRLF after
    // every 76. The breaks are removed before decoding to check the size.
    const QByteArray longName = EncodeStreamName(QString(60, u'x'));
    EXPECT_EQ(longName.indexOf("\r\n"), 76);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(longName).replace("\r\n", "")).size(), 120);
}

TEST(FileServiceEncoding, MultipartAndFormBodies)
{
    // The values stand for object type, project, session, batch and object in that order, as the
    // expected bodies show.
    const CFileServiceObject object{0, 2, 3, 4, 5};
    EXPECT_EQ(FileServiceMultipartBody("Append", "1a", object, 6, "UAA=", 1048576, "xy", 2),
              QByteArray("\r\n--1a\r\ncontent-disposition: form-data; name=\"Action\"\r\n\r\nAppend"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"objectType\"\r\n\r\n0"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"projectId\"\r\n\r\n2"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"sessionId\"\r\n\r\n3"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"batchId\"\r\n\r\n4"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"objectId\"\r\n\r\n5"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"version\"\r\n\r\n6"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"streamName\"\r\n\r\nUAA="
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"offset\"\r\n\r\n1048576"
                         "\r\n--1a\r\ncontent-disposition: form-data; name=\"blob\";filename=\"data.txt\"\r\n"
                         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\nxy"
                         "\r\n--1a--\r\n"));
    // Without an offset the whole part is left out, not sent empty.
    EXPECT_FALSE(FileServiceMultipartBody("Save", "1a", object, 0, "", std::nullopt, "", 0).contains("offset"));
    EXPECT_EQ(FileServiceFormBody("Checksum", object, 1, PercentEncode(u"a b"_s)),
              QByteArray("Action=Checksum&objectType=0&projectId=2&sessionId=3&batchId=4&objectId=5&version=1"
                         "&streamName=a%20b"));
}

class BlobTest : public TempHomeTest
{
protected:
    static QByteArray Blob(const QByteArray& content, bool compress)
    {
        CMemoryFile file(content);
        return ReadBlob(&file, compress);
    }
    static QByteArray Written(const QByteArray& blob)
    {
        CMemoryFile file;
        WriteBlob(file, blob);
        // The file must be rewound after writing, so that a caller can read the content from the
        // start.
        EXPECT_EQ(file.GetPosition(), 0);
        return file.GetData();
    }
};

TEST_F(BlobTest, CompressesOnlyWhenAllowedAndWorthIt)
{
    // Random bytes alternate with zeros, so the data shrinks only partly and its ratio can serve
    // as a threshold in the cases below.
    QByteArray half(20000, '\0');
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < half.size(); i += 2)
        half[i] = char(random.bounded(256));
    uLongf size = compressBound(uLong(half.size()));
    QByteArray deflated(qsizetype(size), '\0');
    // Repeats the expected compression at level 1 to learn the exact size; size goes in as the
    // buffer's capacity and comes out as the compressed length. A different level in ReadBlob
    // could move the ratio away from the threshold tested here.
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(half.constData()),
              uLong(half.size()), 1);
    // The 4 added bytes are the "ZLIB" prefix, which counts towards the size of the blob.
    const double percent = double(size + 4) * 100.0 / double(half.size());
    ASSERT_GT(percent, 40.0);
    ASSERT_LT(percent, 95.0);

    struct CCase
    {
        // The highest size accepted, as a percentage of the original. If the ratio were 62.3, a
        // norm of 63 would compress and 62 would store the data raw. Zero and negative norms
        // switch compression off.
        int norm;
        bool compress;
        bool compressed;
    } cases[] = {
        {int(percent) + 1, true, true}, // below the norm: compressed
        {int(percent), true, false},    // at or above it: raw
        {100, false, false},            // not asked
        {0, true, false},               // compression off
        {-5, true, false},
    };
    for (const CCase& c : cases) {
        CompressBlobsNorm().Set(c.norm);
        const QByteArray blob = Blob(half, c.compress);
        EXPECT_EQ(blob.startsWith("ZLIB"), c.compressed) << c.norm;
        EXPECT_EQ(Written(blob), half) << c.norm;
    }
    CompressBlobsNorm().Set(80);
    // Empty content gives an empty blob without a prefix, and a null file is treated the same way.
    EXPECT_EQ(Blob({}, true), QByteArray());
    EXPECT_EQ(ReadBlob(nullptr, true), QByteArray());
}

TEST_F(BlobTest, WritesRawUnlessPrefixedAndRefusesBrokenStreams)
{
    // The prefix alone, with no stream behind it, counts as raw content, and the match is
    // case-sensitive.
    EXPECT_EQ(Written("ZLIB"), QByteArray("ZLIB"));
    EXPECT_EQ(Written("ZLI"), QByteArray("ZLI"));
    EXPECT_EQ(Written("zlib and more"), QByteArray("zlib and more"));
    EXPECT_EQ(Written({}), QByteArray());
    QByteArray big(100000, 'q');
    CompressBlobsNorm().Set(80);
    EXPECT_EQ(Written(Blob(big, true)), big);
    EXPECT_THROW(Written("ZLIBnot a zlib stream"), CCheckException);
    // Keeps the prefix and only 16 bytes of the stream. A stream that ends early has to raise an
    // exception and not pass as shorter content.
    const QByteArray cut = Blob(big, true).left(20);
    EXPECT_THROW(Written(cut), CCheckException);
}

class FileServiceTest : public CaptureServerTest
{
protected:
    void SetUp() override
    {
        CaptureServerTest::SetUp();
        // The base SetUp has to run first, because the client is built from the server's root
        // address.
        m_client = std::make_unique<CFileServiceClient>(Server().Root(), QString(), QString());
        // Keeps the retry tests from waiting between attempts.
        m_client->SetRetryPause(std::chrono::milliseconds(0));
    }

    // The stream that the server holds for the page upload of these tests.
    QByteArray Stored()
    {
        for (const QJsonValue value : Server().State().value(u"streams"_s).toArray()) {
            const QJsonObject stream = value.toObject();
            if (stream.value(u"streamName"_s).toString() == u"Page 9"_s)
                return QByteArray::fromBase64(stream.value(u"bytes"_s).toString().toLatin1());
        }
        // Differs from an empty result, so a missing stream cannot pass for the stored empty file.
        return "<none>";
    }

    // Sends object type 0, project 1, session 2, batch 3 and object 4, starting at version 0.
    void Upload(const QString& path) { UploadFile(*m_client, {0, 1, 2, 3, 4}, u"Page 9"_s, 0, path); }

    std::unique_ptr<CFileServiceClient> m_client;
};

QByteArray Bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeding with the size makes the content repeatable: the same size gives the same bytes on
    // every call.
    QRandomGenerator random{quint32(size)};
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

TEST_F(FileServiceTest, UploadsInPiecesOfOneMebibyte)
{
    struct CCase
    {
        // The sizes sit around the piece limit of 1048576 bytes. That many still fit into Save
        // alone, one byte more needs an Append, and 2621440 bytes are two and a half pieces, so
        // Save is followed by two Appends. An empty file is still saved and confirmed.
        qsizetype size;
        QStringList operations;
    } cases[] = {
        {0, {u"FileService:Save"_s, u"FileService:Checksum"_s}},
        {1, {u"FileService:Save"_s, u"FileService:Checksum"_s}},
        {1048576, {u"FileService:Save"_s, u"FileService:Checksum"_s}},
        {1048577, {u"FileService:Save"_s, u"FileService:Append"_s, u"FileService:Checksum"_s}},
        {2621440, {u"FileService:Save"_s, u"FileService:Append"_s, u"FileService:Append"_s, u"FileService:Checksum"_s}},
    };
    for (const CCase& c : cases) {
        Server().Load({});
        const QByteArray content = Bytes(c.size);
        Upload(WriteFile(u"page.tif"_s, content));
        const QList<CCaptureServerProcess::CRequest> requests = Server().TakeRequests();
        QStringList operations;
        // The action is recognized by searching the body, and a request with neither word counts
        // as Save.
        for (const auto& request : requests)
            operations.append(request.body.contains("Append")     ? u"FileService:Append"_s
                              : request.body.contains("Checksum") ? u"FileService:Checksum"_s
                                                                  : u"FileService:Save"_s);
        EXPECT_EQ(operations, c.operations) << c.size;
        EXPECT_EQ(Stored(), content) << c.size;
        if (c.size == 1048577) {
            // The offset is the position in the file where the appended piece begins, here right
            // after the first full piece.
            EXPECT_TRUE(requests[1].body.contains("name=\"offset\"\r\n\r\n1048576\r\n")) << c.size;
            EXPECT_TRUE(requests[0].contentType.startsWith(u"multipart/form-data, boundary="_s));
            EXPECT_EQ(requests[2].contentType, u"application/x-www-form-urlencoded"_s);
        }
    }
}

TEST_F(FileServiceTest, ChecksumMismatchSendsTheFileOnceMoreWithTheNewVersion)
{
    const QString path = WriteFile(u"page.tif"_s, Bytes(1000));
    Server().Fault({{u"match"_s, u"FileService:Checksum"_s}, {u"kind"_s, u"checksum"_s}, {u"count"_s, 1}});
    Upload(path);
    const auto requests = Server().TakeRequests();
    // The sequence is Save at version 0, Checksum, Save at version 1, Checksum at version 2. Each
    // save raises the version by one, and the checksum asks for the version that the save
    // produced.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_TRUE(requests[0].body.contains("name=\"version\"\r\n\r\n0\r\n"));
    EXPECT_TRUE(requests[2].body.contains("name=\"version\"\r\n\r\n1\r\n"));
    EXPECT_TRUE(requests[3].body.contains("&version=2&"));

    // Two faults cover both attempts, so the second mismatch has to be reported and not retried
    // again.
    Server().Fault({{u"match"_s, u"FileService:Checksum"_s}, {u"kind"_s, u"checksum"_s}, {u"count"_s, 2}});
    try {
        Upload(path);
        ADD_FAILURE() << "a checksum that fails twice was taken for a stored file";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_BAD_CHECKSUM_ON_UPLOAD_PAGE"_s);
    }
}

TEST_F(FileServiceTest, NoAnswerIsRetriedOnceThenReported)
{
    // One byte over the piece limit, so that the upload contains an Append for the fault to hit.
    const QString path = WriteFile(u"page.tif"_s, Bytes(1048577));
    // One dropped connection in the middle of the upload: sent again, the upload completes.
    Server().Fault({{u"match"_s, u"FileService:Append"_s}, {u"kind"_s, u"drop"_s}, {u"count"_s, 1}});
    Upload(path);
    EXPECT_EQ(Stored(), ReadFile(path));

    // A connection that keeps dropping: reported, and the upload is never confirmed.
    Server().Load({});
    // Discards what the first upload recorded; its Checksum would otherwise be able to show up in
    // the filter below.
    Server().TakeRequests();
    Server().Fault({{u"match"_s, u"FileService:Append"_s}, {u"kind"_s, u"drop"_s}, {u"count"_s, 100}});
    try {
        Upload(path);
        ADD_FAILURE() << "an upload without answer passed";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_ERROR_X"_s);
        EXPECT_EQ(e.Params().value(0), Messages::Text(u"MSG_PY_WINSOCK_CONN_TIMEOUT"_s));
    }
    EXPECT_EQ(Server().TakeOperations().filter(u"Checksum"_s), QStringList());
    // The first piece stays on the server after the failure; nothing takes it back.
    EXPECT_EQ(Stored().size(), 1048576);
}

TEST_F(FileServiceTest, HttpErrorsAreReportedAtOnce)
{
    const QString path = WriteFile(u"page.tif"_s, Bytes(10));
    Server().Fault({{u"match"_s, u"FileService:Save"_s},
                    {u"kind"_s, u"status"_s},
                    {u"status"_s, 500},
                    {u"body"_s, u"disk full"_s}});
    try {
        Upload(path);
        ADD_FAILURE() << "an HTTP error passed";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_ERROR_X"_s);
        // The message parameter joins the status code and the response body, so the server's own
        // explanation reaches the user.
        EXPECT_EQ(e.Params().value(0), u"(500) disk full"_s);
    }
    // An HTTP error counts as an answer, so unlike a dropped connection it is not retried.
    EXPECT_EQ(Server().TakeRequests().size(), 1);
}

TEST_F(FileServiceTest, NonAsciiStreamNames)
{
    const QString path = WriteFile(u"a.pdf"_s, "attachment");
    UploadFile(*m_client, {11, 1, 2, 3, 4}, u"Prüfung.pdf"_s, 0, path);
    const auto requests = Server().TakeRequests();
    ASSERT_EQ(requests.size(), 2);
    // The same name travels in two encodings: Base64 of UTF-16 in the multipart body of Save, and
    // percent-encoded UTF-8 in the form body of Checksum, where the dot is encoded too.
    EXPECT_TRUE(requests[0].body.contains("\r\n\r\n" + EncodeStreamName(u"Prüfung.pdf"_s) + "\r\n"));
    EXPECT_TRUE(requests[1].body.endsWith("&streamName=Pr%C3%BCfung%2Epdf"));
}

TEST_F(FileServiceTest, PageDownloadsFallBackToBlackAndWhite)
{
    struct CCase
    {
        bool colorThere;
        bool blackThere;
        // Asking for color takes the black-and-white stream when no color one exists. Asking for
        // black and white ignores a color stream that is present.
        bool askColor;
        bool result;
        QByteArray content;
    } cases[] = {
        {true, true, true, true, "color"},
        {false, true, true, true, "black"},
        {true, true, false, true, "black"},
        {false, false, true, false, {}},
    };
    for (const CCase& c : cases) {
        QJsonArray streams;
        if (c.colorThere)
            streams.append(QJsonObject{{u"objectType"_s, 1},
                                       {u"projectId"_s, 1},
                                       {u"batchId"_s, 2},
                                       {u"objectId"_s, 3},
                                       {u"streamName"_s, u"ColorImage"_s},
                                       {u"bytes"_s, u"Y29sb3I="_s}});
        if (c.blackThere)
            streams.append(QJsonObject{{u"objectType"_s, 1},
                                       {u"projectId"_s, 1},
                                       {u"batchId"_s, 2},
                                       {u"objectId"_s, 3},
                                       {u"streamName"_s, u"BlackWhiteImage"_s},
                                       {u"bytes"_s, u"YmxhY2s="_s}});
        Server().Load({{u"streams"_s, streams}});
        const QString target = Path(u"page.bin"_s);
        // A file left by the previous case would hide a download that wrote nothing, and would
        // break the check that a failed one leaves no file.
        QFile::remove(target);
        EXPECT_EQ(DownloadPageImage(Server().Root(), 1, 5, 2, 3, 0, target, c.askColor), c.result);
        EXPECT_EQ(QFile::exists(target), c.result);
        EXPECT_EQ(ReadFile(target), c.content);
    }
}

TEST_F(FileServiceTest, ThumbnailDownload)
{
    // Thumbnails are looked up under object type 5, while the page images above use type 1.
    Server().Load({{u"streams"_s, QJsonArray{QJsonObject{{u"objectType"_s, 5},
                                                         {u"projectId"_s, 1},
                                                         {u"batchId"_s, 2},
                                                         {u"objectId"_s, 3},
                                                         {u"streamName"_s, u""_s},
                                                         {u"bytes"_s, u"dGh1bWI="_s}}}}});
    const QString target = Path(u"thumb.bin"_s);
    EXPECT_TRUE(DownloadPageThumbnail(Server().Root(), 1, 5, 2, 3, 0, target));
    EXPECT_EQ(ReadFile(target), QByteArray("thumb"));
    // No stream was loaded for object 4. The download reports this by returning false, without an
    // exception and without creating the target.
    EXPECT_FALSE(DownloadPageThumbnail(Server().Root(), 1, 5, 2, 4, 0, Path(u"none.bin"_s)));
    EXPECT_FALSE(QFile::exists(Path(u"none.bin"_s)));
}
} // namespace
