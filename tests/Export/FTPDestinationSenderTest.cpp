/*
 * Exports batches to an FTP server run by the test and checks what arrives there, what the user is
 * asked and which result path comes back. The fixture starts the server below the test's own root
 * and points the options at its folder /in/out. A test builds a batch, sends it through a
 * CBatchExporter, mostly by way of Export, and then looks at the server's folder directly on disk.
 * The shared callback collects the questions and uses up its answers one by one, answering Abort
 * when none is left. Failures during an upload are brought about by document names such as Broken,
 * Stall and Hang.
 */
#include "Export/FTPDestinationSender.h"
#include "Export/BatchExporter.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Support/FtpTestServer.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace
{
// Holds one set of options for the FTP and the folder destination, so that a test changes only the
// settings it is about.
class FTPDestinationSenderTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        server = std::make_unique<CFtpTestServer>(Path(u"server"_s));
        // Port 0 means that the server did not start; the rest of the setup would be of no use
        // then.
        ASSERT_NE(server->Port(), 0) << server->Error().toStdString();
        // The start folder has to exist beforehand: the exporter does not make it, as the case
        // "start folder missing" further down shows.
        QDir().mkpath(server->UserFolder() + u"/in/out"_s);
        options.ToFTP.URL = server->Url(u"/in/out"_s);
        options.ToFTP.LoginType = FtpLoginType::Authorized;
        options.ToFTP.Login = CFtpTestServer::UserName;
        options.ToFTP.Password = CFtpTestServer::Password;
        options.ToFolder.Path = exportFolder;
    }
    void TearDown() override
    {
        // Ended before the base class cleans up, in the reverse of the order of SetUp.
        server.reset();
        ExportTest::TearDown();
    }

    // The folder on disk that the address in options.ToFTP.URL leads to for the authorized user.
    QString ServerFolder() const { return server->UserFolder() + u"/in/out"_s; }

    // A batch with a document of two pages, an attachment, and a loose page, all with images.
    CBatch* SmallBatch(const CUnicodeString& name = u"Mail"_s)
    {
        // The pages are numbered through the whole batch: Letter has pages 1 and 2, the loose page
        // is page 3, and the file names in the tests follow from that.
        CBatch* created = NewBatch(name);
        CDocument* letter = NewDocument(created, u"Letter"_s);
        NewImagePage(letter, Image::CT_Gray);
        NewImagePage(letter, Image::CT_Gray);
        NewImagePage(created);
        Attach(letter, u"note"_s, "note text");
        return created;
    }

    // Exports in place through the exporter; the callback answers the failure questions.
    bool Export(CBatch* exported, int32_t type, CUnicodeString& resultPath, CUnicodeString& itemToRemove)
    {
        // The two texts go in and out: an empty resultPath starts a new export, a filled one
        // resumes in that folder, and afterwards they tell where the export went and what is still
        // to be removed.
        CBatchExporter exporter(exported, &exportCallback, 1);
        exporter.SetMessagePump([] {});
        // Starts empty on each call, so no item counts as done by an earlier attempt.
        CHashTable<int32_t> set;
        return exporter.Export(type, options, resultPath, set, itemToRemove);
    }

    bool Export(CBatch* exported, CUnicodeString& resultPath)
    {
        // Starts empty and is dropped afterwards, for tests that do not care about an item left
        // behind.
        CUnicodeString itemToRemove;
        return Export(exported, ExportDestination::FTP, resultPath, itemToRemove);
    }

    // Pages are uploaded as large as they are.
    void SaveUncompressedGray()
    {
        // The stalling case needs this: a plain image would compress to a file small enough to
        // vanish into the socket buffers, and the upload would not be held up.
        options.ToFTP.ImageSavingOptions.Color = ImageColor::Gray;
        options.ToFTP.ImageSavingOptions.Codec = ImageCodec::Uncompressed;
        options.ToFTP.ImageSavingOptions.Quality = ImageQuality::Custom;
    }

    // The files the application data folder holds now, but for the workspace's own.
    QStringList TemporaryFiles() const { return QDir(GetApplicationDataPath()).entryList({u"tmp*"_s}, QDir::Files); }

    // Made in SetUp and ended in TearDown, so each test has a server of its own.
    std::unique_ptr<CFtpTestServer> server;
    CExportOptions options;
};
} // namespace

TEST_F(FTPDestinationSenderTest, MakesOnTheServerTheTreeTheFolderDestinationMakes)
{
    // The folder destination serves as the reference: the same batch goes to both destinations,
    // and the results are compared name by name and byte by byte.
    CBatch* batch = SmallBatch();
    for (const int32_t savingType : {DocumentSaving::AsMultipageFile, DocumentSaving::AsFolder}) {
        SCOPED_TRACE(savingType);
        // Both targets are emptied for each round. Otherwise the second round would find the name
        // Mail taken and export to Mail1.
        QDir(exportFolder).removeRecursively();
        QDir().mkpath(exportFolder);
        QDir(ServerFolder()).removeRecursively();
        QDir().mkpath(ServerFolder());
        options.ToFolder.ImageSavingOptions.DocumentSavingType = savingType;
        options.ToFTP.ImageSavingOptions.DocumentSavingType = savingType;

        CUnicodeString folderResult;
        CUnicodeString itemToRemove;
        ASSERT_TRUE(Export(batch, ExportDestination::Folder, folderResult, itemToRemove));
        CUnicodeString ftpResult;
        ASSERT_TRUE(Export(batch, ftpResult)) << exportCallback.questions.join(u'\n').toStdString();

        // The result path is the address of the batch folder, without the login.
        EXPECT_EQ(ftpResult, server->Url(u"/in/out/Mail"_s));
        EXPECT_EQ(ListTree(ServerFolder()), ListTree(exportFolder));
        // The descriptions can be equal to the byte because they name the exported files relative
        // to themselves, not by server or folder.
        EXPECT_EQ(ReadFile(ServerFolder() + u"/Mail.xml"_s), ReadFile(exportFolder + u"/Mail.xml"_s));
        for (const QString& file : ListTree(exportFolder).filter(u".tif"_s))
            EXPECT_EQ(ReadFile(ServerFolder() + u'/' + file), ReadFile(exportFolder + u'/' + file))
                << file.toStdString();
        // No temporary file may stay behind in the application data folder after a finished
        // export.
        EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
    }
    // The last round saved documents as folders, so Letter is a folder on the server with one file
    // for each page.
    EXPECT_EQ(PageCount(ServerFolder() + u"/Mail/Letter/Page 2.tif"_s), 1);
}

TEST_F(FTPDestinationSenderTest, LogsInAsTheLoginTypeSays)
{
    const struct
    {
        int32_t loginType;
        QString address;
        // Relative to the server's root, where the authorized user and anonymous access have
        // separate folders; where the files land shows which login was used.
        QString folder;
    } cases[] = {
        {FtpLoginType::Authorized, u"/in/out"_s, u"user/in/out"_s},
        // Anonymous access sends no user name even when one is filled in; nor is one in the address used.
        {FtpLoginType::Anonymous, QString(), u"anonymous"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loginType);
        options.ToFTP.LoginType = c.loginType;
        // Puts a foreign user and password into the address in both rounds. If they were sent, the
        // login would fail or lead elsewhere.
        options.ToFTP.URL = server->Url(c.address).replace(u"ftp://"_s, u"ftp://intruder:guess@"_s);
        CUnicodeString resultPath;
        ASSERT_TRUE(Export(SmallBatch(u"Scan"_s), resultPath)) << exportCallback.questions.join(u'\n').toStdString();
        EXPECT_TRUE(QFile::exists(Path(u"server/"_s + c.folder + u"/Scan/Page 3.tif"_s)));
        EXPECT_TRUE(QFile::exists(Path(u"server/"_s + c.folder + u"/Scan.xml"_s)));
    }
}

TEST_F(FTPDestinationSenderTest, ANewExportTakesTheFirstFreeName)
{
    // A file and a folder both count as taking a name, so Scan and Scan1 are passed over and Scan2
    // is the first free one.
    WriteFile(ServerFolder() + u"/Scan"_s, "a file");
    QDir().mkpath(ServerFolder() + u"/Scan1"_s);
    CUnicodeString resultPath;
    ASSERT_TRUE(Export(SmallBatch(u"Scan"_s), resultPath));
    EXPECT_EQ(resultPath, server->Url(u"/in/out/Scan2"_s));
    EXPECT_TRUE(QFile::exists(ServerFolder() + u"/Scan2.xml"_s));
    EXPECT_TRUE(QFile::exists(ServerFolder() + u"/Scan2/Letter.tif"_s));
    EXPECT_EQ(ReadFile(ServerFolder() + u"/Scan"_s), "a file");
}

TEST_F(FTPDestinationSenderTest, NeitherAnotherDescriptionNorAnItemOfTheSameNameIsReplaced)
{
    // The description alone is enough to make the name Scan unavailable, although no folder has
    // it: folder and description share one name, so both move on to Scan1.
    WriteFile(ServerFolder() + u"/Scan.xml"_s, "another export's description");
    CBatch* batch = NewBatch(u"Scan"_s);
    // The two documents of the same name have two pages and one page, so the page counts below
    // tell which of them got the name Invoice1.
    CDocument* first = NewDocument(batch, u"Invoice"_s);
    NewImagePage(first);
    NewImagePage(first);
    NewImagePage(NewDocument(batch, u"Invoice"_s));
    CUnicodeString resultPath;
    ASSERT_TRUE(Export(batch, resultPath)) << exportCallback.questions.join(u'\n').toStdString();

    EXPECT_EQ(resultPath, server->Url(u"/in/out/Scan1"_s));
    EXPECT_EQ(ReadFile(ServerFolder() + u"/Scan.xml"_s), "another export's description");
    EXPECT_EQ(PageCount(ServerFolder() + u"/Scan1/Invoice.tif"_s), 2);
    EXPECT_EQ(PageCount(ServerFolder() + u"/Scan1/Invoice1.tif"_s), 1);
    // The description has to point to the file under the name it was given, not under the
    // document's name.
    EXPECT_TRUE(ReadFile(ServerFolder() + u"/Scan1.xml"_s).contains(">Scan1/Invoice1.tif<"));
}

TEST_F(FTPDestinationSenderTest, AResumedExportContinuesInItsFolderAndRemovesWhatItLeft)
{
    // Sets up what an interrupted attempt leaves: the batch folder with a half-written file, and a
    // file that must survive.
    QDir().mkpath(ServerFolder() + u"/Mail"_s);
    WriteFile(ServerFolder() + u"/Mail/Letter.tif"_s, "partial");
    WriteFile(ServerFolder() + u"/Mail/Other.tif"_s, "kept");
    const struct
    {
        QString itemToRemove;
        // What itemToRemove holds after the export: empty once the item is gone, also when it was
        // not there to begin with, and unchanged when the name was not accepted.
        QString left;
    } cases[] = {
        {u"Letter.tif"_s, QString()},
        {u"Missing.tif"_s, QString()},
        // Only a plain name inside the batch folder is removed.
        {u"../Mail/Other.tif"_s, u"../Mail/Other.tif"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemToRemove.toStdString());
        // A filled result path makes this a resumed export, which stays in Mail although the
        // folder exists; a new export would take Mail1.
        CUnicodeString resultPath = server->Url(u"/in/out/Mail"_s);
        CUnicodeString itemToRemove = c.itemToRemove;
        // The batch is empty, so the export only removes the leftover and writes the description.
        CBatchExporter exporter(NewBatch(u"Mail"_s), &exportCallback, 1);
        exporter.SetMessagePump([] {});
        CHashTable<int32_t> set;
        EXPECT_TRUE(exporter.Export(ExportDestination::FTP, options, resultPath, set, itemToRemove));
        EXPECT_EQ(itemToRemove, c.left);
        EXPECT_EQ(resultPath, server->Url(u"/in/out/Mail"_s));
    }
    EXPECT_FALSE(QFile::exists(ServerFolder() + u"/Mail/Letter.tif"_s));
    EXPECT_EQ(ReadFile(ServerFolder() + u"/Mail/Other.tif"_s), "kept");
    EXPECT_TRUE(QFile::exists(ServerFolder() + u"/Mail.xml"_s));
}

TEST_F(FTPDestinationSenderTest, NetworkFailuresAreAskedAsSuchWithTheServersText)
{
    // The expected text is the start of the question, here the server's reply code: 550 for a
    // folder it cannot enter, 530 for a refused login. Without a server there is no reply, so the
    // empty text accepts whatever is said.
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        CUnicodeString resultPath;
        const char* text;
    } cases[] = {
        {"resumed folder removed", [] {}, u"ftp://host/in/out/Gone"_s, "550"},
        {"start folder missing", [&] { options.ToFTP.URL = server->Url(u"/nowhere"_s); }, {}, "550"},
        {"wrong password", [&] { options.ToFTP.Password = u"wrong"_s; }, {}, "530"},
        {"no server", [&] { options.ToFTP.URL = u"ftp://127.0.0.1:1/"_s; }, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exportCallback.questions.clear();
        exportCallback.networkErrors.clear();
        // The arrange functions change the fixture's options through their capture, so these are
        // put back at the end of each round.
        const CExportOptions saved = options;
        c.arrange();
        CUnicodeString resultPath = c.resultPath;
        EXPECT_FALSE(Export(NewBatch(u"Mail"_s), resultPath));
        // With no answers prepared the callback answers Abort, so each failure is asked about
        // exactly once.
        ASSERT_EQ(exportCallback.questions.size(), 1);
        EXPECT_TRUE(exportCallback.questions[0].startsWith(QLatin1String(c.text)))
            << exportCallback.questions[0].toStdString();
        EXPECT_EQ(exportCallback.networkErrors, QList<bool>{true});
        options = saved;
    }
}

// A failed upload is asked about with a text that names the server and what happened; Ignore leaves no
// partial file and the next document goes. A server that stops taking an upload holds the export only as
// long as the settings say.
TEST_F(FTPDestinationSenderTest, AFailedUploadIgnoredLeavesNoPartialFileAndTheNextDocumentGoes)
{
    // Both limits are cut to 2 seconds to keep the stalled case short. The same 2 appears in the
    // question expected for it.
    CSetup<int32_t>(u"Export/FTP"_s, u"LowSpeedTime"_s, 60).Set(2);
    CSetup<int32_t>(u"Export/FTP"_s, u"ReplyTimeout"_s, 30).Set(2);
    SaveUncompressedGray();
    const struct
    {
        QString document;
        int size;
        // Compared as a whole: it must name the server, the path of the file and either the
        // server's reply or the seconds waited.
        QString question;
    } cases[] = {
        {u"Broken"_s, 40,
         Messages::Format(u"ERR_NET_FTP_NOT_STORED"_s,
                          {server->Url(), u"/in/out/Mail/Broken.tif"_s, u"426 None; transfer aborted."_s})},
        // Larger, uncompressed, than what the sockets' buffers take in before the server has to read.
        {u"Stall"_s, 5000,
         Messages::Format(u"ERR_NET_FTP_STALLED"_s, {server->Url(), u"/in/out/Mail/Stall.tif"_s, u"2"_s})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        // Emptied so that the batch of the next round can be exported as Mail again, which the
        // expected paths rely on.
        QDir(ServerFolder()).removeRecursively();
        QDir().mkpath(ServerFolder());
        exportCallback.questions.clear();
        exportCallback.networkErrors.clear();
        CBatch* batch = NewBatch(u"Mail"_s);
        CPage* failing = NewPage(NewDocument(batch, c.document));
        // Written here rather than by NewImagePage, because the size of the image differs from
        // case to case.
        WriteImageFile(GetWorkspaceItemFilePath(failing->Id, PageFileImage), MakeImage(Image::CT_Gray, c.size, c.size));
        NewImagePage(NewDocument(batch, u"Fine"_s), Image::CT_Gray);
        // One answer only: a second failure would be answered with Abort and show up as an extra
        // question.
        exportCallback.answers = {AbortRetryIgnore::Ignore};
        CUnicodeString resultPath;
        // False although the export ran to its end, since one document was left out. The
        // description is written all the same.
        EXPECT_FALSE(Export(batch, resultPath));
        EXPECT_EQ(exportCallback.questions, QStringList{c.question});
        EXPECT_EQ(exportCallback.networkErrors, QList<bool>{true});
        EXPECT_EQ(ListTree(ServerFolder()), (QStringList{u"Mail.xml"_s, u"Mail/"_s, u"Mail/Fine.tif"_s}));
        EXPECT_TRUE(TemporaryFiles().isEmpty());
    }
}

TEST_F(FTPDestinationSenderTest, NamesThatAreNoPlainFileNamesAreRefused)
{
    const struct
    {
        QString batchName;
        QString documentName;
        // The name as the question shows it: the two characters of the line break each appear as a
        // space, so "x\r\nDELE" reads "x  DELE".
        QString refused;
    } cases[] = {
        {u".."_s, u"Letter"_s, u".."_s},
        {u"a/b"_s, u"Letter"_s, u"a/b"_s},
        {u"Mail"_s, u"../../escape"_s, u"../../escape"_s},
        // A line break would end the command and start another one.
        {u"Mail"_s, u"x\r\nDELE /in/out/Mail.xml"_s, u"x  DELE /in/out/Mail.xml"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused.toStdString());
        exportCallback.questions.clear();
        CBatch* batch = NewBatch(c.batchName);
        NewImagePage(NewDocument(batch, c.documentName));
        CUnicodeString resultPath;
        EXPECT_FALSE(Export(batch, resultPath));
        EXPECT_EQ(exportCallback.questions,
                  QStringList{Messages::Format(u"ERR_PY_EXPORT_NAME_INVALID"_s, {c.refused})});
    }
    // Lists the user's whole folder, not just /in/out, so that a file written one or two levels
    // higher would be noticed. Entries of Mail are left out because that batch name is valid and
    // its folder may be made before the document is refused; only the two folders from SetUp may
    // remain.
    QStringList tree = ListTree(server->UserFolder());
    tree.removeIf([](const QString& entry) { return entry.startsWith(u"in/out/Mail"_s); });
    EXPECT_EQ(tree, (QStringList{u"in/"_s, u"in/out/"_s}));
}

TEST_F(FTPDestinationSenderTest, PasswordsReachNeitherTheQuestionsNorTheFilesOfTheWorkstation)
{
    // The first export fails at the login and leads to a question. The second one succeeds with a
    // user and password in the address, which must not come back in the result path.
    options.ToFTP.Password = u"Wr0ng-Secret"_s;
    CUnicodeString resultPath;
    EXPECT_FALSE(Export(SmallBatch(), resultPath));
    options.ToFTP.Password = CFtpTestServer::Password;
    options.ToFTP.URL = server->Url(u"/in/out"_s).replace(u"ftp://"_s, u"ftp://someone:Url-Secret@"_s);
    EXPECT_TRUE(Export(SmallBatch(u"Second"_s), resultPath));
    EXPECT_TRUE(resultPath.endsWith(u"/in/out/Second"_s));

    // The question comes from the first export, while resultPath now holds the path of the second.
    ASSERT_EQ(exportCallback.questions.size(), 1);
    for (const QString& secret : {u"Wr0ng-Secret"_s, CFtpTestServer::Password, u"Url-Secret"_s}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(exportCallback.questions[0].contains(secret));
        EXPECT_FALSE(resultPath.contains(secret));
        // Goes through the files below the test's root, hidden ones included, whatever their kind,
        // and looks for the secret as bytes. The server's own folder is left out.
        QDirIterator files(Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (!file.startsWith(Path(u"server"_s))) {
                EXPECT_FALSE(ReadFile(file).contains(secret.toUtf8())) << file.toStdString();
            }
        }
    }
}

// A document counts as exported only once its file is on the server, and a failed upload is asked about
// as the failure of its own document.
TEST_F(FTPDestinationSenderTest, ADocumentCountsAsExportedOnlyOnceItsUploadEnded)
{
    // The rows place the failure at the start, in the middle and at the end of a run. "last upload
    // fails" has no later document during which the failure could be noticed, so it must be
    // noticed before the export ends.
    const struct
    {
        const char* name;
        QStringList documents; // "Broken…" fails to upload; "Missing…" has no page image
        // Used up in the order of the questions; "two documents failing" needs two, as each
        // failure is asked about separately.
        QList<int32_t> answers;
        bool complete;
        // In the order in which the items are reported, which is the order of the documents.
        QStringList exported;
        QStringList onServer;
        int questions;
    } cases[] = {
        {"all go",
         {u"A"_s, u"B"_s, u"C"_s},
         {},
         true,
         {u"A"_s, u"B"_s, u"C"_s},
         {u"A.tif"_s, u"B.tif"_s, u"C.tif"_s},
         0},
        {"failed upload ignored",
         {u"Broken A"_s, u"B"_s},
         {AbortRetryIgnore::Ignore},
         false,
         {u"B"_s},
         {u"B.tif"_s},
         1},
        {"failed upload aborted",
         {u"A"_s, u"Broken B"_s, u"C"_s},
         {AbortRetryIgnore::Abort},
         false,
         {u"A"_s},
         {u"A.tif"_s},
         1},
        {"last upload fails", {u"A"_s, u"Broken B"_s}, {AbortRetryIgnore::Abort}, false, {u"A"_s}, {u"A.tif"_s}, 1},
        {"document failing after one that went",
         {u"A"_s, u"Missing B"_s, u"C"_s},
         {AbortRetryIgnore::Ignore},
         false,
         {u"A"_s, u"C"_s},
         {u"A.tif"_s, u"C.tif"_s},
         1},
        {"two documents failing",
         {u"Broken A"_s, u"Missing B"_s, u"C"_s},
         {AbortRetryIgnore::Ignore, AbortRetryIgnore::Ignore},
         false,
         {u"C"_s},
         {u"C.tif"_s},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(ServerFolder()).removeRecursively();
        QDir().mkpath(ServerFolder());
        exportCallback.questions.clear();
        exportCallback.answers = c.answers;
        CBatch* batch = NewBatch(u"Run"_s);
        // Leads from an item's number to the document's name. Each document has a single page that
        // takes a number too, so the documents are 1, 3 and 5, hence the step of 2.
        QHash<int32_t, QString> names;
        int32_t number = 1;
        for (const QString& name : c.documents) {
            CPage* page = NewImagePage(NewDocument(batch, name));
            // Without its image file the document fails on the workstation, while the names with
            // Broken fail on the server.
            if (name.startsWith(u"Missing"_s))
                QFile::remove(GetWorkspaceItemFilePath(page->Id, PageFileImage));
            names.insert(number, name);
            number += 2;
        }
        QStringList exported;
        // Runs in the middle of the export, so it sees the server's folder as it is when the item
        // is reported; a file still being uploaded would not open with its one page.
        exportCallback.onItemExported = [&](int32_t, int32_t item, bool) {
            exported << names.value(item);
            // Reported only once the whole file is there.
            EXPECT_EQ(PageCount(ServerFolder() + u"/Run/"_s + names.value(item) + u".tif"_s), 1)
                << names.value(item).toStdString();
        };
        CUnicodeString resultPath;
        EXPECT_EQ(Export(batch, resultPath), c.complete) << exportCallback.questions.join(u'\n').toStdString();
        // The function refers to variables of this round, so it is taken out before they go out of
        // scope.
        exportCallback.onItemExported = {};
        EXPECT_EQ(exportCallback.questions.size(), c.questions) << exportCallback.questions.join(u'\n').toStdString();
        EXPECT_EQ(exported, c.exported);
        // Looks only into the batch folder; the description lies beside it and is not part of the
        // comparison.
        QStringList files = QDir(ServerFolder() + u"/Run"_s).entryList(QDir::Files);
        files.sort();
        EXPECT_EQ(files, c.onServer);
        EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
        workspace->DeleteBatch(batch, true);
    }
}

// An export that the server refuses before anything of it is stored leaves no empty batch folder behind;
// the next attempt starts anew under the batch's own name. Once something is stored, the folder stays for
// the export to go on in.
TEST_F(FTPDestinationSenderTest, ARefusedExportLeavesNoEmptyBatchFolder)
{
    // The only document fails, so nothing has been stored when the export is aborted.
    CBatch* batch = NewBatch(u"Mail"_s);
    NewImagePage(NewDocument(batch, u"Broken"_s), Image::CT_Gray);
    exportCallback.answers = {AbortRetryIgnore::Abort};
    CUnicodeString resultPath;
    EXPECT_FALSE(Export(batch, resultPath));
    ASSERT_EQ(exportCallback.questions.size(), 1);
    EXPECT_TRUE(exportCallback.questions[0].contains(u"426"_s)) << exportCallback.questions[0].toStdString();
    // Emptied along with the folder: a path left here would make the next attempt resume in a
    // folder that is gone.
    EXPECT_TRUE(resultPath.isEmpty()) << resultPath.toStdString();
    EXPECT_EQ(ListTree(ServerFolder()), QStringList());

    // Here A is stored before the failure. The folder and the result path stay, the partial file
    // of Broken is removed, and no description is written for the aborted export.
    CBatch* partly = NewBatch(u"Post"_s);
    NewImagePage(NewDocument(partly, u"A"_s), Image::CT_Gray);
    NewImagePage(NewDocument(partly, u"Broken"_s), Image::CT_Gray);
    exportCallback.answers = {AbortRetryIgnore::Abort};
    CUnicodeString partlyResult;
    EXPECT_FALSE(Export(partly, partlyResult));
    EXPECT_EQ(partlyResult, server->Url(u"/in/out/Post"_s));
    EXPECT_EQ(ListTree(ServerFolder()), (QStringList{u"Post/"_s, u"Post/A.tif"_s}));
}

// A server that stops answering at the upload of a file holds the export for its reply time-out once:
// what follows the failure does not wait for the silent server all over again. What could not be tidied
// up is left for the next attempt: the batch folder to go on in, and the file to remove first.
TEST_F(FTPDestinationSenderTest, AServerThatStopsAnsweringHoldsTheExportForItsTimeOutOnce)
{
    // With 5 seconds the limit checked below is (5 + 4) * 1000 = 9000 milliseconds, while waiting
    // twice would take at least 10000.
    constexpr int timeoutSeconds = 5;
    CSetup<int32_t>(u"Export/FTP"_s, u"ReplyTimeout"_s, 30).Set(timeoutSeconds);
    CBatch* batch = NewBatch(u"Mail"_s);
    NewImagePage(NewDocument(batch, u"Hang"_s), Image::CT_Gray);
    exportCallback.answers = {AbortRetryIgnore::Abort};
    CUnicodeString resultPath;
    // Needed here, unlike in most tests, because the name of the file left on the server is part
    // of what is checked.
    CUnicodeString itemToRemove;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(Export(batch, ExportDestination::FTP, resultPath, itemToRemove));
    // Generous for a loaded machine, and still below the twice the time-out that one more wait would take.
    EXPECT_LT(elapsed.elapsed(), (timeoutSeconds + 4) * 1000);
    // The question names the command that got no reply, with the full path on the server, and the
    // seconds waited.
    EXPECT_EQ(exportCallback.questions,
              QStringList{Messages::Format(u"ERR_NET_FTP_NO_REPLY"_s, {server->Url(), u"STOR /in/out/Mail/Hang.tif"_s,
                                                                       QString::number(timeoutSeconds)})});
    EXPECT_EQ(exportCallback.networkErrors, QList<bool>{true});
    // The folder could not be removed from a server that does not answer, so its path is kept
    // here, unlike after a refused upload.
    EXPECT_EQ(resultPath, server->Url(u"/in/out/Mail"_s));
    // A plain name without a folder, the form a resumed export accepts for removal.
    EXPECT_EQ(itemToRemove, u"Hang.tif"_s);
    // Tidying up on the workstation does not depend on the server, so it is done even now.
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
}
