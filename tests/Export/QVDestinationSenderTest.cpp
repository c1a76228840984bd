/*
 * Runs exports to a capture server through CBatchExporter and compares what the server then holds
 * with the local batch. A test loads server data, builds a batch, calls Export and reads the
 * server's state, its recorded operations and the questions put to exportCallback. Two strings
 * carry state between attempts: the result path, whose last field is the server batch's id, and
 * the item to remove, which names a server document left by a failed attempt. A batch with a task
 * id changes the server batch it came from instead of adding one.
 */
#include "Export/QVDestinationSender.h"

#include "Export/BatchExporter.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerSession.h"
#include "Support/CaptureServerTest.h"
#include "Workspace/Items/Document.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{
// The Guid and the Name are the two folders of the project path set in SetUp, "/g-2/Sales", so
// they have to change together.
const QJsonArray Projects{QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}}};

class QVDestinationSenderTest : public CaptureServerFixture<ExportTest>
{
protected:
    void SetUp() override
    {
        // The base comes first because Load and the project path below already use Server().
        CaptureServerFixture::SetUp();
        Load({});
        options.ToQantivo.LocalProjectPath = Server().Root() + u"/g-2/Sales"_s;
    }
    void TearDown() override
    {
        // The session is reset before the base fixture is torn down, so that it does not carry
        // over into the next test.
        ResetServerSession();
        CaptureServerFixture::TearDown();
    }

    // Server data with the project "Sales" (2) and whatever else is given.
    static void Load(QJsonObject data)
    {
        // Inserting replaces a "projects" entry of the caller, so the project path in the options
        // stays valid whatever a test loads.
        data.insert(u"projects"_s, Projects);
        Server().Load(data);
        // Requests recorded so far are thrown away, so a test that looks at the operations later
        // sees those of its own export.
        Server().TakeRequests();
    }

    // Both strings go in and come out: empty ones start a new export, filled ones resume an
    // earlier attempt. The exporter is built anew for each call, so a second call knows nothing of
    // the first but these strings. The questions stay in exportCallback, and a test that exports
    // repeatedly has to clear them itself.
    bool Export(CBatch* exported, CUnicodeString& resultPath, CUnicodeString& itemToRemove)
    {
        CBatchExporter exporter(exported, &exportCallback, 1);
        exporter.SetMessagePump([] {});
        CHashTable<int32_t> set;
        return exporter.Export(ExportDestination::QV, options, resultPath, set, itemToRemove);
    }

    // For tests that have no interest in a leftover document: the item to remove starts empty and
    // is dropped afterwards.
    bool Export(CBatch* exported, CUnicodeString& resultPath)
    {
        CUnicodeString itemToRemove;
        return Export(exported, resultPath, itemToRemove);
    }

    QString Questions() const { return exportCallback.questions.join(u'\n'); }

    // The server's documents of the batch, by identifier.
    static QMap<int, QJsonObject> ServerDocuments(int batchId)
    {
        // QMap sorts by key, so first() is the lowest identifier and last() the highest. The tests
        // use last() to find the document that was added latest.
        QMap<int, QJsonObject> documents;
        for (const QJsonValue value : Server().State().value(u"documents"_s).toArray()) {
            const QJsonObject document = value.toObject();
            if (document.value(u"BatchId"_s).toInt() == batchId)
                documents.insert(document.value(u"Id"_s).toInt(), document);
        }
        return documents;
    }

    // The identifiers keep the order in which the server lists the pages, which the rescan test
    // depends on.
    static QList<int> PageIds(const QJsonObject& document)
    {
        QList<int> ids;
        for (const QJsonValue page : document.value(u"Pages"_s).toArray())
            ids << page.toObject().value(u"Id"_s).toInt();
        return ids;
    }

    // The bytes of the page images the server received, by page.
    static QMap<int, QByteArray> PageImages()
    {
        QMap<int, QByteArray> images;
        for (const QJsonValue value : Server().State().value(u"streams"_s).toArray()) {
            const QJsonObject stream = value.toObject();
            // A page stream is named by its page: "Page 12" loses its five leading characters and
            // becomes key 12. Streams with other names, such as those of attachments, are passed
            // over.
            const QString name = stream.value(u"streamName"_s).toString();
            if (name.startsWith(u"Page "_s))
                images.insert(name.mid(5).toInt(),
                              QByteArray::fromBase64(stream.value(u"bytes"_s).toString().toLatin1()));
        }
        return images;
    }

    // Used to prove that an export removes its working files, after a failure as well as after a
    // success.
    QStringList TemporaryFiles() const { return QDir(GetApplicationDataPath()).entryList({u"tmp*"_s}, QDir::Files); }

    // A local batch made from the rescan task 61 of the server batch 70.
    CBatch* TaskBatch()
    {
        CBatch* created = NewBatch(u"Returned"_s);
        // These two numbers are what sets a rescan batch apart: the task to close and the server
        // batch to change.
        created->QVTaskID = 61;
        created->QVBatchID = 70;
        return created;
    }

    // An id of -1 stands for a page made locally, and a modification number above 0 for an edited
    // one. Without an image the page exists in the workspace but has no file to send.
    CPage* ServerPage(CDocument* document, int32_t serverPageId, int32_t modificationNumber, bool withImage)
    {
        CPage* page = withImage ? NewImagePage(document) : NewPage(document);
        page->QVPageID = serverPageId;
        page->ModificationNumber = modificationNumber;
        return page;
    }

    // The fixture is built anew for each test, but within a test the options persist, so a loop
    // over cases keeps what an earlier round has set.
    CExportOptions options;
};
} // namespace

TEST_F(QVDestinationSenderTest, ANewBatchGetsAServerBatchWithADocumentPerItem)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    CDocument* letter = NewDocument(batch, u"Letter"_s);
    letter->RegistrationParameters.Change([&](auto& v) {
        v.Add({u"Customer"_s, RegistrationParamType::Text, u"42"_s, {}, {}});
    });
    NewImagePage(letter, Image::CT_Gray);
    NewImagePage(letter, Image::CT_Gray);
    // This page hangs directly under the batch. The server has no loose pages in this test's
    // result, so it must arrive as a document of its own, making two documents out of one.
    NewImagePage(batch);
    Attach(letter, u"note"_s, "note text");
    Attach(batch, u"cover"_s, "cover text");
    options.ToQantivo.BatchDescription = u"from the test"_s;
    options.ToQantivo.RegistrationValues.Add({u"Region"_s, RegistrationParamType::Text, u"North"_s, {}, {}});

    CUnicodeString resultPath;
    ASSERT_TRUE(Export(batch, resultPath)) << Questions().toStdString();

    const QJsonObject state = Server().State();
    const QJsonArray batches = state.value(u"batches"_s).toArray();
    ASSERT_EQ(batches.size(), 1);
    const QJsonObject serverBatch = batches[0].toObject();
    const int batchId = serverBatch.value(u"Id"_s).toInt();
    EXPECT_EQ(serverBatch.value(u"Name"_s).toString(), u"Mail"_s);
    EXPECT_EQ(serverBatch.value(u"BatchTypeId"_s).toInt(), 0);
    EXPECT_EQ(serverBatch.value(u"Priority"_s).toInt(), 0);
    EXPECT_EQ(serverBatch.value(u"Description"_s).toString(), u"from the test"_s);
    // The fields after the path are the task, 0 for an ordinary export, then 2, then the server
    // batch's id. That last field is what a resumed export reads back through
    // GetServerBatchIdFromResultPath.
    EXPECT_EQ(resultPath, u"QV: %1/Sales/Mail|0|2|%2"_s.arg(Server().Root()).arg(batchId));
    EXPECT_EQ(GetServerBatchIdFromResultPath(resultPath), batchId);

    const QMap<int, QJsonObject> documents = ServerDocuments(batchId);
    ASSERT_EQ(documents.size(), 2);
    // The letter was sent first and has the lower identifier, the loose page's document the higher
    // one.
    const QJsonObject first = documents.first();
    const QJsonObject loose = documents.last();
    EXPECT_EQ(first.value(u"ExternalId"_s).toString(), u"Letter"_s);
    EXPECT_TRUE(first.value(u"Exclude"_s).toBool());
    EXPECT_EQ(PageIds(first).size(), 2);
    // The external id is the local document's name, and a loose page has no document to take one
    // from.
    EXPECT_EQ(loose.value(u"ExternalId"_s).toString(), QString());
    EXPECT_FALSE(loose.value(u"Exclude"_s).toBool());
    EXPECT_EQ(PageIds(loose).size(), 1);

    const QJsonObject attachments = state.value(u"attachments"_s).toObject();
    // The key holds the owner's id followed by the batch's id, here the letter's document and its
    // batch.
    EXPECT_EQ(attachments.value(u"9/%1/%2/2"_s.arg(documents.firstKey()).arg(batchId)).toArray(),
              QJsonArray{u"note"_s});
    // The batch itself is the owner here, so its id stands in both places; arg() replaces both %1
    // at once.
    EXPECT_EQ(attachments.value(u"11/%1/%1/2"_s.arg(batchId)).toArray(), QJsonArray{u"cover"_s});
    const QStringList operations = Server().TakeOperations();
    // A new batch is handed on for processing and then closed, unlike the batch of a rescan task,
    // which must not be processed again.
    EXPECT_TRUE(operations.contains(u"ProcessBatch"_s));
    EXPECT_TRUE(operations.contains(u"CloseBatch"_s));
    // Two pages of the letter and the loose one.
    EXPECT_EQ(PageImages().size(), 3);
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
    // The sender only reads the server's identifiers; the local batch keeps none.
    EXPECT_EQ(batch->QVBatchID, -1);
    EXPECT_EQ(letter->QVDocumentID, -1);
}

TEST_F(QVDestinationSenderTest, TheOptionsNameTheServerBatchAndItsType)
{
    // This second Load replaces the data of SetUp, so that the server knows the batch type 9
    // chosen below.
    Load({{u"batchTypes"_s, QJsonArray{QJsonObject{{u"Id"_s, 9}, {u"Name"_s, u"Invoices"_s}}}}});
    // A name in the options takes precedence over the batch's own name "Local", in the server
    // batch and in the result path alike.
    options.ToQantivo.BatchName = u"Given"_s;
    options.ToQantivo.BatchTypeID = 9;
    CBatch* batch = NewBatch(u"Local"_s);
    batch->SetPriority(4);
    CUnicodeString resultPath;
    // A batch without documents still becomes a server batch.
    ASSERT_TRUE(Export(batch, resultPath)) << Questions().toStdString();
    const QJsonObject serverBatch = Server().State().value(u"batches"_s).toArray().first().toObject();
    EXPECT_EQ(serverBatch.value(u"Name"_s).toString(), u"Given"_s);
    EXPECT_EQ(serverBatch.value(u"BatchTypeId"_s).toInt(), 9);
    // The 4 set locally arrives as 2, so the server's scale is not the local one.
    EXPECT_EQ(serverBatch.value(u"Priority"_s).toInt(), 2);
    EXPECT_TRUE(resultPath.contains(u"/Sales/Given|0|2|"_s)) << resultPath.toStdString();
}

TEST_F(QVDestinationSenderTest, PagesGoInAFormThatHoldsTheirColourKind)
{
    // A row holds the options as given, the colour kind of the page and the options expected for
    // sending. The page kind can change any of the four: a Custom TIFF with Jpeg turns to
    // CCITT4Fax for a black-and-white page, because Jpeg is not offered there, while Lzw is
    // offered for both and stays. In the same way Normal becomes Best in a PDF.
    const struct
    {
        int32_t format, color, quality, codec;
        Image::TColorType page;
        int32_t wantFormat, wantColor, wantQuality, wantCodec;
    } cases[] = {
        // A black-and-white page never goes as JPEG.
        {ImageFormat::Jpg, ImageColor::Color, ImageQuality::Normal, 0, Image::CT_BlackWhite, ImageFormat::Tif,
         ImageColor::BlackWhite, ImageQuality::Best, 0},
        {ImageFormat::J2k, ImageColor::Gray, ImageQuality::Low, 0, Image::CT_BlackWhite, ImageFormat::Tif,
         ImageColor::BlackWhite, ImageQuality::Best, 0},
        {ImageFormat::Tif, ImageColor::Color, ImageQuality::Custom, ImageCodec::Jpeg, Image::CT_BlackWhite,
         ImageFormat::Tif, ImageColor::BlackWhite, ImageQuality::Custom, ImageCodec::CCITT4Fax},
        {ImageFormat::Tif, ImageColor::Gray, ImageQuality::Custom, ImageCodec::Lzw, Image::CT_BlackWhite,
         ImageFormat::Tif, ImageColor::BlackWhite, ImageQuality::Custom, ImageCodec::Lzw},
        {ImageFormat::Pdf, ImageColor::Color, ImageQuality::Normal, 0, Image::CT_BlackWhite, ImageFormat::Pdf,
         ImageColor::BlackWhite, ImageQuality::Best, 0},
        // A grey page is not made colour; a colour page is made grey or black-and-white as asked.
        {ImageFormat::Jpg, ImageColor::Color, ImageQuality::Normal, 0, Image::CT_Gray, ImageFormat::Jpg,
         ImageColor::Gray, ImageQuality::Normal, 0},
        {ImageFormat::Jpg, ImageColor::Gray, ImageQuality::Normal, 0, Image::CT_Color, ImageFormat::Jpg,
         ImageColor::Gray, ImageQuality::Normal, 0},
        {ImageFormat::Tif, ImageColor::BlackWhite, ImageQuality::Best, 0, Image::CT_Color, ImageFormat::Tif,
         ImageColor::BlackWhite, ImageQuality::Best, 0},
        {ImageFormat::Jpg, ImageColor::Color, ImageQuality::High, 0, Image::CT_Color, ImageFormat::Jpg,
         ImageColor::Color, ImageQuality::High, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << '/' << c.color << '/' << c.quality << " page " << c.page);
        CImageSavingOptions given;
        given.Format = c.format;
        given.Color = c.color;
        given.Quality = c.quality;
        given.Codec = c.codec;
        // The given options are left as they are and a new set is returned, since the next page of
        // the batch may be of another kind.
        const CImageSavingOptions sent = GetServerPageSavingOptions(given, c.page);
        EXPECT_EQ(sent.Format, c.wantFormat);
        EXPECT_EQ(sent.Color, c.wantColor);
        EXPECT_EQ(sent.Quality, c.wantQuality);
        EXPECT_EQ(sent.Codec, c.wantCodec);
    }

    // Through the server: the black-and-white page of a JPEG destination arrives as a TIFF file.
    options.ToQantivo.ImageSavingOptions.Format = ImageFormat::Jpg;
    options.ToQantivo.ImageSavingOptions.Quality = ImageQuality::Normal;
    CBatch* batch = NewBatch(u"Mixed"_s);
    NewImagePage(batch, Image::CT_BlackWhite);
    NewImagePage(batch, Image::CT_Color);
    CUnicodeString resultPath;
    ASSERT_TRUE(Export(batch, resultPath)) << Questions().toStdString();
    // The images come sorted by page id, so the black-and-white page, which was sent first, is the
    // first of the two.
    const QList<QByteArray> images = PageImages().values();
    ASSERT_EQ(images.size(), 2);
    // A TIFF file begins with its byte order, "II" or "MM", and a JPEG file with the bytes FF D8.
    EXPECT_TRUE(images[0].startsWith("II*") || images[0].startsWith("MM")) << images[0].left(4).toHex().toStdString();
    EXPECT_TRUE(images[1].startsWith("\xff\xd8")) << images[1].left(4).toHex().toStdString();
}

// A filled result path means that an earlier attempt already made a server batch. If that batch
// cannot be found, the export stops instead of adding a second one.
TEST_F(QVDestinationSenderTest, AResumedExportNeedsTheServerBatchOfItsResultPath)
{
    Load({{u"batches"_s, QJsonArray{QJsonObject{{u"Id"_s, 70}, {u"Name"_s, u"Mail"_s}}}}});
    const QString root = Server().Root();
    // The last field is in turn zero, negative, empty, not wholly a number, absent altogether, and
    // a proper number that the server does not hold, since it knows batch 70 alone.
    for (const QString& earlier : {u"QV: %1/Sales/Mail|0|2|0"_s.arg(root), u"QV: %1/Sales/Mail|0|2|-1"_s.arg(root),
                                   u"QV: %1/Sales/Mail|0|2|"_s.arg(root), u"QV: %1/Sales/Mail|0|2|7x"_s.arg(root),
                                   u"QV: somewhere"_s, u"QV: %1/Sales/Mail|0|2|71"_s.arg(root)}) {
        SCOPED_TRACE(earlier.toStdString());
        // The questions pile up in the shared callback, and the comparison below expects exactly
        // one.
        exportCallback.questions.clear();
        CUnicodeString resultPath = earlier;
        EXPECT_FALSE(Export(NewBatch(u"Mail"_s), resultPath));
        EXPECT_EQ(exportCallback.questions,
                  QStringList{Messages::Format(u"ERR_PY_LOST_PREV_EXPORT_DESTINATION"_s, {})});
        EXPECT_FALSE(Server().TakeOperations().contains(u"AddNewBatch"_s));
        // The batch loaded at the start is still the single one, so the refusal left the server as
        // it was.
        EXPECT_EQ(Server().State().value(u"batches"_s).toArray().size(), 1);
    }
}

TEST_F(QVDestinationSenderTest, AResumedExportClearsWhatTheKilledOneLeft)
{
    // The killed attempt left an empty document (5), a half-filled one named as its item to remove (6) and
    // a complete one (7).
    Load({{u"batches"_s, QJsonArray{QJsonObject{{u"Id"_s, 70}, {u"Name"_s, u"Mail"_s}}}},
          {u"documents"_s,
           QJsonArray{ServerDocument(70, 5, {}), ServerDocument(70, 6, {60}), ServerDocument(70, 7, {70, 71})}}});
    CBatch* batch = NewBatch(u"Mail"_s);
    NewImagePage(NewDocument(batch, u"Second"_s));
    // The trailing 70 ties this export to the loaded server batch, which is used again instead of
    // a new one.
    CUnicodeString resultPath = u"QV: %1/Sales/Mail|0|2|70"_s.arg(Server().Root());
    CUnicodeString itemToRemove = u"6"_s;
    ASSERT_TRUE(Export(batch, resultPath, itemToRemove)) << Questions().toStdString();
    // The name is cleared once document 6 is gone, so that a later attempt does not try to remove
    // it again.
    EXPECT_EQ(itemToRemove, QString());
    const QMap<int, QJsonObject> documents = ServerDocuments(70);
    // Documents 5 and 6 are removed, 7 stays with its pages untouched, and the new "Second" makes
    // two.
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(PageIds(documents.value(7)), (QList<int>{70, 71}));
    EXPECT_EQ(documents.last().value(u"ExternalId"_s).toString(), u"Second"_s);

    // An item to remove that the server does not hold stays named.
    Load({{u"batches"_s, QJsonArray{QJsonObject{{u"Id"_s, 70}, {u"Name"_s, u"Mail"_s}}}}});
    // The result path still names batch 70, which the reloaded server holds without documents, so
    // 99 cannot be found there.
    itemToRemove = u"99"_s;
    ASSERT_TRUE(Export(batch, resultPath, itemToRemove)) << Questions().toStdString();
    EXPECT_EQ(itemToRemove, u"99"_s);
}

// When a page fails, the sender deletes the half-filled document at once. If that fails too, the
// document's id is handed back as the item to remove, so that the next attempt can clear it.
TEST_F(QVDestinationSenderTest, AFailedItemLeavesNoServerDocumentOrNamesIt)
{
    const struct
    {
        // The two columns go together: a document is named exactly when its deletion fails.
        bool deleteFails;
        bool namesDocument;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleteFails);
        Load({});
        exportCallback.questions.clear();
        // The faults are used up by the first attempt; the second Export below succeeds without
        // anything being lifted.
        Server().Fault({{u"match"_s, u"AddNewPageEx"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"disk full"_s}});
        if (c.deleteFails)
            Server().Fault({{u"match"_s, u"DeleteDocument"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"busy"_s}});
        CBatch* batch = NewBatch(u"Mail"_s);
        NewImagePage(NewDocument(batch, u"Letter"_s));
        CUnicodeString resultPath;
        CUnicodeString itemToRemove;
        EXPECT_FALSE(Export(batch, resultPath, itemToRemove));
        // One question even when the deletion fails as well: the operator hears of "disk full",
        // not of the failed clean-up.
        ASSERT_EQ(exportCallback.questions.size(), 1);
        EXPECT_TRUE(exportCallback.questions[0].contains(u"disk full"_s)) << Questions().toStdString();
        // The result path is filled although the export failed, because the server batch exists by
        // then and the next attempt has to find it.
        const int batchId = GetServerBatchIdFromResultPath(resultPath);
        ASSERT_GT(batchId, 0);
        const QMap<int, QJsonObject> documents = ServerDocuments(batchId);
        EXPECT_EQ(documents.size(), c.namesDocument ? 1 : 0);
        EXPECT_EQ(itemToRemove, c.namesDocument ? QString::number(documents.firstKey()) : QString());
        EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();

        // The next attempt removes what is named and sends the document again.
        ASSERT_TRUE(Export(batch, resultPath, itemToRemove)) << Questions().toStdString();
        EXPECT_EQ(itemToRemove, QString());
        const QMap<int, QJsonObject> after = ServerDocuments(batchId);
        ASSERT_EQ(after.size(), 1);
        // One document with one page shows that the retry neither doubled the letter nor added to
        // the leftover.
        EXPECT_EQ(PageIds(after.first()).size(), 1);
    }
}

TEST_F(QVDestinationSenderTest, APageWithoutImageIsNeverTakenAsSent)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    // NewPage makes the page without an image file, unlike NewImagePage.
    NewPage(NewDocument(batch, u"Letter"_s));
    CUnicodeString resultPath;
    EXPECT_FALSE(Export(batch, resultPath));
    EXPECT_EQ(exportCallback.questions, QStringList{Messages::Format(u"ERR_PY_PAGE_FILE_DELETED"_s, {})});
}

TEST_F(QVDestinationSenderTest, ARescanTaskBringsItsServerBatchInLine)
{
    // The server starts with document 5, holding pages 8, 9 and 11, and document 6, holding page
    // 12. The local batch below is what the operator made of them.
    Load(RescanTaskData({ServerDocument(70, 5, {8, 9, 11}), ServerDocument(70, 6, {12})}));
    CBatch* batch = TaskBatch();
    CDocument* kept = NewDocument(batch, u"Kept"_s);
    // This id links the local document to document 5 of the server; without it the document would
    // count as new.
    kept->QVDocumentID = 5;
    // Page 8 unchanged (its image never loaded here), page 9 removed locally, page 11 edited, and a new page.
    ServerPage(kept, 8, 0, false);
    // Locally the new page stands between 8 and 11, but on the server it ends up last.
    CPage* added = ServerPage(kept, -1, 0, true);
    ServerPage(kept, 11, 1, true);
    Attach(added, u"stamp"_s, "stamp");
    // Document 6 was removed locally; a new document is added.
    NewImagePage(NewDocument(batch, u"New"_s));

    CUnicodeString resultPath;
    ASSERT_TRUE(Export(batch, resultPath)) << Questions().toStdString();
    // A task's result path has no project or batch name, just the server's address, the task 61
    // and the batch 70.
    EXPECT_EQ(resultPath, u"QV: %1/|61|2|70"_s.arg(Server().Root()));

    const QJsonObject state = Server().State();
    const QMap<int, QJsonObject> documents = ServerDocuments(70);
    ASSERT_EQ(documents.size(), 2);
    ASSERT_TRUE(documents.contains(5));
    const QList<int> pages = PageIds(documents.value(5));
    ASSERT_EQ(pages.size(), 3);
    // Page 9 is gone, 8 and 11 keep their ids and order, and the third entry is the page added
    // here.
    EXPECT_EQ(pages.mid(0, 2), (QList<int>{8, 11}));
    // The edited page keeps its id and gets a new image, so whatever refers to page 11 stays
    // valid.
    EXPECT_EQ(state.value(u"replaced"_s).toArray(), QJsonArray{11});
    // An unchanged page is not sent again, which is why its missing local image does no harm.
    EXPECT_FALSE(PageImages().contains(8));
    EXPECT_EQ(state.value(u"attachments"_s).toObject().value(u"10/%1/70/2"_s.arg(pages[2])).toArray(),
              QJsonArray{u"stamp"_s});
    EXPECT_EQ(PageIds(documents.last()).size(), 1);
    // The task is closed and no longer listed.
    EXPECT_TRUE(state.value(u"openTasks"_s).toArray().isEmpty());
    EXPECT_FALSE(Server().TakeOperations().contains(u"ProcessBatch"_s));
    // A session of its own asks the server afresh, so the list cannot come from anything the
    // export kept.
    CServerSession session(Server().Root(), QString(), QString());
    CArray<CRescanTaskRecord> tasks;
    session.GetRescanTasks(tasks);
    EXPECT_TRUE(tasks.IsEmpty());
}

TEST_F(QVDestinationSenderTest, ARescanTaskRefusesPagesItCannotAccountFor)
{
    const struct
    {
        // The three cases share one message, so the name in the trace is what tells a failing one
        // apart.
        const char* name;
        int32_t serverPageId;
        int32_t modificationNumber;
        QList<int> serverPages;
    } cases[] = {
        // A page made here has nothing on the server to stand for a missing image.
        {"new page without image", -1, 0, {8}},
        // An edited page must send its image.
        {"edited page without image", 8, 1, {8}},
        // An unchanged page whose server page is gone would be lost on the server.
        {"server page gone", 9, 0, {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(RescanTaskData({ServerDocument(70, 5, c.serverPages)}));
        exportCallback.questions.clear();
        CBatch* batch = TaskBatch();
        CDocument* kept = NewDocument(batch, u"Kept"_s);
        kept->QVDocumentID = 5;
        // The page has no image in any of the cases. That is allowed only for an unchanged page
        // that the server still holds, as page 8 in the test above.
        ServerPage(kept, c.serverPageId, c.modificationNumber, false);
        CUnicodeString resultPath;
        EXPECT_FALSE(Export(batch, resultPath));
        EXPECT_EQ(exportCallback.questions, QStringList{Messages::Format(u"ERR_PY_PAGE_FILE_DELETED"_s, {})});
        // The task goes back to the postponed ones, not closed.
        const QJsonObject state = Server().State();
        EXPECT_EQ(state.value(u"postponed"_s).toArray(), QJsonArray{61});
    }
}

TEST_F(QVDestinationSenderTest, ARescanTaskNeedsItsServerBatch)
{
    Load(RescanTaskData({}));
    CBatch* batch = TaskBatch();
    // The task id stays at 61, so the batch still counts as a rescan batch, but there is no server
    // batch left to change.
    batch->QVBatchID = 0;
    CUnicodeString resultPath;
    EXPECT_FALSE(Export(batch, resultPath));
    EXPECT_EQ(exportCallback.questions, QStringList{Messages::Format(u"ERR_PY_LOST_PREV_EXPORT_DESTINATION"_s, {})});
}

TEST_F(QVDestinationSenderTest, ABadProjectPathIsRefusedBeforeTheServerIsAsked)
{
    // An empty path, one without a server address, and the bare server address without the
    // project's folders.
    for (const QString& path : {QString(), u"nowhere/g-2/Sales"_s, Server().Root()}) {
        SCOPED_TRACE(path.toStdString());
        exportCallback.questions.clear();
        options.ToQantivo.LocalProjectPath = path;
        CUnicodeString resultPath;
        EXPECT_FALSE(Export(NewBatch(u"Mail"_s), resultPath));
        EXPECT_EQ(exportCallback.questions, QStringList{Messages::Format(u"MSG_PY_BAD_PROJECT_PATH"_s, {})});
        // The path is checked locally, so a wrong setting costs no server request and cannot leave
        // anything behind.
        EXPECT_TRUE(Server().TakeOperations().isEmpty());
    }
}
