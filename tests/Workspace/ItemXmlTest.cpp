/*
 * Checks how batches, documents and pages are written to XML and read back through Serialize,
 * which takes a flag for the direction and one for export. The fixture's Write turns an item into
 * text, and ReadBatch parses text into a new batch of the open workspace: it appends the batch,
 * reads it, then registers it. Tests compare exact text one way and fields the other, and some
 * feed written text straight back in. They also cover what an export leaves out, which input is
 * refused and how items without a usable name get one.
 */
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Qt::StringLiterals;

namespace
{
// Raw format adds no line breaks or indents between elements, so tests can compare whole elements
// as strings.
QString ToText(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

class ItemXmlTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
    }

    // The item's element as written.
    QString Write(CWorkspaceItem* item, bool forExport = false)
    {
        pugi::xml_document document;
        pugi::xml_node element = document.append_child("Item");
        // The second argument is false for writing and true for reading, as in ReadBatch.
        item->Serialize(element, false, forExport);
        return ToText(element);
    }

    // A batch read from the element's text into the workspace.
    CBatch* ReadBatch(const char* text, bool forExport = false)
    {
        pugi::xml_document document;
        // An EXPECT because GoogleTest's fatal ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(document.load_string(text)) << text;
        auto* batch = static_cast<CBatch*>(workspace->CreateChild(ItemType::Batch));
        workspace->AppendChild(batch);
        // If reading throws, RegisterBatch is not reached, and the batch appended above is not
        // taken out here.
        batch->Serialize(document.document_element(), true, forExport);
        workspace->RegisterBatch(batch);
        return batch;
    }

    // Returns the exception by value so that the caller can look at its message id and parameters.
    // Exceptions of other types pass through.
    CCheckException ReadBatchError(const char* text)
    {
        try {
            ReadBatch(text);
        } catch (const CCheckException& e) {
            return e;
        }
        // Reached only when reading succeeded. Recording the failure and returning an empty
        // exception lets the other rows of a table still run.
        ADD_FAILURE() << "no error for " << text;
        return CCheckException(QString());
    }
};
} // namespace

TEST_F(ItemXmlTest, NewItemsWriteOnlyWhatDiffersFromTheirDefaults)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    EXPECT_EQ(Write(batch), u"<Item><Name>Mail</Name></Item>"_s);

    CDocument* document = NewDocument(batch, u"Letter"_s);
    EXPECT_EQ(Write(document), u"<Item><Name>Letter</Name></Item>"_s);

    // The 5 is the Id and the 3 the modification number. The -1 values and the 0 are defaults, so
    // the element ends up with its Id alone.
    auto* page = new CPage(workspace->AllocatePageItemID(), -1, 0, 5, 3, CPageSourceInfo(), -1, -1);
    document->AppendChild(page);
    // Without a server page the modification number is not kept.
    EXPECT_EQ(Write(page), uR"(<Item Id="5"/>)"_s);

    // Type stands only on the elements inside Items, where reading has to know which kind of child
    // to create. An item written on its own has none.
    EXPECT_EQ(Write(batch), uR"(<Item><Name>Mail</Name><Items><Item Type="Document"><Name>Letter</Name>)"
                            uR"(<Items><Item Type="Page" Id="5"/></Items></Item></Items></Item>)"_s);

    // What was left out reads back as the defaults.
    CBatch* read = ReadBatch(Write(batch).toUtf8().constData());
    EXPECT_EQ(read->GetPriority(), ItemPriority::Normal);
    EXPECT_EQ(read->GetExportStage(), ExportStage::Before);
    EXPECT_EQ(read->QVTaskID, -1);
    EXPECT_EQ(read->QVBatchID, -1);
    EXPECT_FALSE(read->NeedRescanEntirely || read->IsSelected());
    CDocument* readDocument = read->GetFirstDocument();
    EXPECT_EQ(readDocument->GetPriority(), ItemPriority::Normal);
    EXPECT_EQ(readDocument->QVDocumentID, -1);
    CPage* readPage = read->GetFirstPage();
    EXPECT_EQ(readPage->Id, 5);
    // A missing id reads as -1, but a missing RawIndex as 0.
    EXPECT_EQ(readPage->RawId, -1);
    EXPECT_EQ(readPage->RawIndex, 0);
    EXPECT_EQ(readPage->QVPageID, -1);
    EXPECT_EQ(readPage->QVPageVersion, -1);
    EXPECT_EQ(readPage->SourceInfo->SourceFilePageIndex, -1);
}

TEST_F(ItemXmlTest, BatchFieldsReadBackAndExportLeavesOutLocalOnes)
{
    // The fields get values other than their defaults, so one that is missing from the export
    // below was left out because it is local, not because it equals its default.
    CBatch* batch = ReadBatch(R"(<Item Priority="highest" Selected="true" ExportStage="Process" QVTaskID="4"
        QVBatchID="5" QVProjectID="6" NeedRescanEntirely="true"><TypeUID>uid</TypeUID><Name>Mail</Name>
        <NameSchema>Mail &lt;R:1&gt;</NameSchema><ExportResult>r</ExportResult><ExportTime>t</ExportTime>
        <RegistrationParameters><RegParam Type="DropdownList"><Name>Kind</Name><Value>A</Value></RegParam></RegistrationParameters>
        <PartlyExportTasks><PartlyExportTask TaskID="9" LastExportType="ftp"><ResultPath>p</ResultPath><Time>t9</Time>
        <Reason>why</Reason></PartlyExportTask></PartlyExportTasks>
        <ExportTasks><ExportTask ID="12"/><ExportTask/></ExportTasks><Comment>c</Comment></Item>)");
    // The UID is kept although the workspace has no type with it.
    EXPECT_EQ(batch->GetTypeUID(true), u"uid"_s);
    EXPECT_FALSE(batch->DoesTypeExist());
    EXPECT_EQ(batch->GetName(), u"Mail"_s);
    EXPECT_EQ(batch->GetNameSchema(), u"Mail <R:1>"_s);
    EXPECT_EQ(batch->GetPriority(), ItemPriority::Highest);
    EXPECT_TRUE(batch->IsSelected());
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Process);
    // The second ExportTask has no ID and reads as -1 instead of being skipped.
    EXPECT_TRUE(batch->GetExportTasks().IsEqual({12, -1}));
    ASSERT_EQ(batch->PartlyExportTasks->GetSize(), 1);
    // Read from "ftp": case does not matter on reading, and writing gives the standard spelling,
    // as the checks for FTP and Highest below show.
    EXPECT_EQ(batch->PartlyExportTasks[0].LastExportType, ExportDestination::FTP);
    EXPECT_EQ(batch->PartlyExportTasks[0].Reason, u"why"_s);
    ASSERT_EQ(batch->RegistrationParameters->GetSize(), 1);
    EXPECT_EQ(batch->RegistrationParameters[0].Type, RegistrationParamType::DropdownList);
    EXPECT_EQ(batch->QVTaskID, 4);
    EXPECT_EQ(batch->QVProjectID, 6);
    EXPECT_TRUE(batch->NeedRescanEntirely);
    EXPECT_EQ(batch->Comment, u"c"_s);

    const QString exported = Write(batch, true);
    // A plain substring search finds these names both as elements and as attributes.
    for (const char* local : {"TypeUID", "NameSchema", "Selected", "ExportStage", "ExportResult", "ExportTime",
                              "RegistrationParameters", "PartlyExportTasks", "ExportTasks", "Comment"})
        EXPECT_FALSE(exported.contains(QLatin1String(local))) << local;
    for (const char* kept : {"<Name>Mail</Name>", "Priority=\"Highest\"", "QVTaskID=\"4\"", "QVBatchID=\"5\"",
                             "QVProjectID=\"6\"", "NeedRescanEntirely=\"true\""})
        EXPECT_TRUE(exported.contains(QLatin1String(kept))) << kept;

    // A partly-export record always has its result path, time and reason, but an item to remove only when set.
    const QString written = Write(batch);
    // The expected text runs on into ExportOptions, so an element written between the reason and
    // the options would break the match. That is how the absence of an item to remove is checked.
    EXPECT_TRUE(written.contains(u"<PartlyExportTask TaskID=\"9\" LastExportType=\"FTP\"><ResultPath>p</ResultPath>"
                                 u"<Time>t9</Time><Reason>why</Reason><ExportOptions>"_s))
        << written.toStdString();
}

TEST_F(ItemXmlTest, ReadingRefusesWhatIsNotAnItemOfOurs)
{
    // There are two sorts of refusal. A value that cannot be converted, be it a kind, a priority,
    // a number or an attachment id, is reported with its text. A tree that breaks the nesting
    // rules counts as a corrupted workspace: a child without a kind, a batch in a batch, a page in
    // a page or a document in a document.
    const struct
    {
        const char* text;
        const char* messageId;
        const char* parameter;
    } cases[] = {
        {R"(<Item><Name>B</Name><Items><Item Type="Folder"/></Items></Item>)", "ERR_XML_UNCONVERTABLE_VALUE", "Folder"},
        {R"(<Item><Name>B</Name><Items><Item/></Items></Item>)", "ERR_PY_WORKSPACE_CORRUPTED", ""},
        {R"(<Item><Name>B</Name><Items><Item Type="Batch"/></Items></Item>)", "ERR_PY_WORKSPACE_CORRUPTED", ""},
        {R"(<Item><Name>B</Name><Items><Item Type="Page" Id="1"><Items><Item Type="Page"/></Items></Item></Items></Item>)",
         "ERR_PY_WORKSPACE_CORRUPTED", ""},
        {R"(<Item><Name>B</Name><Items><Item Type="Document"><Items><Item Type="Document"/></Items></Item></Items></Item>)",
         "ERR_PY_WORKSPACE_CORRUPTED", ""},
        {R"(<Item Priority="Urgent"><Name>B</Name></Item>)", "ERR_XML_UNCONVERTABLE_VALUE", "Urgent"},
        {R"(<Item QVTaskID="x1"><Name>B</Name></Item>)", "ERR_XML_UNCONVERTABLE_VALUE", "x1"},
        {R"(<Item><Name>B</Name><AttachmentIDs><Item Key="a">four</Item></AttachmentIDs></Item>)",
         "ERR_XML_UNCONVERTABLE_VALUE", "four"},
    };
    for (const auto& c : cases) {
        const CCheckException e = ReadBatchError(c.text);
        EXPECT_EQ(e.MessageId(), QLatin1String(c.messageId)) << c.text;
        EXPECT_EQ(e.Params().value(0), QLatin1String(c.parameter)) << c.text;
    }
}

TEST_F(ItemXmlTest, KindNamesAndPrioritiesReadWithoutRegardToCase)
{
    CBatch* batch = ReadBatch(R"(<Item><Name>B</Name><Items><Item Type="DOCUMENT" Priority="low"><Name>D</Name>
        <Items><Item Type="page" Id="1"/></Items></Item><Item Type="Page" Id="2"/></Items></Item>)");
    CDocument* document = batch->GetFirstDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetPriority(), ItemPriority::Low);
    EXPECT_EQ(batch->GetPageCount(), 2);
    // A page may lie directly in the batch. It then has no document, and its key says so with a
    // DocumentId of -1.
    CPage* loose = batch->GetLastPage();
    EXPECT_EQ(loose->GetDocument(), nullptr);
    EXPECT_EQ(loose->GetItemKey().DocumentId, -1);
    // Read pages are registered with their batch.
    EXPECT_EQ(batch->FindPage(batch->GetFirstPage()->GetId()), batch->GetFirstPage());
    EXPECT_EQ(batch->FindDocument(document->GetId()), document);
    EXPECT_EQ(loose->GetName(), u"Page 2"_s);
}

TEST_F(ItemXmlTest, CustomPropertiesAndAttachmentsRoundTrip)
{
    CBatch* batch = NewBatch(u"B"_s);
    // The key is written as an attribute and the value as element text. Double blanks must survive
    // in both, and the line break in the value; trimming or folding white space would lose them.
    batch->CustomProperties.Change([&](auto& v) { v.SetAt(u"two  blanks"_s, u"line\nbreak and  two blanks"_s); });
    batch->CustomProperties.Change([&](auto& v) { v.SetAt(QString(), u"empty key"_s); });
    batch->AttachmentIDs.Change([&](auto& v) { v.SetAt(u"notes"_s, 17); });
    const QString text = Write(batch);

    CBatch* read = ReadBatch(text.toUtf8().constData());
    EXPECT_EQ(read->CustomProperties->Get(u"two  blanks"_s), u"line\nbreak and  two blanks"_s);
    EXPECT_EQ(read->CustomProperties->Get(QString()), u"empty key"_s);
    EXPECT_EQ(read->AttachmentIDs->Get(u"notes"_s), 17);

    // A later entry with a key replaces the earlier one.
    CBatch* repeated = ReadBatch(R"(<Item><Name>R</Name><CustomProperties><Item Key="k">1</Item><Item Key="k">2</Item>
        </CustomProperties></Item>)");
    EXPECT_EQ(repeated->CustomProperties->GetCount(), 1);
    EXPECT_EQ(repeated->CustomProperties->Get(u"k"_s), u"2"_s);
}

TEST_F(ItemXmlTest, LoadedAttachmentsGoBackToTheirFiles)
{
    CBatch* batch = NewBatch(u"B"_s);
    batch->AttachmentIDs.Change([&](auto& v) { v.SetAt(u"kept"_s, 1); });
    batch->AttachmentIDs.Change([&](auto& v) { v.SetAt(u"emptied"_s, 2); });
    // The old contents are longer than the new ones, so a write that did not truncate the file
    // would leave a tail and fail the comparison.
    WriteFile(GetAttachmentFilePath(1), "old contents that are longer");
    WriteFile(GetAttachmentFilePath(2), "old");
    batch->LoadedAttachments.Change([&](auto& v) { v.Add({u"kept"_s, "new", batch}); });
    batch->LoadedAttachments.Change([&](auto& v) { v.Add({u"emptied"_s, {}, batch}); });
    // Called for its side effect: writing the batch also stores its loaded attachments in the
    // files found through AttachmentIDs. New contents replace file 1, while empty contents remove
    // file 2.
    Write(batch);
    EXPECT_EQ(ReadFile(GetAttachmentFilePath(1)), "new");
    EXPECT_FALSE(QFile::exists(GetAttachmentFilePath(2)));

    // No id is known under this name, so there is no file to write to and serializing throws.
    batch->LoadedAttachments.Change([&](auto& v) { v.Add({u"unknown"_s, "x", batch}); });
    EXPECT_THROW(Write(batch), CInternalError);
}

TEST_F(ItemXmlTest, PageFieldsFollowTheirRules)
{
    CBatch* batch = ReadBatch(R"(<Item><Name>B</Name><Items>
        <Item Type="Page" Id="1" RawId="4" RawIndex="-1" QVPageID="12" ModificationNumber="3" QVPageVersion="2"
              Selected="true" ExportedByTasks="3;7;"><SourceFile>scan.tif</SourceFile><SourceFilePageIndex>-1</SourceFilePageIndex></Item>
        <Item Type="Page" Id="2" ModificationNumber="3"><SourceDetails>Scanner</SourceDetails></Item>
        </Items></Item>)");
    CPage* first = batch->GetFirstPage();
    EXPECT_EQ(first->RawId, 4);
    EXPECT_EQ(first->RawIndex, 0);
    EXPECT_EQ(first->ModificationNumber, 3);
    EXPECT_EQ(first->QVPageVersion, 2);
    EXPECT_TRUE(first->IsSelected());
    EXPECT_TRUE(first->IsExportedByTask(3) && first->IsExportedByTask(7));
    // With a source file named, the -1 in the text reads as 0. The page without source information
    // in the first test reads as -1.
    EXPECT_EQ(first->SourceInfo->SourceFilePageIndex, 0);
    // Without a server page the modification number is neither read nor written.
    CPage* second = batch->GetLastPage();
    EXPECT_EQ(second->ModificationNumber, 0);
    EXPECT_EQ(second->SourceInfo->SourceDetails, u"Scanner"_s);

    // Setting the server page now brings no ModificationNumber into the text: the 3 was dropped on
    // reading, not just held back on writing.
    second->QVPageID = 12;
    EXPECT_EQ(Write(second), uR"(<Item Id="2" QVPageID="12"><SourceDetails>Scanner</SourceDetails></Item>)"_s);
    first->SetExportedByTask(7, false);
    // The version, the selection and the task list are local and left out of an export. RawIndex
    // and the source page index, both 0 by now, do not appear either.
    EXPECT_EQ(
        Write(first, true),
        uR"(<Item Id="1" RawId="4" QVPageID="12" ModificationNumber="3"><SourceFile>scan.tif</SourceFile></Item>)"_s);
    EXPECT_TRUE(Write(first).contains(uR"(QVPageVersion="2" Selected="true" ExportedByTasks="3;")"_s));

    // With the export flag the local attributes are not read either.
    CBatch* exported =
        ReadBatch(R"(<Item><Name>E</Name><Items><Item Type="Page" Id="3" QVPageVersion="2" Selected="true"
        ExportedByTasks="5;"/></Items></Item>)",
                  true);
    // The defaults stay in place although the text holds other values.
    EXPECT_EQ(exported->GetFirstPage()->QVPageVersion, -1);
    EXPECT_FALSE(exported->GetFirstPage()->IsSelected());
    EXPECT_TRUE(exported->GetFirstPage()->GetExportedByTasks().IsEmpty());
}

TEST(PageSourceInfoTest, TextIsADescriptionOrAFilePath)
{
    // One text argument serves for both uses. A path is split after its last slash, which stays
    // with SourcePath, so joining SourcePath and SourceFile gives the full path again.
    const CPageSourceInfo scanner(u"Flatbed scanner"_s, -1);
    EXPECT_EQ(scanner.SourceDetails, u"Flatbed scanner"_s);
    EXPECT_TRUE(scanner.SourcePath.isEmpty() && scanner.SourceFile.isEmpty());
    const CPageSourceInfo file(u"/home/op/in/scan.tif"_s, 2);
    EXPECT_TRUE(file.SourceDetails.isEmpty());
    EXPECT_EQ(file.SourcePath, u"/home/op/in/"_s);
    EXPECT_EQ(file.SourceFile, u"scan.tif"_s);
    EXPECT_EQ(file.SourceFilePageIndex, 2);
}

TEST_F(ItemXmlTest, DocumentFieldsFollowTheirRules)
{
    CBatch* batch = ReadBatch(R"(<Item><Name>B</Name><Items>
        <Item Type="Document" QVDocumentID="3" RescanConfirmed="true" ExportedByTasks="3;7;"><Name>Server</Name>
          <Barcode>123</Barcode><TemplateName>Invoice</TemplateName>
          <RegistrationParameters><RegParam IsRequired="true"><Name>No</Name><Value>5</Value><Comment>c</Comment></RegParam></RegistrationParameters>
          <Items><Item Type="Page" Id="1"/></Items>
        </Item></Items></Item>)");
    CDocument* document = batch->GetFirstDocument();
    EXPECT_TRUE(document->IsRescanConfirmed());
    EXPECT_TRUE(document->IsExportedByTask(3) && document->IsExportedByTask(7));
    EXPECT_EQ(document->GetCaption(), u"Invoice"_s);
    document->TemplateName = QString();
    EXPECT_EQ(document->GetCaption(), Messages::Text(u"MSG_PY_UNKNOWN_DOCUMENT_TEMPLATE"_s));

    // The confirmation matters only for a batch of a rescan task.
    const QString written = Write(document);
    EXPECT_FALSE(written.contains(u"RescanConfirmed"_s));
    // Either order will do, as the test relies on no order among the tasks.
    EXPECT_TRUE(written.contains(uR"(ExportedByTasks="3;7;")"_s) || written.contains(uR"(ExportedByTasks="7;3;")"_s));
    batch->QVTaskID = 8;
    EXPECT_TRUE(Write(document).contains(uR"(RescanConfirmed="true")"_s));

    // QVTaskID is still 8, so RescanConfirmed is missing because of the export flag alone. Export
    // also drops the task list, and IsRequired and the comment of the registration parameter.
    // TemplateName was cleared above, so its absence proves nothing about export.
    const QString exported = Write(document, true);
    EXPECT_EQ(exported, uR"(<Item QVDocumentID="3"><Name>Server</Name><Barcode>123</Barcode>)"
                        uR"(<RegistrationParameters><RegParam><Name>No</Name><Value>5</Value></RegParam>)"
                        uR"(</RegistrationParameters><Items><Item Type="Page" Id="1"/></Items></Item>)"_s);
}

TEST_F(ItemXmlTest, DocumentsReadWithoutAValidNameAreNamedAfterTheirPlace)
{
    // Has to be set before the batch is read, since names are given along the way. N counts
    // documents only: the loose page after the first one does not push the next from 2 to 3. The
    // invalid a:b is replaced by a schema name, not cleaned to a_b.
    workspace->BatchTypes.Types[0]->Separation.DocumentNamingSchema = u"Part <N>"_s;
    CBatch* batch = ReadBatch(R"(<Item><Name>B</Name><Items>
        <Item Type="Document"><Name>First</Name><Items><Item Type="Page" Id="2"/></Items></Item>
        <Item Type="Page" Id="1"/>
        <Item Type="Document"><Items><Item Type="Page" Id="3"/></Items></Item>
        <Item Type="Document"><Name>a:b</Name><Items><Item Type="Page" Id="4"/></Items></Item>
        <Item Type="Document"><Name>..</Name><Items><Item Type="Page" Id="5"/></Items></Item></Items></Item>)");
    QStringList names;
    for (CDocument* d = batch->GetFirstDocument(); d; d = batch->GetNextDocument(d))
        names << d->GetName();
    EXPECT_EQ(names, (QStringList{u"First"_s, u"Part 2"_s, u"Part 3"_s, u"Part 4"_s}));
}

TEST_F(ItemXmlTest, BatchesReadWithoutAValidNameGetADefaultName)
{
    const QString standard = Messages::Text(u"MSG_PY_BATCH_NAME"_s);
    const struct
    {
        const char* text;
        QString expected;
    } cases[] = {
        {"<Item/>", standard + u" 1"_s},
        {"<Item><Name>in/out</Name></Item>", standard + u" 2"_s},
        {"<Item><Name>..</Name></Item>", standard + u" 3"_s},
        {"<Item><Name>fine</Name></Item>", u"fine"_s},
    };
    // The order of the rows matters: each batch stays in the workspace, so the next default name
    // gets the next number. An invalid name such as in/out is dropped rather than cleaned to
    // in_out, and a valid one is left alone.
    for (const auto& c : cases)
        EXPECT_EQ(ReadBatch(c.text)->GetName(), c.expected) << c.text;
}
