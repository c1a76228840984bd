/*
 * Builds a batch from a rescan task held by a test server and checks the documents, pages, images,
 * attachments and parameters that result. Each test fills the server with LoadTask, opens a
 * session and passes Task() to CreateRescanTaskBatch. The server's JSON gives the documents, pages
 * and streams, the task record gives the batch name, priority and properties, and both have to
 * agree on task 61 and project 2. A task for the whole batch at first yields an empty batch, which
 * LoadInitialDocuments fills later.
 */
#include "Shell/RescanTaskDownload.h"

#include "Export/ExportTestSupport.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/CaptureServerTest.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace
{
// The server batch 70 of project 2 holds documents 5 (pages 8 and 9), 6 (no pages) and 7; the rescan
// task 61 asks for 5 and 6 again, or with everything for all three.
class RescanTaskDownloadTest : public CaptureServerFixture<ExportTest>
{
protected:
    void SetUp() override
    {
        CaptureServerFixture::SetUp();
        // LoadTask puts these bytes into the image streams, so they have to be ready before a test
        // loads the server.
        tiff = TiffBytes();
    }

    // Makes a real TIFF by writing a small black-and-white image to a temporary file, reading it
    // back and removing the file.
    static QByteArray TiffBytes()
    {
        // The process ID in the name keeps test processes that run at the same time from
        // overwriting each other's file.
        const QString path = QDir::temp().filePath(u"rescan-page-%1.tif"_s.arg(QCoreApplication::applicationPid()));
        WriteImageFile(path, MakeImage(Image::CT_BlackWhite, 24, 32));
        QByteArray bytes = ReadFile(path);
        QFile::remove(path);
        return bytes;
    }

    // Describes one stored stream. Project 2 and batch 70 are fixed because all data here belongs
    // to them, and the bytes go as Base64 since JSON holds no binary data.
    QJsonObject Stream(int objectType, int objectId, const QString& name, const QByteArray& bytes) const
    {
        return {{u"objectType"_s, objectType},
                {u"projectId"_s, 2},
                {u"batchId"_s, 70},
                {u"objectId"_s, objectId},
                {u"streamName"_s, name},
                {u"bytes"_s, QString::fromLatin1(bytes.toBase64())}};
    }

    // Describes one page of a task document. The source page number is 2 for every page, which the
    // download test checks again on the finished page.
    static QJsonObject TaskPage(int id, const QString& file, const QString& details = {})
    {
        return {{u"PageId"_s, id},
                {u"Version"_s, 1},
                {u"ImageFileName"_s, file},
                {u"ImageSourcePageNumber"_s, 2},
                {u"ImageSourceDetails"_s, details}};
    }

    // Replaces the server's data with the task and the batch it refers to. Without everything,
    // document 7 is left out of the task though it is part of the batch, so the task covers only a
    // part.
    void LoadTask(bool everything)
    {
        QJsonArray taskDocuments{
            QJsonObject{{u"BatchId"_s, 70},
                        {u"DocumentId"_s, 5},
                        {u"Priority"_s, -1},
                        {u"Pages"_s, QJsonArray{TaskPage(8, u"/scans/in.tif"_s), TaskPage(9, {}, u"Scanner 3"_s)}}},
            QJsonObject{{u"BatchId"_s, 70}, {u"DocumentId"_s, 6}}};
        if (everything)
            taskDocuments.append(QJsonObject{
                {u"BatchId"_s, 70}, {u"DocumentId"_s, 7}, {u"Pages"_s, QJsonArray{TaskPage(10, u"/scans/b.tif"_s)}}});
        // The attachment keys read object type, object ID, batch, project: "10/9/70/2" is the list
        // for page 9. Each name listed there needs a stream with the same type and ID below, as
        // "stamp" has in Stream(10, 9, ...).
        Server().Load(
            {{u"tasks"_s, QJsonArray{QJsonObject{{u"Id"_s, 61}, {u"ProjectId"_s, 2}, {u"Status"_s, 4}}}},
             {u"taskDocuments"_s, QJsonObject{{u"61"_s, taskDocuments}}},
             {u"batches"_s, QJsonArray{QJsonObject{{u"Id"_s, 70}, {u"Name"_s, u"Returned"_s}}}},
             {u"documents"_s,
              QJsonArray{QJsonObject{
                             {u"BatchId"_s, 70},
                             {u"Id"_s, 5},
                             {u"Properties"_s, QJsonArray{QJsonObject{{u"Name"_s, u"Form"_s}, {u"Value"_s, u"A1"_s}}}}},
                         QJsonObject{{u"BatchId"_s, 70}, {u"Id"_s, 6}}, QJsonObject{{u"BatchId"_s, 70}, {u"Id"_s, 7}}}},
             {u"attachments"_s,
              QJsonObject{{u"11/70/70/2"_s, QJsonArray{u"cover"_s}}, {u"10/9/70/2"_s, QJsonArray{u"stamp"_s}}}},
             {u"streams"_s,
              QJsonArray{Stream(1, 8, u"BlackWhiteImage"_s, tiff), Stream(1, 9, u"BlackWhiteImage"_s, tiff),
                         Stream(1, 10, u"BlackWhiteImage"_s, tiff), Stream(5, 8, {}, tiff), Stream(5, 9, {}, tiff),
                         Stream(11, 70, u"cover"_s, "cover text"), Stream(10, 9, u"stamp"_s, "stamp text")}}});
    }

    // The record as the caller hands it over. The blanks round the batch name are deliberate
    // input: the finished batch has to be called "Returned".
    static CRescanTaskRecord Task()
    {
        CRescanTaskRecord task;
        task.taskId = 61;
        task.projectId = 2;
        task.priority = 1;
        task.batchName = u" Returned "_s;
        task.comment = u"again please"_s;
        task.properties.Add({u"Region"_s, u"North"_s});
        task.properties.Add({u"Pellary_BatchTypeUID"_s, QString()});
        return task;
    }

    // Reads the file behind a named attachment. A missing attachment gives "(none)", so it can be
    // told from one that exists but is empty.
    QByteArray AttachmentOf(const CWorkspaceItem& item, const QString& name) const
    {
        int32_t id = -1;
        return item.AttachmentIDs->Lookup(name, id) ? ReadFile(GetAttachmentFilePath(id)) : QByteArray("(none)");
    }

    // Counts the direct children only; the pages within a document do not count for its batch.
    static int Children(const CWorkspaceItem* item)
    {
        int count = 0;
        for (const CWorkspaceItem* child = item->First(); child; child = child->Next())
            ++count;
        return count;
    }

    QByteArray tiff;
};
} // namespace

TEST_F(RescanTaskDownloadTest, ATakenTaskBecomesABatchWithItsDocuments)
{
    // Both rounds work in the same workspace. The batch of the first is still there in the second,
    // which is why the second one is named "Returned 1".
    for (const bool thumbnails : {false, true}) {
        SCOPED_TRACE(thumbnails);
        LoadTask(false);
        CServerSession session(Server().Root(), QString(), QString());
        CBatch* batch = CreateRescanTaskBatch(*workspace, session, Task(), thumbnails);
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->GetName(), thumbnails ? u"Returned 1"_s : u"Returned"_s);
        EXPECT_EQ(batch->QVTaskID, 61);
        EXPECT_EQ(batch->QVBatchID, 70);
        EXPECT_EQ(batch->QVProjectID, 2);
        EXPECT_FALSE(batch->NeedRescanEntirely);
        // Priorities come out two higher than they were sent: 1 in the task record becomes 3 here,
        // and the -1 of document 5 becomes 1 below.
        EXPECT_EQ(batch->GetPriority(), 3);
        // Of the task's two properties only Region becomes a parameter; Pellary_BatchTypeUID is
        // not carried over as one.
        ASSERT_EQ(batch->RegistrationParameters->GetSize(), 1);
        EXPECT_EQ(batch->RegistrationParameters[0].Name, u"Region"_s);
        EXPECT_TRUE(batch->RegistrationParameters[0].IsReadOnly);
        EXPECT_EQ(AttachmentOf(*batch, u"cover"_s), QByteArray("cover text"));

        // Document 6 has no pages and is not made.
        ASSERT_EQ(Children(batch), 1);
        auto* document = static_cast<CDocument*>(batch->First());
        EXPECT_EQ(document->QVDocumentID, 5);
        EXPECT_EQ(document->GetPriority(), 1);
        // The document's single parameter comes from its Properties on the server, and it is
        // read-only like that of the batch.
        ASSERT_EQ(document->RegistrationParameters->GetSize(), 1);
        EXPECT_TRUE(document->RegistrationParameters[0].IsReadOnly);
        ASSERT_EQ(Children(document), 2);
        auto* first = static_cast<CPage*>(document->First());
        auto* second = static_cast<CPage*>(first->Next());
        EXPECT_EQ(first->QVPageID, 8);
        EXPECT_EQ(second->QVPageID, 9);
        // Only the file name is kept of "/scans/in.tif", while the source page number 2 is taken
        // over unchanged as the index.
        EXPECT_EQ(first->SourceInfo->SourceFile, u"in.tif"_s);
        EXPECT_EQ(first->SourceInfo->SourceFilePageIndex, 2);
        EXPECT_EQ(second->SourceInfo->SourceDetails, u"Scanner 3"_s);
        EXPECT_EQ(AttachmentOf(*second, u"stamp"_s), QByteArray("stamp text"));
        // Only the thumbnail, or the image itself.
        EXPECT_EQ(first->HasServerThumbnail, thumbnails);
        // The raw image file exists only when the full image was fetched; with thumbnails the page
        // is marked as having no more than that.
        EXPECT_EQ(QFile::exists(GetWorkspaceItemFilePath(first->RawId, PageFileRaw)), !thumbnails);
        if (!thumbnails) {
            EXPECT_TRUE(first->GetImage());
        }
    }
}

TEST_F(RescanTaskDownloadTest, AFailedPageDownloadStillMakesThePage)
{
    LoadTask(false);
    // Makes requests that match FileService:Load answer with status 500, with a count of 3, so
    // page images fail while the task data still arrives.
    Server().Fault(
        {{u"match"_s, u"FileService:Load"_s}, {u"kind"_s, u"status"_s}, {u"status"_s, 500}, {u"count"_s, 3}});
    // Declared before the batch is created, so that it is there to record the warnings of the
    // failed downloads.
    RecordingWarningSink warnings;
    CServerSession session(Server().Root(), QString(), QString());
    CBatch* batch = CreateRescanTaskBatch(*workspace, session, Task(), false);
    ASSERT_TRUE(batch);
    EXPECT_FALSE(warnings.warnings.isEmpty());
    ASSERT_EQ(Children(batch), 1);
    // Both pages are there in spite of the failures: a lost download costs the image and gives a
    // warning, but not the page.
    EXPECT_EQ(Children(batch->First()), 2);
}

TEST_F(RescanTaskDownloadTest, ATaskOfTheWholeBatchWaitsUntilItsPagesAreAskedFor)
{
    LoadTask(true);
    CBatch* batch = nullptr;
    {
        // The session ends with this block. The later load gets the server's address instead and
        // does not depend on it.
        CServerSession session(Server().Root(), QString(), QString());
        batch = CreateRescanTaskBatch(*workspace, session, Task(), false);
    }
    ASSERT_TRUE(batch);
    // The task asks for all three documents of the batch, so the batch is marked and stays empty
    // for now.
    EXPECT_TRUE(batch->NeedRescanEntirely);
    EXPECT_EQ(Children(batch), 0);

    // The address carries an extra path, and the load has to find the server all the same.
    LoadInitialDocuments(*workspace, *batch, Server().Root() + u"/any/path"_s, false);
    // Documents 5 and 7 are made and 6 is left out, as it has no pages. The page count of 3 is
    // made up of pages 8 and 9 in document 5 and page 10 in document 7.
    ASSERT_EQ(Children(batch), 2);
    EXPECT_EQ(static_cast<CDocument*>(batch->Last())->QVDocumentID, 7);
    EXPECT_EQ(batch->GetPageCount(), 3);
}
