/*
 * Checks the XML files through which an export task and its outcome travel, by writing them,
 * reading them back and comparing the fields. The fixture builds one batch, and the tests hand it
 * to SaveExportTask and LoadExportTask, whose first argument picks the task file (true) or the
 * result file (false) of a task number. Many result files are written by hand, so that damaged and
 * odd content can be tried. Another test goes through the writer and reader registered with the
 * workspace, and the last two cover automatic page names and the batch description.
 */
#include "Export/ExportTaskFiles.h"
#include "Export/BatchDescription.h"
#include "Export/ExportItemNumbers.h"
#include "Export/ExportTestSupport.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/ExportTasks/ExportTaskWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
// Items: document D (1) with two pages (2, 3), a loose page (4).
class ExportTaskFilesTest : public ExportTest
{
protected:
    // The order in which the items are made fixes the numbers the tests rely on; number 0 is left
    // for the batch itself.
    void SetUp() override
    {
        // Has to come first, since it creates and opens the workspace the items belong to.
        ExportTest::SetUp();
        batch = NewBatch(u"Mail"_s);
        CDocument* document = NewDocument(batch, u"D"_s);
        NewPage(document);
        NewPage(document);
        NewPage(batch);
    }

    // The writer and the reader are set for the whole process once a test calls
    // RegisterExportTaskFiles, so they are taken out again before the next test.
    void TearDown() override
    {
        SetExportTaskWriter(nullptr);
        SetExportResultReader(nullptr);
        ExportTest::TearDown();
    }

    // Puts hand-written XML where LoadExportTask(false, taskId, ...) looks for it, as both take
    // the path from the same function.
    static void WriteResult(int32_t taskId, const QByteArray& xml) { WriteFile(GetTaskFilePath(taskId, false), xml); }

    CBatch* batch = nullptr;
    // Batches read from task files tell of their pages without image files.
    RecordingWarningSink warnings;
};
} // namespace

TEST_F(ExportTaskFilesTest, ATaskFileCarriesTheBatchAndWhatTheEarlierAttemptAchieved)
{
    // Fills the fields a later attempt needs to go on: the options, the folder reached, the item
    // left half done and the items already exported.
    CExportTaskResult task;
    task.DestinationType = ExportDestination::Folder;
    task.ExportOptions.ToFolder.Path = u"/srv/export"_s;
    task.ExportOptions.ToFolder.ImageSavingOptions.Format = ImageFormat::Pdf;
    task.ResultPath = u"/srv/export/Mail"_s;
    task.ItemToRemove = u"/srv/export/Mail/D.pdf"_s;
    // Added out of order on purpose; the set promises no order, which is why the comparison below
    // goes through Sorted and expects 2, 4.
    task.ExportedItemIndices.Add(4);
    task.ExportedItemIndices.Add(2);
    batch->CustomProperties.Change([&](auto& v) { v.SetAt(u"k"_s, u"v"_s); });
    SaveExportTask(true, 12, *batch, task);

    const QString path = GetTaskFilePath(12, true);
    const QString xml = QString::fromUtf8(ReadFile(path));
    // Compared as text, so this also fixes the name of the root, its Type attribute and that Name
    // comes first. A task has no outcome yet, hence no success flag and no time.
    EXPECT_TRUE(xml.startsWith(u"<ExportTask Type=\"Folder\"><Name>Mail</Name>"_s)) << xml.toStdString();
    EXPECT_FALSE(xml.contains(u"Success"_s));
    EXPECT_FALSE(xml.contains(u"<Time>"_s));

    // Read back into another batch, as the background process does.
    CBatch* copy = NewBatch(u"Other"_s);
    CExportTaskResult read;
    // The copy starts under another name and without items, so the name, the three pages and
    // document D can only have come from the file.
    ASSERT_EQ(LoadExportTask(true, 12, *copy, read), TExportTaskFileState::Loaded);
    EXPECT_EQ(copy->GetName(), u"Mail"_s);
    EXPECT_EQ(copy->GetPageCount(), 3);
    EXPECT_EQ(copy->First()->GetName(), u"D"_s);
    EXPECT_EQ(copy->CustomProperties->Get(u"k"_s), u"v"_s);
    EXPECT_EQ(read.DestinationType, ExportDestination::Folder);
    EXPECT_EQ(read.ExportOptions.ToFolder.Path, u"/srv/export"_s);
    EXPECT_EQ(read.ExportOptions.ToFolder.ImageSavingOptions.Format, ImageFormat::Pdf);
    EXPECT_EQ(read.ResultPath, task.ResultPath);
    EXPECT_EQ(read.ItemToRemove, task.ItemToRemove);
    EXPECT_EQ(Sorted(read.ExportedItemIndices), (QList<int32_t>{2, 4}));
    // Reading leaves the file to the caller.
    EXPECT_TRUE(FileSystem::Exists(path));
}

TEST_F(ExportTaskFilesTest, ResultFilesAreReadAsTheirSuccessSays)
{
    // In the rows with state Unreadable the fields after it are fillers, since the loop goes on to
    // the next row before comparing them.
    const struct
    {
        const char* name;
        QByteArray xml;
        TExportTaskFileState state;
        bool success;
        int32_t type;
        QString resultPath;
        QString notes;
        // Ascending, to match Sorted. The list "1;x;-1;4;" gives 1 and 4: the entry that is no
        // number and the negative one are dropped without making the file unreadable.
        QList<int32_t> exported;
    } cases[] = {
        {"success ignores the exported items",
         "<ExportTaskProcessed Success=\"true\" Type=\"Folder\"><ResultPath>/x/Mail</ResultPath><Time>noon</Time>"
         "<ExportedItemIndices>1;2;</ExportedItemIndices></ExportTaskProcessed>",
         TExportTaskFileState::Loaded,
         true,
         ExportDestination::Folder,
         u"/x/Mail"_s,
         {},
         {}},
        {"failure with the items exported",
         "<ExportTaskProcessed Success=\"false\" Type=\"ftp\"><Notes>broke</Notes><ToFTP><URL>ftp://h/</URL></ToFTP>"
         "<ExportedItemIndices>1;x;-1;4;</ExportedItemIndices></ExportTaskProcessed>",
         TExportTaskFileState::Loaded,
         false,
         ExportDestination::FTP,
         {},
         u"broke"_s,
         {1, 4}},
        {"failure without items",
         "<ExportTaskProcessed Success=\"0\" Type=\"Folder\"/>",
         TExportTaskFileState::Loaded,
         false,
         ExportDestination::Folder,
         {},
         {},
         {}},
        {"not XML", "<ExportTaskProcessed Success=", TExportTaskFileState::Unreadable, false, 0, {}, {}, {}},
        {"another root", "<ExportTask Type=\"Folder\"/>", TExportTaskFileState::Unreadable, false, 0, {}, {}, {}},
        {"unknown destination",
         "<ExportTaskProcessed Success=\"false\" Type=\"Fax\"/>",
         TExportTaskFileState::Unreadable,
         false,
         0,
         {},
         {},
         {}},
        {"unreadable flag",
         "<ExportTaskProcessed Success=\"maybe\" Type=\"Folder\"/>",
         TExportTaskFileState::Unreadable,
         false,
         0,
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteResult(3, c.xml);
        CExportTaskResult result;
        // A marker that works both ways: an unreadable file must leave it alone, while a loaded
        // file without a ResultPath must replace it with an empty text.
        result.ResultPath = u"from before"_s;
        ASSERT_EQ(LoadExportTask(false, 3, *batch, result), c.state);
        // Loading does not remove the file, not even an unreadable one; that takes the separate
        // call after the loop.
        EXPECT_TRUE(FileSystem::Exists(GetTaskFilePath(3, false)));
        if (c.state != TExportTaskFileState::Loaded) {
            EXPECT_EQ(result.ResultPath, u"from before"_s);
            continue;
        }
        EXPECT_EQ(result.Success, c.success);
        EXPECT_EQ(result.DestinationType, c.type);
        EXPECT_EQ(result.ResultPath, c.resultPath);
        EXPECT_EQ(result.Notes, c.notes);
        EXPECT_EQ(Sorted(result.ExportedItemIndices), c.exported);
    }
    // A file that is not there is told apart from one that cannot be read, so a caller can keep
    // waiting for the first and give up on the second.
    DeleteExportTaskFile(3, false);
    CExportTaskResult result;
    EXPECT_EQ(LoadExportTask(false, 3, *batch, result), TExportTaskFileState::Missing);
}

TEST_F(ExportTaskFilesTest, AResultCarriesTheCustomPropertiesOfTheItemsByNumber)
{
    const CArray<CWorkspaceItem*> items = GetNumberedItems(*batch);
    // Gives each item an old property, to show that loading replaces the properties rather than
    // adding to them.
    for (CWorkspaceItem* item : items)
        item->CustomProperties.Change([&](auto& v) { v.SetAt(u"old"_s, u"gone"_s); });
    // The indices come as 0, 3, 2. The entry for 2 follows a higher one and is passed over, so
    // item 2 ends up without properties, just like items 1 and 4, which the file does not name.
    WriteResult(3, "<ExportTaskProcessed Success=\"true\" Type=\"Folder\"><BatchItemsCustomProperties>"
                   "<ItemCustomProperties Index=\"0\"><Item Key=\"a\">1</Item></ItemCustomProperties>"
                   "<ItemCustomProperties Index=\"3\"><Item Key=\"b\">2</Item><Item Key=\"c\"/></ItemCustomProperties>"
                   "<ItemCustomProperties Index=\"2\"><Item Key=\"late\">x</Item></ItemCustomProperties>"
                   "</BatchItemsCustomProperties></ExportTaskProcessed>");
    CExportTaskResult result;
    ASSERT_EQ(LoadExportTask(false, 3, *batch, result), TExportTaskFileState::Loaded);
    EXPECT_EQ(items[0]->CustomProperties->GetCount(), 1);
    EXPECT_EQ(items[0]->CustomProperties->Get(u"a"_s), u"1"_s);
    EXPECT_EQ(items[3]->CustomProperties->GetCount(), 2);
    EXPECT_EQ(items[3]->CustomProperties->Get(u"b"_s), u"2"_s);
    // A key without a value is kept with an empty text, which is why item 3 counts two properties.
    EXPECT_EQ(items[3]->CustomProperties->Get(u"c"_s), u""_s);
    for (const int n : {1, 2, 4})
        EXPECT_TRUE(items[n]->CustomProperties->IsEmpty()) << n;

    // What the background process writes reads back the same.
    items[2]->CustomProperties.Change([](auto& v) { v.SetAt(u"p"_s, u"line\nbreak"_s); });
    CExportTaskResult written;
    written.Success = true;
    written.ResultPath = u"/x"_s;
    SaveExportTask(false, 4, *batch, written);
    // Emptied in memory after saving, so that what is found afterwards must have been read from
    // the file.
    for (CWorkspaceItem* item : items)
        item->CustomProperties.Change([&](auto& v) { v.FreeAll(); });
    ASSERT_EQ(LoadExportTask(false, 4, *batch, result), TExportTaskFileState::Loaded);
    EXPECT_EQ(items[2]->CustomProperties->Get(u"p"_s), u"line\nbreak"_s);
    EXPECT_EQ(items[3]->CustomProperties->Get(u"b"_s), u"2"_s);
    EXPECT_EQ(result.ResultPath, u"/x"_s);
}

TEST_F(ExportTaskFilesTest, TheWorkspaceWritesTaskFilesAndReadsResultsThroughTheExportFiles)
{
    // Sets the writer and the reader that GetExportTaskWriter and GetExportResultReader hand out
    // below.
    RegisterExportTaskFiles();
    CHashTable<int32_t> positions;
    positions.Add(1);
    CExportOptions options;
    GetExportTaskWriter().WriteExportTaskFile(8, ExportDestination::Folder, *batch, options, u"/r"_s, {}, positions);
    CExportTaskResult task;
    ASSERT_EQ(LoadExportTask(true, 8, *NewBatch(u"Copy"_s), task), TExportTaskFileState::Loaded);
    EXPECT_EQ(task.ResultPath, u"/r"_s);
    EXPECT_EQ(Sorted(task.ExportedItemIndices), QList<int32_t>{1});

    IExportResultReader* reader = &GetExportResultReader();
    CExportTaskResult result;
    // False means that there is no result yet; only the task file of number 8 exists at this
    // point.
    EXPECT_FALSE(reader->LoadExportTaskResult(8, *batch, result));

    WriteResult(
        8, "<ExportTaskProcessed Success=\"true\" Type=\"Folder\"><ResultPath>/r</ResultPath></ExportTaskProcessed>");
    ASSERT_TRUE(reader->LoadExportTaskResult(8, *batch, result));
    EXPECT_TRUE(result.Success);
    // Unlike LoadExportTask, the reader takes the result file away once it has read it, so one
    // result is delivered once.
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(8, false)));

    // A damaged result ends the task as a failure that says why, rather than leaving it waiting.
    WriteResult(8, "garbage");
    // True although the content is garbage: the task has ended, and the failure is told by Success
    // and by notes that name the file.
    ASSERT_TRUE(reader->LoadExportTaskResult(8, *batch, result));
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Notes, MakeUnreadableExportResult(8).Notes);
    EXPECT_TRUE(result.Notes.contains(GetTaskFilePath(8, false)));
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(8, false)));
}

TEST(ExportDocumentNameTest, AutomaticPageNamesAreTold)
{
    // The page names are "Page <n>".
    const struct
    {
        const char* name;
        bool automatic;
    } cases[] = {
        {"Page 7", true},    {"page 7", true},  {"PAGE 12.doc", true}, {"Page 7.doc.DOC", true}, {"Page 007", true},
        {"Page 0", false},   {"Page x", false}, {"Page 7a", false},    {"Page ", false},         {"Pages 7", false},
        {"Letter 7", false}, {"7", false},      {"Page 7 ", false},    {"Page -7", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Automatic means "Page" in upper or lower case, one space and a number above zero,
        // leading zeros allowed, then any run of ".doc" endings. "Page 007" passes; "Page 0" and
        // "Page 7 " with its trailing space do not.
        EXPECT_EQ(IsAutomaticPageName(QString::fromLatin1(c.name)), c.automatic);
        // An automatic name gets ".doc" even if it has one already: "PAGE 12.doc" becomes "PAGE
        // 12.doc.doc". Other names come back unchanged.
        EXPECT_EQ(GetExportDocumentName(QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.name) + (c.automatic ? u".doc"_s : QString()));
    }
}

TEST_F(ExportTaskFilesTest, ADescriptionListsTopLevelItemsByTheirPlace)
{
    CBatch* other = NewBatch(u"Other"_s);
    // Has no pages and so is not listed, yet it takes place 0; the loose page after it is
    // therefore written with Index 1, not 0.
    NewDocument(other, u"Empty"_s);
    NewPage(other)->SourceInfo = CPageSourceInfo(u"/in/a.tif"_s, 2);
    const QString path = exportFolder + u"/Other.xml"_s;
    WriteBatchDescription(path, u"Other"_s, *other, {}, {}, CImageSavingOptions());
    // The source "/in/a.tif" is split into its folder, with the closing slash, and its file name.
    // The text of the element is the path of the exported file relative to the description.
    EXPECT_EQ(QString::fromUtf8(ReadFile(path)),
              u"<Batch><Name>Other</Name><Images><Image Index=\"1\" SourcePath=\"/in/\" SourceFile=\"a.tif\" "
              u"SourceFilePageIndex=\"2\">Other/Page 1.tif</Image></Images></Batch>"_s);
}
