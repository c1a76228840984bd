/*
 * Tests the export of a batch to a folder, through CBatchExporter and by calling Begin of the
 * folder sender directly. The fixture builds batches in a workspace and runs the export; the tests
 * then check the files, the XML description, the result path and the questions put to the
 * operator. The result path works both ways: empty, it starts a new export in a free folder;
 * filled, it resumes in that folder after removing what the earlier attempt left half done. Cases
 * looped over in one test share the export folder and the recorded questions, so loops reset what
 * their checks depend on.
 */
#include "Export/FolderDestinationSender.h"
#include "Export/BatchExporter.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/TiffCodec.h"
#include "Platform/Image/TiffStructure.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QtEndian>

#include <tiffio.h>

#include <cerrno>
#include <system_error>

using namespace Qt::StringLiterals;

namespace
{
// Holds the options the tests change and the helpers that build batches and run exports.
// GoogleTest makes a new fixture object for each test, so a changed option lasts through the cases
// of one test but not into the next.
class FolderDestinationSenderTest : public ExportTest
{
protected:
    // Points the folder destination at the directory Exported() builds its paths from, so that the
    // tests look where the sender writes.
    void SetUp() override
    {
        ExportTest::SetUp();
        options.ToFolder.Path = exportFolder;
    }

    CBatch* NewBatchWithPriority(const CUnicodeString& name, int32_t priority)
    {
        auto* created = new CBatch(workspace->AllocateBatchItemID(), {}, name, {}, priority, -1, false, {});
        workspace->AppendChild(created);
        workspace->RegisterBatch(created);
        return created;
    }

    // Makes a document with the priority, barcode and registration values under test; params may
    // be null for none. The indices are updated after the document has joined its parent, so that
    // it is counted: the first in a batch is described with Index 1.
    CDocument* NewDocumentWith(CBatch* parent, const CUnicodeString& name, int32_t priority,
                               const CUnicodeString& barcode, const CRegistrationParams* params)
    {
        auto* document =
            new CDocument(workspace->AllocateDocumentItemID(), name, {}, priority, barcode, params, -1, {}, {});
        parent->AppendChild(document);
        parent->RegisterItem(document);
        parent->UpdateDocumentIndices();
        return document;
    }

    // A batch with two documents of one page each and a loose page, all with images.
    CBatch* SmallBatch(const CUnicodeString& name = u"Mail"_s)
    {
        // The order matters to the callers. First, its page, Second, its page and the loose page
        // get the ids 1 to 5, so tests look for 1, 3 and 5 in the set of exported items. Pages are
        // numbered in the same order, which makes the loose one Page 3.
        CBatch* created = NewBatch(name);
        NewImagePage(NewDocument(created, u"First"_s), Image::CT_Gray);
        NewImagePage(NewDocument(created, u"Second"_s), Image::CT_Gray);
        NewImagePage(created, Image::CT_Gray);
        return created;
    }

    // Exports in place through the exporter with the folder sender; the operator aborts on failure.
    bool ExportToFolder(CBatch* exported, CUnicodeString& resultPath, CHashTable<int32_t>& set,
                        CUnicodeString& itemToRemove)
    {
        // The callback outlives the exporter and keeps its questions, so a test that counts them
        // over several exports has to clear the list itself.
        CBatchExporter exporter(exported, &exportCallback, 1);
        exporter.SetMessagePump([] {});
        return exporter.Export(ExportDestination::Folder, options, resultPath, set, itemToRemove);
    }

    // Begins with no item done and none to remove, and drops both on return. A test that checks or
    // fills them needs the longer form.
    bool ExportToFolder(CBatch* exported, CUnicodeString& resultPath)
    {
        CHashTable<int32_t> set;
        CUnicodeString itemToRemove;
        return ExportToFolder(exported, resultPath, set, itemToRemove);
    }

    // Result paths are compared with this as plain text, so the separator has to match the one the
    // sender puts after the export folder.
    QString Exported(const QString& relative) const { return exportFolder + u'/' + relative; }

    CExportOptions options;
};

// An attachment is stored under its id, not its name: id 7 gives 7.att. The id is known only once
// the attachment is made, so expected names are put together at run time.
QString AttachmentFile(int32_t id)
{
    return QString::number(id) + u".att"_s;
}
} // namespace

// Exports one batch twice, with documents as multipage files and then as folders. Both runs share
// the opening and the tail of the XML; the documents' image entries and the file tree differ.
// Comparing the whole tree and the whole text also catches files or elements that should not be
// there.
TEST_F(FolderDestinationSenderTest, ExportsTheGoldenTreeWithItsDescription)
{
    CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {}).Set(u"ST-1"_s);
    CBatch* batch = NewBatchWithPriority(u"Mail"_s, ItemPriority::High);
    // Made before the contract's pages, so this one is Page 1 and those are Page 2 and Page 3.
    CPage* loose = NewImagePage(batch);
    // With index 0 the source is a file, and its path is split into SourcePath /scans/ and
    // SourceFile in.tif. The contract's pages have index -1, and their text comes out whole as
    // SourceDetails.
    loose->SourceInfo = CPageSourceInfo(u"/scans/in.tif"_s, 0);
    Attach(loose, u"note"_s, "note text");
    CRegistrationParams amount;
    amount.SetSize(1);
    amount[0].Name = u"Amount"_s;
    // The ampersand is there to check that the description escapes values.
    amount[0].Value = u"12 & more"_s;
    CDocument* contract = NewDocumentWith(batch, u"Contract"_s, ItemPriority::Lowest, u"BC-17"_s, &amount);
    for (int i = 0; i < 2; ++i)
        NewImagePage(contract, Image::CT_Color)->SourceInfo = CPageSourceInfo(u"Scanner A"_s, -1);
    // A document without pages leaves no file, folder or entry but keeps its place in the
    // numbering: Contract is 1, this one 2, and Page 9 is described with Index 3.
    NewDocument(batch, u"Empty"_s);
    // A document named like a page. Saved as one file it becomes Page 9.doc.tif, which keeps it
    // apart from the files of loose pages such as Page 1.tif; saved as a folder it stays Page 9.
    NewImagePage(NewDocument(batch, u"Page 9"_s));
    Attach(batch, u"cover"_s, "cover text");
    const int32_t noteId = loose->AttachmentIDs->Get(u"note"_s);
    const int32_t coverId = batch->AttachmentIDs->Get(u"cover"_s);

    options.ToFolder.BatchTypeName = u"Invoices"_s;
    options.ToFolder.RegistrationValues.SetSize(1);
    options.ToFolder.RegistrationValues[0].Name = u"Customer"_s;
    options.ToFolder.RegistrationValues[0].Value = u"Acme"_s;

    const QString head = u"<Batch Priority=\"High\"><Name>Mail</Name><TypeName>Invoices</TypeName>"
                         u"<SourceID>ST-1</SourceID><RegistrationParams><Parameter Name=\"Customer\">Acme</Parameter>"
                         u"</RegistrationParams><Attachments><Attachment Name=\"cover\">Mail/"_s +
                         AttachmentFile(coverId) + u"</Attachment></Attachments>"_s;
    // Stops inside the open Images element of Contract. Each case goes on from there with its own
    // image entries and closes the elements.
    const QString documentHead = u"<Documents><Document Index=\"1\" Priority=\"Lowest\"><Name>Contract</Name>"
                                 u"<Barcode>BC-17</Barcode><RegistrationParams><Parameter Name=\"Amount\">"
                                 u"12 &amp; more</Parameter></RegistrationParams><Images>"_s;
    const QString tail = u"<Images><Image Index=\"0\" SourcePath=\"/scans/\" SourceFile=\"in.tif\" "
                         u"SourceFilePageIndex=\"0\">Mail/Page 1.tif<Attachments><Attachment Name=\"note\">Mail/"_s +
                         AttachmentFile(noteId) + u"</Attachment></Attachments></Image></Images></Batch>"_s;
    // PageIndex is expected only where a document is one file: both contract images then name
    // Mail/Contract.tif, and the index tells their pages apart. In folder mode the file names do
    // that.
    const struct
    {
        int32_t savingType;
        QStringList tree;
        QString documents;
    } cases[] = {
        {DocumentSaving::AsMultipageFile,
         {u"Mail.xml"_s, u"Mail/"_s, u"Mail/"_s + AttachmentFile(noteId), u"Mail/"_s + AttachmentFile(coverId),
          u"Mail/Contract.tif"_s, u"Mail/Page 1.tif"_s, u"Mail/Page 9.doc.tif"_s},
         u"<Image Index=\"0\" PageIndex=\"0\" SourceDetails=\"Scanner A\">Mail/Contract.tif</Image>"
         u"<Image Index=\"1\" PageIndex=\"1\" SourceDetails=\"Scanner A\">Mail/Contract.tif</Image></Images></Document>"
         u"<Document Index=\"3\"><Name>Page 9</Name><Images><Image Index=\"0\" PageIndex=\"0\">Mail/Page 9.doc.tif"
         u"</Image></Images></Document></Documents>"_s},
        {DocumentSaving::AsFolder,
         {u"Mail.xml"_s, u"Mail/"_s, u"Mail/"_s + AttachmentFile(noteId), u"Mail/"_s + AttachmentFile(coverId),
          u"Mail/Contract/"_s, u"Mail/Contract/Page 2.tif"_s, u"Mail/Contract/Page 3.tif"_s, u"Mail/Page 1.tif"_s,
          u"Mail/Page 9/"_s, u"Mail/Page 9/Page 4.tif"_s},
         u"<Image Index=\"0\" SourceDetails=\"Scanner A\">Mail/Contract/Page 2.tif</Image>"
         u"<Image Index=\"1\" SourceDetails=\"Scanner A\">Mail/Contract/Page 3.tif</Image></Images></Document>"
         u"<Document Index=\"3\"><Name>Page 9</Name><Images><Image Index=\"0\">Mail/Page 9/Page 4.tif"
         u"</Image></Images></Document></Documents>"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savingType);
        // Left in place, the Mail folder of the first pass would send the second to Mail1, and the
        // expected paths would not match.
        QDir(exportFolder).removeRecursively();
        QDir().mkpath(exportFolder);
        options.ToFolder.ImageSavingOptions.DocumentSavingType = c.savingType;
        CUnicodeString resultPath;
        ASSERT_TRUE(ExportToFolder(batch, resultPath)) << exportCallback.questions.join(u'\n').toStdString();

        EXPECT_EQ(resultPath, Exported(u"Mail"_s));
        QStringList expectedTree = c.tree;
        expectedTree.sort();
        EXPECT_EQ(ListTree(exportFolder), expectedTree);
        EXPECT_EQ(QString::fromUtf8(ReadFile(Exported(u"Mail.xml"_s))), head + documentHead + c.documents + tail);
        EXPECT_EQ(ReadFile(Exported(u"Mail/"_s + AttachmentFile(noteId))), "note text");
    }
    // Relies on the folder case being the last one, whose tree is still on disk after the loop.
    EXPECT_EQ(PageCount(Exported(u"Mail/Contract/Page 3.tif"_s)), 1);
}

// Walks the formats by number from Bmp to Pdf, so the constants have to stay consecutive. A
// one-page format cannot take the two-page Letter as one file, though it can as a folder of pages.
TEST_F(FolderDestinationSenderTest, WritesEachFormatAsADocumentFileOrAsAFolderOfPages)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    CDocument* document = NewDocument(batch, u"Letter"_s);
    NewImagePage(document, Image::CT_Color);
    NewImagePage(document, Image::CT_BlackWhite);
    NewImagePage(batch, Image::CT_Gray);
    // Formats that can hold Letter as one file, told by extension. One that gains this ability
    // must be added here, or the test goes on expecting its export to fail.
    const QStringList multipageFormats = {u"dcx"_s, u"tif"_s, u"pdf"_s};

    for (int32_t format = ImageFormat::Bmp; format <= ImageFormat::Pdf; ++format) {
        for (const int32_t savingType : {DocumentSaving::AsMultipageFile, DocumentSaving::AsFolder}) {
            const QString extension = GetImageFormatExtension(format);
            SCOPED_TRACE((extension + u' ' + QString::number(savingType)).toStdString());
            QDir(exportFolder).removeRecursively();
            QDir().mkpath(exportFolder);
            // The failing formats expect exactly one question, so those of earlier passes must go.
            exportCallback.questions.clear();
            options.ToFolder.ImageSavingOptions.Format = format;
            options.ToFolder.ImageSavingOptions.Color = ImageColor::Gray;
            options.ToFolder.ImageSavingOptions.DocumentSavingType = savingType;
            CUnicodeString resultPath;
            CHashTable<int32_t> set;
            CUnicodeString itemToRemove;
            const bool exported = ExportToFolder(batch, resultPath, set, itemToRemove);

            // PDF pages are counted in the raw bytes. The word boundary lets the pattern match
            // /Type /Page but not /Type /Pages, the node of the page tree. This needs page entries
            // that stand uncompressed in the file.
            const auto pages = [&](const QString& relative) {
                const QString path = Exported(relative + u'.' + extension);
                if (format != ImageFormat::Pdf)
                    return PageCount(path);
                const QByteArray pdf = ReadFile(path);
                return int(QString::fromLatin1(pdf).count(QRegularExpression(u"/Type /Page\\b"_s)));
            };
            if (savingType == DocumentSaving::AsFolder) {
                ASSERT_TRUE(exported);
                EXPECT_EQ(pages(u"Mail/Letter/Page 1"_s), 1);
                EXPECT_EQ(pages(u"Mail/Letter/Page 2"_s), 1);
            } else if (multipageFormats.contains(extension)) {
                ASSERT_TRUE(exported);
                EXPECT_EQ(pages(u"Mail/Letter"_s), 2);
            } else {
                // A file of a one-page format takes no second page: the document fails, leaves nothing
                // behind, and nothing is left to remove.
                EXPECT_FALSE(exported);
                EXPECT_EQ(exportCallback.questions.size(), 1);
                EXPECT_FALSE(FileSystem::Exists(Exported(u"Mail/Letter."_s + extension)));
                EXPECT_TRUE(itemToRemove.isEmpty());
                // Id 1 is Letter, the first item made in the batch.
                EXPECT_FALSE(set.Has(1));
                // The operator's answer was to abort, so the loose page is not looked for.
                continue;
            }
            EXPECT_EQ(pages(u"Mail/Page 3"_s), 1);
            if (format != ImageFormat::Pdf) {
                // Opening the file again shows that it is a readable image as wide as the source
                // page, not just a file of the right name.
                const CPtr<Image::IImage> loose =
                    Image::CreateImageServices()->OpenImageFile(Exported(u"Mail/Page 3."_s + extension), 0)->GetPage(0);
                EXPECT_EQ(loose->GetImageInfo().Width, 40);
            }
        }
    }
}

// Mail and Mail1 are taken, so the number goes up to 2. The description is named after the folder
// and not after the batch: Mail2.xml.
TEST_F(FolderDestinationSenderTest, ANewExportTakesTheFirstFreeFolderName)
{
    QDir().mkpath(Exported(u"Mail"_s));
    QDir().mkpath(Exported(u"Mail1"_s));
    CBatch* batch = SmallBatch();
    CUnicodeString resultPath;
    ASSERT_TRUE(ExportToFolder(batch, resultPath));
    EXPECT_EQ(resultPath, Exported(u"Mail2"_s));
    EXPECT_TRUE(FileSystem::Exists(Exported(u"Mail2.xml"_s)));
    EXPECT_TRUE(FileSystem::Exists(Exported(u"Mail2/First.tif"_s)));
}

// Only Mail.xml is taken here; the folder name Mail is free. Folder and description share one
// name, so both have to be free: the export moves on to Mail1 and makes no Mail folder.
TEST_F(FolderDestinationSenderTest, ADescriptionFileOfTheBatchNameIsNotReplaced)
{
    WriteFile(Exported(u"Mail.xml"_s), "another export's description");
    CUnicodeString resultPath;
    ASSERT_TRUE(ExportToFolder(SmallBatch(), resultPath));
    EXPECT_EQ(resultPath, Exported(u"Mail1"_s));
    EXPECT_EQ(ReadFile(Exported(u"Mail.xml"_s)), "another export's description");
    EXPECT_TRUE(FileSystem::Exists(Exported(u"Mail1.xml"_s)));
    EXPECT_FALSE(FileSystem::Exists(Exported(u"Mail"_s)));
}

// The second Invoice cannot become Invoice1, since a later document has that name, and becomes
// Invoice2. INVOICE, compared without regard to case, then finds the plain name, 1 and 2 taken and
// becomes INVOICE3 in its own letters. A name a document already has thus wins over a numbered
// one, even when that document comes later.
TEST_F(FolderDestinationSenderTest, ItemsOfOneNameGetFilesOfTheirOwn)
{
    // A workspace file may hold documents of one name; names that differ in letter case only would meet in
    // one file on many file systems an export goes to.
    CBatch* batch = NewBatch(u"Mail"_s);
    CDocument* first = NewDocument(batch, u"Invoice"_s);
    NewImagePage(first);
    NewImagePage(first);
    NewImagePage(NewDocument(batch, u"Invoice"_s));
    NewImagePage(NewDocument(batch, u"Invoice1"_s));
    NewImagePage(NewDocument(batch, u"INVOICE"_s));
    const struct
    {
        int32_t savingType;
        QStringList files;
    } cases[] = {
        {DocumentSaving::AsMultipageFile,
         {u"Mail/Invoice.tif"_s, u"Mail/Invoice2.tif"_s, u"Mail/Invoice1.tif"_s, u"Mail/INVOICE3.tif"_s}},
        {DocumentSaving::AsFolder,
         {u"Mail/Invoice/Page 1.tif"_s, u"Mail/Invoice2/Page 3.tif"_s, u"Mail/Invoice1/Page 4.tif"_s,
          u"Mail/INVOICE3/Page 5.tif"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savingType);
        QDir(exportFolder).removeRecursively();
        QDir().mkpath(exportFolder);
        options.ToFolder.ImageSavingOptions.DocumentSavingType = c.savingType;
        CUnicodeString resultPath;
        ASSERT_TRUE(ExportToFolder(batch, resultPath)) << exportCallback.questions.join(u'\n').toStdString();

        const QString description = QString::fromUtf8(ReadFile(Exported(u"Mail.xml"_s)));
        int pages = 0;
        for (const QString& file : c.files) {
            // The brackets around the path make it match the whole text of an element and not a
            // part of a longer path.
            EXPECT_TRUE(description.contains(u'>' + file + u'<')) << file.toStdString();
            if (c.savingType == DocumentSaving::AsMultipageFile)
                pages += PageCount(Exported(file));
        }
        if (c.savingType == DocumentSaving::AsMultipageFile) {
            // Two pages in the first Invoice and one in each of the other three documents: 2 + 1 +
            // 1 + 1.
            EXPECT_EQ(pages, 5);
        } else {
            // The case names one page file per document. The fifth is the second page of the first
            // Invoice, so the whole listing is counted.
            EXPECT_EQ(ListTree(exportFolder).filter(u".tif"_s).size(), 5);
        }
    }
}

// A folder named Mail makes an export take the next name, but a plain file named Mail stops it.
// The question names the path in the way, and the file stays the only entry: no Mail1 and no
// description.
TEST_F(FolderDestinationSenderTest, AFileOfTheBatchNameFailsTheExport)
{
    WriteFile(Exported(u"Mail"_s), "not a folder");
    CBatch* batch = SmallBatch();
    CUnicodeString resultPath;
    EXPECT_FALSE(ExportToFolder(batch, resultPath));
    ASSERT_EQ(exportCallback.questions.size(), 1);
    EXPECT_TRUE(exportCallback.questions.first().contains(Exported(u"Mail"_s)));
    EXPECT_EQ(ListTree(exportFolder), QStringList{u"Mail"_s});
}

// An export folder that is not there: the failure names it and the cause, and nothing is made.
TEST_F(FolderDestinationSenderTest, AnExportFolderThatIsNotThereIsNamedWithTheCause)
{
    WriteFile(Exported(u"file"_s), "not a folder");
    // The cause comes from the system's own error texts, so the expected message holds in whatever
    // wording the C library uses. A missing path gives ENOENT and a plain file in the folder's
    // place ENOTDIR; a path of blanks counts as not set and has a message of its own.
    const struct
    {
        QString folder;
        QString expected;
    } cases[] = {
        {Exported(u"gone"_s),
         Messages::Format(u"ERR_PY_EXPORT_FOLDER_UNUSABLE"_s,
                          {Exported(u"gone"_s), QString::fromStdString(std::generic_category().message(ENOENT))})},
        {Exported(u"gone/deeper"_s),
         Messages::Format(
             u"ERR_PY_EXPORT_FOLDER_UNUSABLE"_s,
             {Exported(u"gone/deeper"_s), QString::fromStdString(std::generic_category().message(ENOENT))})},
        {Exported(u"file"_s),
         Messages::Format(u"ERR_PY_EXPORT_FOLDER_UNUSABLE"_s,
                          {Exported(u"file"_s), QString::fromStdString(std::generic_category().message(ENOTDIR))})},
        {u"  "_s, Messages::Text(u"ERR_PY_EXPORT_FOLDER_NOT_SET"_s)},
    };
    CBatch* batch = SmallBatch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        options.ToFolder.Path = c.folder;
        exportCallback.questions.clear();
        CUnicodeString resultPath;
        EXPECT_FALSE(ExportToFolder(batch, resultPath));
        EXPECT_EQ(exportCallback.questions, QStringList{c.expected});
    }
    // Neither gone nor gone/deeper was created on the way.
    EXPECT_EQ(ListTree(exportFolder), QStringList{u"file"_s});
}

// Calls Begin with a filled result path, which makes it a resume. Items below the batch's folder
// are removed, be it a file or a whole folder such as Old, and a missing one is no error. A path
// outside, one that climbs out with .. and the batch's folder itself stay on disk. In each case
// the item to remove comes back empty.
TEST_F(FolderDestinationSenderTest, AResumedExportRemovesOnlyWhatItsOwnAttemptLeftBehind)
{
    CBatch* batch = SmallBatch();
    const QString folder = Exported(u"Mail"_s);
    WriteFile(folder + u"/Second.tif"_s, "half");
    WriteFile(folder + u"/Old/Page 1.tif"_s, "half");
    WriteFile(Exported(u"Other.tif"_s), "not ours");
    const struct
    {
        QString itemToRemove;
        QString left;
        bool removed;
    } cases[] = {
        {folder + u"/Second.tif"_s, {}, true},    {folder + u"/Old"_s, {}, true},
        {folder + u"/missing.tif"_s, {}, true},   {Exported(u"Other.tif"_s), {}, false},
        {folder + u"/../Other.tif"_s, {}, false}, {folder, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemToRemove.toStdString());
        // Taken before Begin, because missing.tif was not there to start with and must count as
        // absent afterwards, whatever its removed flag says.
        const bool existed = FileSystem::Exists(c.itemToRemove);
        const CPtr<CFolderDestinationSender> sender = MakeObject<CFolderDestinationSender>(batch, &options.ToFolder, 1);
        CUnicodeString resultPath = folder;
        CUnicodeString itemToRemove = c.itemToRemove;
        sender->Begin(resultPath, itemToRemove);
        EXPECT_EQ(resultPath, folder);
        EXPECT_EQ(itemToRemove, c.left);
        EXPECT_EQ(FileSystem::Exists(c.itemToRemove), existed && !c.removed);
    }
    EXPECT_TRUE(FileSystem::Exists(Exported(u"Other.tif"_s)));
}

// The folder of the earlier attempt must still exist and lie inside the export folder. The second
// path exists, so only its place is wrong. The third begins with the export folder's path and
// leaves it through .., which a plain comparison of prefixes would let pass.
TEST_F(FolderDestinationSenderTest, AResumedExportNeedsItsFolderInsideTheExportFolder)
{
    CBatch* batch = SmallBatch();
    QDir().mkpath(Path(u"elsewhere/Mail"_s));
    const struct
    {
        QString resultPath;
        const char* error;
    } cases[] = {
        {Exported(u"Gone"_s), "ERR_PY_LOST_PREV_EXPORT_DESTINATION"},
        {Path(u"elsewhere/Mail"_s), "ERR_PY_EXPORT_PATH_OUTSIDE_FOLDER"},
        {exportFolder + u"/../elsewhere/Mail"_s, "ERR_PY_EXPORT_PATH_OUTSIDE_FOLDER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resultPath.toStdString());
        const CPtr<CFolderDestinationSender> sender = MakeObject<CFolderDestinationSender>(batch, &options.ToFolder, 1);
        CUnicodeString resultPath = c.resultPath;
        CUnicodeString itemToRemove;
        try {
            sender->Begin(resultPath, itemToRemove);
            // Reached only if Begin returned without throwing.
            ADD_FAILURE() << "not refused";
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), QString::fromLatin1(c.error));
        }
    }
}

// Batch and document names become parts of paths, so a dot name or one that climbs with .. has to
// fail the export, with that name in the message.
TEST_F(FolderDestinationSenderTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    const struct
    {
        QString batchName;
        QString documentName;
        int32_t savingType;
    } cases[] = {
        {u".."_s, u"Letter"_s, DocumentSaving::AsMultipageFile},
        {u"."_s, u"Letter"_s, DocumentSaving::AsFolder},
        {u"Mail"_s, u".."_s, DocumentSaving::AsFolder},
        {u"Mail"_s, u"../../outside"_s, DocumentSaving::AsMultipageFile},
        {u"Mail"_s, u"a/../../b"_s, DocumentSaving::AsFolder},
    };
    // Compared again after each case: a name that got out of the export folder could show up here
    // as a new entry.
    const QStringList topLevel = QDir(Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.batchName + u' ' + c.documentName).toStdString());
        exportCallback.questions.clear();
        options.ToFolder.ImageSavingOptions.DocumentSavingType = c.savingType;
        CBatch* batch = NewBatch(c.batchName);
        NewImagePage(NewDocumentWith(batch, c.documentName, ItemPriority::Normal, {}, nullptr));
        CUnicodeString resultPath;
        EXPECT_FALSE(ExportToFolder(batch, resultPath));
        ASSERT_EQ(exportCallback.questions.size(), 1);
        // Mail is the valid batch name, so in those cases the document's name is the one reported.
        const QString name = c.batchName == u"Mail"_s ? c.documentName : c.batchName;
        EXPECT_EQ(exportCallback.questions.first(), Messages::Format(u"ERR_PY_EXPORT_NAME_INVALID"_s, {name}));
        const QStringList tree = ListTree(exportFolder);
        // A folder the export made and could not complete is marked partial.
        EXPECT_TRUE(tree.isEmpty() || tree == (QStringList{u"Mail/"_s, u"Mail/.partial"_s}))
            << tree.join(u' ').toStdString();
        EXPECT_EQ(QDir(Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), topLevel);
        // A Mail folder left by one case would send the next to Mail1, and the tree check would
        // fail.
        QDir(exportFolder).removeRecursively();
        QDir().mkpath(exportFolder);
    }
}

// After the answer to ignore, the remaining items are still exported, but the export as a whole
// counts as failed. The failed item stays out of the set, so a later resume would not take it for
// done.
TEST_F(FolderDestinationSenderTest, AFailedWriteFailsTheItem)
{
    CBatch* batch = SmallBatch();
    const QString folder = Exported(u"Mail"_s);
    QDir().mkpath(folder);
    // The file of the second document leads to a device that is always full.
    ASSERT_TRUE(QFile::link(u"/dev/full"_s, folder + u"/Second.tif"_s));

    // A filled path makes this a resume in the prepared folder. Left empty, it would start a new
    // export in Mail1, which would not meet the link.
    CUnicodeString resultPath = folder;
    CHashTable<int32_t> set;
    CUnicodeString itemToRemove;
    exportCallback.answers = {AbortRetryIgnore::Ignore};
    EXPECT_FALSE(ExportToFolder(batch, resultPath, set, itemToRemove));
    EXPECT_EQ(exportCallback.questions.size(), 1);
    EXPECT_TRUE(set.Has(1));
    EXPECT_FALSE(set.Has(3));
    // The loose page comes after the failed document, so finding it shows that the export went on.
    EXPECT_TRUE(set.Has(5));
    // The link was the failed item's file: it is gone, /dev/full is not.
    EXPECT_FALSE(QFileInfo(folder + u"/Second.tif"_s).isSymLink());
    EXPECT_TRUE(FileSystem::Exists(u"/dev/full"_s));
}

// First is in the set, so its file must not be written again; its text, which is no TIFF, shows
// that it was not. Second is not in the set and its half-written page is named for removal, so
// that page is exported anew.
TEST_F(FolderDestinationSenderTest, AResumeContinuesInTheFolderOfTheEarlierAttempt)
{
    options.ToFolder.ImageSavingOptions.DocumentSavingType = DocumentSaving::AsFolder;
    CBatch* batch = SmallBatch();
    const QString folder = Exported(u"Mail"_s);
    WriteFile(folder + u"/First/Page 1.tif"_s, "kept as exported");
    WriteFile(folder + u"/Second/Page 2.tif"_s, "half");

    CUnicodeString resultPath = folder;
    CHashTable<int32_t> set;
    // The ids of the document First and of its page.
    set.Add(1);
    set.Add(2);
    CUnicodeString itemToRemove = folder + u"/Second/Page 2.tif"_s;
    ASSERT_TRUE(ExportToFolder(batch, resultPath, set, itemToRemove));
    EXPECT_EQ(resultPath, folder);
    EXPECT_TRUE(itemToRemove.isEmpty());
    EXPECT_EQ(ReadFile(folder + u"/First/Page 1.tif"_s), "kept as exported");
    // A count of 1 means that a readable TIFF has taken the place of the text.
    EXPECT_EQ(PageCount(folder + u"/Second/Page 2.tif"_s), 1);
    // The description is there and the .partial mark is not, so the resumed export came to its
    // end. The parentheses around the list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(ListTree(exportFolder),
              (QStringList{u"Mail.xml"_s, u"Mail/"_s, u"Mail/First/"_s, u"Mail/First/Page 1.tif"_s,
                           u"Mail/Page 3.tif"_s, u"Mail/Second/"_s, u"Mail/Second/Page 2.tif"_s}));
}

// A page whose file holds it as the exported file would (G4 into black-and-white PDF or TIFF) goes in as
// its file has it, without being decoded and encoded again; any change the options ask for decodes it.
TEST_F(FolderDestinationSenderTest, PagesStoredAsTheFileHoldsThemGoInWithoutEncodingAgain)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    CDocument* document = NewDocument(batch, u"Letter"_s);
    // After the end of the G4 data comes a mark that decoding drops: only data taken over keeps it.
    const QByteArray mark = "\0\0unchanged"_ba;
    QList<CPage*> pages;
    for (int i = 0; i < 2; ++i) {
        CPage* page = NewImagePage(document, Image::CT_BlackWhite);
        const QString path = GetWorkspaceItemFilePath(page->Id, PageFileImage);
        std::optional<Image::CEncodedPage> encoded = Image::ReadEncodedPage(path, 0);
        ASSERT_TRUE(encoded);
        // The mark goes into the page's own workspace file, behind the data of the last strip. The
        // picture stays as it was, while the file now carries bytes that can be searched for in
        // the export.
        encoded->Strips.last() += mark;
        Image::CTiffWriter(path).WriteG4Page(*encoded);
        pages << page;
    }
    const struct
    {
        int32_t format;
        int32_t color;
        bool unchanged;
    } cases[] = {
        {ImageFormat::Pdf, ImageColor::BlackWhite, true},
        {ImageFormat::Tif, ImageColor::BlackWhite, true},
        {ImageFormat::Pdf, ImageColor::Gray, false},
        {ImageFormat::Tif, ImageColor::Color, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " colour " << c.color);
        QDir(exportFolder).removeRecursively();
        QDir().mkpath(exportFolder);
        options.ToFolder.ImageSavingOptions.Format = c.format;
        options.ToFolder.ImageSavingOptions.Color = c.color;
        options.ToFolder.ImageSavingOptions.DocumentSavingType = DocumentSaving::AsMultipageFile;
        CUnicodeString resultPath;
        ASSERT_TRUE(ExportToFolder(batch, resultPath));
        const QString path = Exported(u"Mail/Letter."_s + GetImageFormatExtension(c.format));
        const QByteArray written = ReadFile(path);
        // Both pages carry the mark, so a file that took them over holds it twice, and one with
        // pages encoded again not at all. The search in raw bytes works because the strips are put
        // in as they stand.
        EXPECT_EQ(written.count(mark), c.unchanged ? 2 : 0);
        if (c.format == ImageFormat::Pdf) {
            // One filter name for each page taken over; gray pages are not stored in this
            // black-and-white coding.
            EXPECT_EQ(written.count("/CCITTFaxDecode"), c.unchanged ? 2 : 0);
            continue;
        }
        // Either way the pages show what their files show.
        const CPtr<Image::IImageDocument> exported = Image::CreateImageServices()->OpenImageFile(path, 0);
        ASSERT_EQ(exported->GetPageCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const CPtr<Image::IImage> page = exported->GetPage(i);
            const CPtr<Image::IImage> source = pages[i]->GetImage();
            // Black-and-white sources come out in colour when colour is asked for. The image info
            // compared next has to match even then.
            EXPECT_EQ(page->GetColorType(), c.unchanged ? Image::CT_BlackWhite : Image::CT_Color);
            EXPECT_EQ(page->GetImageInfo(), source->GetImageInfo());
        }
    }
}

// A document whose pages are stored in every way a TIFF G4 export meets: G4 data taken over as it stands, a
// black-and-white page in LZW encoded again, and a G4 page whose file ends inside its strip, which fails
// the document with the damage told instead of putting a page cut short into it.
TEST_F(FolderDestinationSenderTest, TiffExportTakesOverWholeG4PagesEncodesOthersAndRefusesCutOnes)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    CDocument* document = NewDocument(batch, u"Letter"_s);
    CPage* g4 = NewImagePage(document, Image::CT_BlackWhite);
    CPage* lzw = NewPage(document);
    const Image::CPixPtr text = ImageTest::MakePix(Image::CT_BlackWhite, 120, 90);
    const QString lzwPath = GetWorkspaceItemFilePath(lzw->Id, PageFileImage);
    // Written directly through Leptonica, so that the page is black-and-white but not in G4. The
    // call returns 0 on success.
    ASSERT_EQ(pixWriteTiff(QFile::encodeName(lzwPath).constData(), text.get(), IFF_TIFF_LZW, "w"), 0);
    CPage* cut = NewImagePage(document, Image::CT_BlackWhite);
    const QString cutPath = GetWorkspaceItemFilePath(cut->Id, PageFileImage);
    const QByteArray whole = ReadFile(cutPath);
    // The strip's byte count, a LONG in its entry, said one byte longer than the file holds.
    const auto* data = reinterpret_cast<const uint8_t*>(whole.constData());
    // Reads through a pointer into the bytes of whole, so these must stay unchanged while the
    // structure is in use. The damage goes into a copy, and whole later restores the file.
    const Image::CTiffStructure structure(data, size_t(whole.size()));
    const std::optional<Image::CTiffStructure::CEntry> counts =
        structure.Find(structure.Directories()[0], TIFFTAG_STRIPBYTECOUNTS);
    const std::optional<Image::CTiffStructure::CEntry> offsets =
        structure.Find(structure.Directories()[0], TIFFTAG_STRIPOFFSETS);
    // The patch below writes four bytes at the place of the count. That fits only a single value
    // of type LONG, which TIFF numbers 4; a SHORT has just two bytes, and the write would run past
    // it.
    ASSERT_TRUE(counts && offsets && counts->Count == 1 && counts->Type == 4);
    QByteArray damaged = whole;
    // In a file of 500 bytes with the strip at 8, for example, 492 bytes are left from there, and
    // the count becomes 500 + 1 - 8 = 493. The number is written little-endian, so the TIFF itself
    // has to be in that byte order.
    qToLittleEndian(uint32_t(whole.size() + 1 - *structure.Number(*offsets)), damaged.data() + counts->Offset);
    WriteFile(cutPath, damaged);

    options.ToFolder.ImageSavingOptions.Format = ImageFormat::Tif;
    options.ToFolder.ImageSavingOptions.Color = ImageColor::BlackWhite;
    options.ToFolder.ImageSavingOptions.DocumentSavingType = DocumentSaving::AsMultipageFile;
    const QString exported = Exported(u"Mail/Letter.tif"_s);
    {
        // Kept in its own block, so that the second export starts with an empty path and is not
        // taken for a resume.
        CUnicodeString resultPath;
        EXPECT_FALSE(ExportToFolder(batch, resultPath));
        EXPECT_EQ(exportCallback.questions.size(), 1);
        // The cut page is the third, after two good ones, yet no document with only those two is
        // left.
        EXPECT_FALSE(QFileInfo::exists(exported));
    }

    // With its file whole again the same batch exports, which puts the failure down to the damage
    // alone.
    WriteFile(cutPath, whole);
    // Clears what the failed export left, so that the second one can use the name Mail again.
    QDir(exportFolder).removeRecursively();
    QDir().mkpath(exportFolder);
    CUnicodeString resultPath;
    ASSERT_TRUE(ExportToFolder(batch, resultPath));
    const CPtr<Image::IImageDocument> written = Image::CreateImageServices()->OpenImageFile(exported, 0);
    ASSERT_EQ(written->GetPageCount(), 3);
    // In the order they were made, which is their order in the document and in the exported file.
    CPage* const pages[] = {g4, lzw, cut};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CPtr<Image::IImage> page = written->GetPage(i);
        EXPECT_EQ(page->GetColorType(), Image::CT_BlackWhite);
        // G4 and LZW lose nothing, so no pixel may differ from the source.
        EXPECT_EQ(ImageTest::MaxDifference(page->GetPix(), pages[i]->GetImage()->GetPix()), 0);
    }
    // G4 pages go in as their files hold them; the LZW page is encoded as G4.
    const QByteArray bytes = ReadFile(exported);
    EXPECT_TRUE(bytes.contains(*Image::ReadEncodedPage(GetWorkspaceItemFilePath(g4->Id, PageFileImage), 0)->Strips[0]));
    EXPECT_TRUE(bytes.contains(Image::ReadEncodedPage(cutPath, 0)->Strips[0]));
    // Index 1 counts from 0 and is the page that was stored as LZW.
    const std::optional<Image::CEncodedPage> encodedAgain = Image::ReadEncodedPage(exported, 1);
    ASSERT_TRUE(encodedAgain);
}
