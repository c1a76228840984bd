/*
 * Runs batches through the exporter towards the Halvern destination and compares what arrived with
 * what was expected. A test builds a batch, exports it with the shared options and then looks at
 * up to three traces: the journal in the server folder, the files left in the application data
 * folder, and the questions and network flags gathered by the callback. The callback also steers a
 * run, since its queued answers decide what follows a failure and its hook can repair the cause
 * before the retry. One test constructs the sender directly, because it needs a client folder of
 * its own.
 */
#include "Export/HVDestinationSender.h"
#include "Export/BatchExporter.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/AppFolders.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Exports to the recording Halvern client of the tests, whose "server" is a folder with its journal.
class HVDestinationSenderTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        serverFolder = Path(u"halvern"_s);
        // The folder has to exist, because the recording client refuses a location that is not a
        // directory.
        QDir().mkpath(serverFolder);
        options.ToHalvern.ServerLocation = serverFolder;
        options.ToHalvern.Workflow = u"Invoices"_s;
    }

    // Runs the whole batch through a new exporter, so no exporter state passes from one call to
    // the next. The set and the item to remove only satisfy the signature; their contents are
    // dropped.
    bool Export(CBatch* exported, CUnicodeString& resultPath)
    {
        CBatchExporter exporter(exported, &exportCallback, 1);
        exporter.SetMessagePump([] {});
        CHashTable<int32_t> set;
        CUnicodeString itemToRemove;
        return exporter.Export(ExportDestination::HV, options, resultPath, set, itemToRemove);
    }

    QStringList Journal() const
    {
        // Skipping empty parts drops the piece after the last line break, so empty text gives an
        // empty list, which the tests of refused jobs compare with.
        return QString::fromUtf8(ReadFile(serverFolder + u"/journal.txt"_s)).split(u'\n', Qt::SkipEmptyParts);
    }

    // The lines of one job of the workflow "Invoices" for the saved files of the items.
    static QStringList Job(const QStringList& items, bool document)
    {
        QStringList lines{u"CreateJob Invoices"_s};
        // Only the job of a document is expected to carry a setting, and it comes before the
        // files.
        if (document)
            lines << u"SetValue 5"_s;
        // The client writes the path, a bar and the text; nothing after the bar means that the
        // text is expected to be empty.
        for (const QString& item : items)
            lines << u"AddFile "_s + SavedFile(item) + u'|';
        lines << u"SubmitJob Invoices"_s;
        return lines;
    }

    // The batch name is fixed here, so a test that uses this path must call its batch "Mail".
    static QString SavedFile(const QString& item)
    {
        return GetApplicationDataPath() + u"/Mail - "_s + item + u".tif"_s;
    }

    // Lists finished and temporary files together, so an empty result shows that neither kind was
    // left behind.
    QStringList SavedFiles() const
    {
        return QDir(GetApplicationDataPath()).entryList({u"Mail - *"_s, u"tmp*"_s}, QDir::Files);
    }

    QString serverFolder;
    CExportOptions options;
};
} // namespace

// Page numbers run through the whole batch: in the first case A takes page 1 and B pages 2 and 3,
// so the loose pages are named 4 and 5. In the second case the document splits the loose pages
// into two jobs.
TEST_F(HVDestinationSenderTest, DocumentsAreJobsOfTheirOwnAndRunsOfLoosePagesShareOne)
{
    const struct
    {
        const char* name;
        // Items in order: a document name with its page count, or "" for a loose page.
        QList<QPair<QString, int>> items;
        QStringList journal;
    } cases[] = {
        {"documents, then loose pages",
         {{u"A"_s, 1}, {u"B"_s, 2}, {QString(), 1}, {QString(), 1}},
         Job({u"A"_s}, true) + Job({u"B"_s}, true) + Job({u"Page 4"_s, u"Page 5"_s}, false)},
        {"a document between loose pages",
         {{QString(), 1}, {u"A"_s, 1}, {QString(), 1}},
         Job({u"Page 1"_s}, false) + Job({u"A"_s}, true) + Job({u"Page 3"_s}, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The client appends to its journal, so the lines of the previous case would otherwise be
        // counted again.
        QFile::remove(serverFolder + u"/journal.txt"_s);
        CBatch* batch = NewBatch(u"Mail"_s);
        for (const auto& [document, pages] : c.items) {
            if (document.isEmpty()) {
                NewImagePage(batch);
                continue;
            }
            CDocument* created = NewDocument(batch, document);
            for (int page = 0; page < pages; ++page)
                NewImagePage(created, Image::CT_Gray);
        }
        CUnicodeString resultPath;
        ASSERT_TRUE(Export(batch, resultPath)) << exportCallback.questions.join(u'\n').toStdString();
        EXPECT_EQ(resultPath, u"HV: "_s + serverFolder + u"/Invoices"_s);
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_EQ(SavedFiles().filter(u"tmp"_s), QStringList());
        // The saved files outlive an accepted job, so their page counts can still be checked here.
        for (const auto& [document, pages] : c.items) {
            if (!document.isEmpty()) {
                EXPECT_EQ(PageCount(SavedFile(document)), pages);
            }
        }
    }
}

TEST_F(HVDestinationSenderTest, WithoutTheClientTheDestinationIsRefused)
{
    const QString emptyFolder = Path(u"no client"_s);
    QDir().mkpath(emptyFolder);
    CBatch* batch = NewBatch(u"Mail"_s);
    try {
        CHVDestinationSender sender(batch, &options.ToHalvern, emptyFolder);
        // Reached only if the constructor did not throw.
        ADD_FAILURE() << "no failure";
    } catch (const CCheckException& failure) {
        EXPECT_EQ(failure.MessageId(), u"ERR_PY_HALVERN_CLIENT_NOT_AVAILABLE"_s);
        // The first parameter of the message is the full path of the library that was looked for.
        EXPECT_EQ(failure.Params().value(0), emptyFolder + u"/libHalvernClient3PY.so"_s);
    }
}

TEST_F(HVDestinationSenderTest, FailuresOfTheClientAreNetworkFailuresWithItsText)
{
    const struct
    {
        const char* name;
        // Empty stands for the fixture's folder, which is not known until the test runs.
        QString location;
        QString workflow;
        QString text;
    } cases[] = {
        {"server not reached", u"/nowhere"_s, u"Invoices"_s, u"The Halvern server /nowhere cannot be reached."_s},
        {"job refused", QString(), u"Refuse"_s, u"The workflow Refuse takes no jobs."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback is shared by both cases and gathers its entries, so each case starts with
        // empty lists.
        exportCallback.questions.clear();
        exportCallback.networkErrors.clear();
        options.ToHalvern.ServerLocation = c.location.isEmpty() ? serverFolder : c.location;
        options.ToHalvern.Workflow = c.workflow;
        CBatch* batch = NewBatch(u"Mail"_s);
        NewImagePage(batch);
        CUnicodeString resultPath;
        // No answer is queued, so the failure ends the export instead of repeating it.
        EXPECT_FALSE(Export(batch, resultPath));
        EXPECT_EQ(exportCallback.questions, QStringList{c.text});
        EXPECT_EQ(exportCallback.networkErrors, QList<bool>{true});
        // Files gathered for a job that was not submitted are removed.
        EXPECT_EQ(SavedFiles(), QStringList());
    }
    // Neither case gets as far as the journal: one fails at the location, and the other is refused
    // before the journal is opened.
    EXPECT_EQ(Journal(), QStringList());
}

// The first page has an image and is saved; the second has no file and raises the question. By
// then a file has been gathered for a job that will never be submitted, and it must be gone
// afterwards.
TEST_F(HVDestinationSenderTest, AnAbortedExportRemovesTheFilesOfItsUnsubmittedJob)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    NewImagePage(batch);
    NewPage(batch);
    CUnicodeString resultPath;
    EXPECT_FALSE(Export(batch, resultPath));
    EXPECT_EQ(exportCallback.questions, QStringList{Messages::Format(u"ERR_PY_PAGE_FILE_DELETED"_s, {})});
    EXPECT_EQ(SavedFiles(), QStringList());
    EXPECT_EQ(Journal(), QStringList());
}

// The second page fails while the file of the document already holds the first. The retry has to
// begin the document anew, so the first page must not be in the file twice.
TEST_F(HVDestinationSenderTest, ARetriedItemStartsAgainWithAClosedFile)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    CDocument* document = NewDocument(batch, u"A"_s);
    NewImagePage(document);
    CPage* missing = NewPage(document);
    exportCallback.answers = {AbortRetryIgnore::Retry};
    // Runs while the question is open and supplies the missing image, so the queued retry finds
    // it.
    exportCallback.onQuestion = [&] {
        WriteImageFile(GetWorkspaceItemFilePath(missing->Id, PageFileImage), MakeImage(Image::CT_BlackWhite));
    };
    CUnicodeString resultPath;
    ASSERT_TRUE(Export(batch, resultPath));
    EXPECT_EQ(exportCallback.questions.size(), 1);
    EXPECT_EQ(Journal(), Job({u"A"_s}, true));
    // Two pages; a retry that went on with the old file would give three.
    EXPECT_EQ(PageCount(SavedFile(u"A"_s)), 2);
}

// Here the failure comes at submission, after both pages were gathered.
TEST_F(HVDestinationSenderTest, ARetriedSubmissionSendsEachFileOnce)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    NewImagePage(batch);
    NewImagePage(batch);
    options.ToHalvern.Workflow = u"Refuse"_s;
    exportCallback.answers = {AbortRetryIgnore::Retry};
    // Changes the options during the export, so the retry goes to a workflow that accepts jobs.
    exportCallback.onQuestion = [&] { options.ToHalvern.Workflow = u"Invoices"_s; };
    CUnicodeString resultPath;
    ASSERT_TRUE(Export(batch, resultPath));
    EXPECT_EQ(exportCallback.questions, QStringList{u"The workflow Refuse takes no jobs."_s});
    // A refused job writes nothing, so the journal holds the second attempt alone, and a file
    // added twice would show as a repeated line.
    EXPECT_EQ(Journal(), Job({u"Page 1"_s, u"Page 2"_s}, false));
}
