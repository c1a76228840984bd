/*
 * Exercises how a workspace goes to disk and comes back: what a save writes, what an open accepts,
 * and what happens when the disk is full or a file is damaged. Tests typically build items through
 * the fixture or write a file by hand, call Open, and then look at the items, the files, the log
 * and the recorded warnings. The fixture's workspace member holds the opened object, so resetting
 * it releases the workspace and makes references from the earlier Open dangle. The helpers at the
 * top compare two trees recursively and make files with chosen selection marks. Order matters in
 * several tests: the small file system, the warning sink and the hook must be in place before
 * Open.
 */
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SetupBase.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SmallFileSystem.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/ExportTasks/ExportTaskWriter.h"
#include "Workspace/Scripts/ScriptWorkspace.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
// Equal counts plus each key of a found in b with the same value prove the maps equal without a
// second pass from b's side. Positions are walked until a negative one, and b is searched by key,
// so the order of entries in the two maps does not matter. A failing ASSERT returns from this
// helper alone; the calling test goes on.
template <class K, class V>
void ExpectSameMap(const CMap<K, V>& a, const CMap<K, V>& b)
{
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (int32_t p = a.GetFirstPosition(); p >= 0; p = a.GetNextPosition(p)) {
        V value{};
        ASSERT_TRUE(b.Lookup(a.GetKeyAt(p), value));
        EXPECT_EQ(value, a.GetValueAt(p));
    }
}

// Uses the same argument as the map comparison: with equal counts, finding each of a's keys in b
// is enough.
void ExpectSameSet(const CHashTable<int32_t>& a, const CHashTable<int32_t>& b)
{
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (int32_t p = a.GetFirstPosition(); p >= 0; p = a.GetNextPosition(p))
        EXPECT_TRUE(b.Has(a.GetKeyAt(p)));
}

void ExpectSameParams(const CRegistrationParams& a, const CRegistrationParams& b)
{
    ASSERT_EQ(a.GetSize(), b.GetSize());
    // Parameters are compared by index, so a changed order counts as a difference. The comment
    // gets its own check, which keeps the result independent of whether IsEqual looks at it.
    for (int32_t i = 0; i < a.GetSize(); ++i) {
        EXPECT_TRUE(a[i].IsEqual(b[i]));
        EXPECT_EQ(a[i].Comment, b[i].Comment);
    }
}

// Every stored field of the two trees, item by item.
void ExpectSameTree(const CWorkspaceItem* a, const CWorkspaceItem* b)
{
    // Has to stop here on a difference: the static casts below take b to be of the type that a
    // reports.
    ASSERT_EQ(a->GetType(), b->GetType());
    EXPECT_EQ(a->IsSelected(), b->IsSelected());
    ExpectSameMap(a->CustomProperties.Get(), b->CustomProperties.Get());
    ExpectSameMap(a->AttachmentIDs.Get(), b->AttachmentIDs.Get());
    switch (a->GetType()) {
    case ItemType::Batch: {
        const auto* x = static_cast<const CBatch*>(a);
        const auto* y = static_cast<const CBatch*>(b);
        EXPECT_EQ(x->GetName(), y->GetName());
        EXPECT_EQ(x->GetTypeUID(true), y->GetTypeUID(true));
        EXPECT_EQ(x->GetNameSchema(), y->GetNameSchema());
        EXPECT_EQ(x->GetPriority(), y->GetPriority());
        EXPECT_EQ(x->GetExportStage(), y->GetExportStage());
        EXPECT_TRUE(x->GetExportTasks().IsEqual(y->GetExportTasks()));
        EXPECT_EQ(x->ExportResult, y->ExportResult);
        EXPECT_EQ(x->ExportTime, y->ExportTime);
        ExpectSameParams(x->RegistrationParameters, y->RegistrationParameters);
        // The sizes must agree before the loop, which indexes both arrays with the same i.
        ASSERT_EQ(x->PartlyExportTasks->GetSize(), y->PartlyExportTasks->GetSize());
        for (int32_t i = 0; i < x->PartlyExportTasks->GetSize(); ++i) {
            const CExportTask& s = x->PartlyExportTasks[i];
            const CExportTask& t = y->PartlyExportTasks[i];
            EXPECT_EQ(s.TaskID, t.TaskID);
            EXPECT_EQ(s.ResultPath, t.ResultPath);
            EXPECT_EQ(s.ItemToRemove, t.ItemToRemove);
            EXPECT_EQ(s.Time, t.Time);
            EXPECT_EQ(s.Reason, t.Reason);
            EXPECT_EQ(s.LastExportType, t.LastExportType);
            EXPECT_EQ(s.ExportOptions.ToFolder.Path, t.ExportOptions.ToFolder.Path);
        }
        EXPECT_EQ(x->QVTaskID, y->QVTaskID);
        EXPECT_EQ(x->QVBatchID, y->QVBatchID);
        EXPECT_EQ(x->QVProjectID, y->QVProjectID);
        EXPECT_EQ(x->NeedRescanEntirely, y->NeedRescanEntirely);
        EXPECT_EQ(x->Comment, y->Comment);
        break;
    }
    case ItemType::Document: {
        const auto* x = static_cast<const CDocument*>(a);
        const auto* y = static_cast<const CDocument*>(b);
        EXPECT_EQ(x->GetName(), y->GetName());
        EXPECT_EQ(x->GetNameSchema(), y->GetNameSchema());
        EXPECT_EQ(x->GetPriority(), y->GetPriority());
        EXPECT_EQ(x->GetBarcode(), y->GetBarcode());
        EXPECT_EQ(x->GetIndexInBatch(), y->GetIndexInBatch());
        EXPECT_EQ(x->IsRescanConfirmed(), y->IsRescanConfirmed());
        ExpectSameSet(x->GetExportedByTasks(), y->GetExportedByTasks());
        ExpectSameParams(x->RegistrationParameters, y->RegistrationParameters);
        EXPECT_EQ(x->QVDocumentID, y->QVDocumentID);
        EXPECT_EQ(x->Comment, y->Comment);
        EXPECT_EQ(x->TemplateName, y->TemplateName);
        break;
    }
    case ItemType::Page: {
        const auto* x = static_cast<const CPage*>(a);
        const auto* y = static_cast<const CPage*>(b);
        EXPECT_EQ(x->Id, y->Id);
        EXPECT_EQ(x->RawId, y->RawId);
        EXPECT_EQ(x->RawIndex, y->RawIndex);
        EXPECT_EQ(x->ModificationNumber, y->ModificationNumber);
        EXPECT_EQ(x->QVPageID, y->QVPageID);
        EXPECT_EQ(x->QVPageVersion, y->QVPageVersion);
        EXPECT_EQ(x->GetIndexInBatch(), y->GetIndexInBatch());
        EXPECT_TRUE(x->SourceInfo == y->SourceInfo);
        ExpectSameSet(x->GetExportedByTasks(), y->GetExportedByTasks());
        break;
    }
    // Items of other types have just the shared fields above compared, and then their children.
    default:
        break;
    }
    const CWorkspaceItem* childA = a->First();
    const CWorkspaceItem* childB = b->First();
    // The walk ends at the shorter of the two child lists, so a missing or extra child is not
    // noticed inside the loop.
    for (; childA && childB; childA = childA->Next(), childB = childB->Next())
        ExpectSameTree(childA, childB);
    // Both pointers are null only if the lists ended together. With two children against three,
    // childA is null while childB still points to the third, and the check fails.
    EXPECT_EQ(childA == nullptr, childB == nullptr) << "different numbers of children";
}

// Makes a parameter with its fields filled in. The comment is built from the name, so "Box" gets
// "comment of Box" and two parameters of different names cannot swap comments unnoticed.
CRegistrationParam Param(const CUnicodeString& name, const CUnicodeString& value)
{
    CRegistrationParam param;
    param.Name = name;
    param.Value = value;
    param.Comment = u"comment of "_s + name;
    param.IsRequired = true;
    return param;
}

// A workspace file of batch A, which holds document D with pages 1 and 2, batch B with page 3, and R, a rescan
// task's batch. The marks give the items, by these names, the value of their selection mark.
QByteArray SelectionMarkedFile(const QHash<QString, QByteArray>& marks)
{
    // Gives the attribute for one item, or nothing if the item has no entry. An entry with an
    // empty value still yields Selected="", which differs from a missing mark and is a case of its
    // own in the test of odd marks. Values go in without escaping, so they must not contain quotes
    // or markup.
    const auto mark = [&marks](const char* item) {
        const auto value = marks.find(QString::fromLatin1(item));
        return value != marks.end() ? " Selected=\"" + *value + '"' : QByteArray();
    };
    return "<Workspace><Items><Item Type=\"Batch\"" + mark("A") + "><Name>A</Name><Items><Item Type=\"Document\"" +
           mark("D") +
           "><Name>D</Name><Items>"
           "<Item Type=\"Page\" Id=\"1\"" +
           mark("1") + "/><Item Type=\"Page\" Id=\"2\"" + mark("2") +
           "/></Items></Item></Items></Item><Item Type=\"Batch\"" + mark("B") +
           "><Name>B</Name><Items><Item Type=\"Page\" Id=\"3\"" + mark("3") +
           "/></Items></Item><Item Type=\"Batch\" QVTaskID=\"4\"" + mark("R") +
           "><Name>R</Name></Item></Items></Workspace>";
}

// The items of the workspace in tree order, by the names SelectionMarkedFile gives them; only the selected ones
// when asked.
QStringList ItemNamesInTree(const CWorkspace& ws, bool selectedOnly)
{
    QStringList names;
    // The outer loop takes the top-level items, which must be batches for the cast; the inner one
    // starts at the batch itself and follows GetNextItem through its contents until null. For the
    // file of SelectionMarkedFile this gives A, D, 1, 2, B, 3, R. Pages are listed by Id, the
    // other items by name.
    for (CWorkspaceItem* child = ws.First(); child; child = child->Next()) {
        const CBatch* batch = CheckedCast<CBatch>(child);
        for (CWorkspaceItem* item = child; item; item = batch->GetNextItem(item)) {
            if (!selectedOnly || item->IsSelected())
                names << (item->GetType() == ItemType::Page ? QString::number(CheckedCast<CPage>(item)->Id)
                                                            : item->GetName());
        }
    }
    return names;
}
} // namespace

// Fills the items with distinctive values, saves, opens a second workspace on the same files and
// compares the trees. A new stored field needs a value here and a check in ExpectSameTree, or its
// loss in the file goes unnoticed.
TEST_F(WorkspaceTest, WorkspaceReadsBackFieldByField)
{
    CWorkspace& ws = Open();
    auto* type = new CBatchType;
    type->Name = u"Letters"_s;
    ws.BatchTypes.Add(type, false);
    ws.SetCurrentBatchTypeUID(type->UID);
    ws.BatchTypes.Types[0]->Description = u"unsorted"_s;
    ws.BatchTypes.Types[0]->Modified = true;
    // Takes one task number, so that the counter compared further down is no longer at its
    // starting value.
    ws.AllocateTaskID();
    ws.CustomProperties.Change([&](auto& v) { v.SetAt(u"station"_s, u"front desk"_s); });
    ws.AttachmentIDs.Change([&](auto& v) { v.SetAt(u"log"_s, ws.AllocateAttachmentID()); });

    // The angle brackets and the line break in these strings are there because XML gives them
    // special treatment; they must come back unchanged.
    auto* rich = new CBatch(ws.AllocateBatchItemID(), type->UID, u"Mail 7"_s, u"Mail <R:1>"_s, ItemPriority::High, 31,
                            true, u"urgent\nplease"_s);
    ws.AppendChild(rich);
    ws.RegisterBatch(rich);
    rich->QVBatchID = 32;
    rich->QVProjectID = 33;
    rich->ExportResult = u"/out/mail"_s;
    rich->ExportTime = u"yesterday"_s;
    rich->RegistrationParameters = {Param(u"Box"_s, u"7"_s)};
    CExportOptions options;
    options.ToFolder.Path = u"/export"_s;
    // Task 9 is recorded on the batch here and marked as done on the document and one page below,
    // so both sides of a partly finished export are in the file.
    rich->AddPartlyExportTask(9, u"/export/part"_s, {}, u"noon"_s, u"disk full"_s, ExportDestination::Folder, options);
    rich->SetExportStage(ExportStage::Process);
    rich->AddExportTask(12);
    // The spaces around the value must survive; a reader that trims text would fail the map
    // comparison.
    rich->CustomProperties.Change([&](auto& v) { v.SetAt(u"k"_s, u"  spaced  "_s); });

    CDocument* document = NewDocument(rich, u"Invoice"_s);
    document->RegistrationParameters = {Param(u"No"_s, u"5"_s)};
    document->QVDocumentID = 40;
    document->Comment = u"note"_s;
    document->TemplateName = u"Invoice template"_s;
    document->SetExportedByTask(9, true);
    document->AttachmentIDs.Change([&](auto& v) { v.SetAt(u"scan"_s, ws.AllocateAttachmentID()); });
    CPage* page = NewPage(document);
    // Allocated for two references because two pages take this identifier: this one and the loose
    // page below. The reopened workspace must report the same count of 2.
    page->RawId = ws.AllocateRawImageID(2);
    page->RawIndex = 1;
    page->QVPageID = 50;
    page->QVPageVersion = 2;
    page->ModificationNumber = 4;
    page->SourceInfo = CPageSourceInfo(u"/in/scan.tif"_s, 3);
    page->SetExportedByTask(9, true);
    // This page sits directly in the batch, without a document, so the file holds both ways of
    // nesting a page. Its source index of -1 covers a negative number.
    CPage* loose = NewPage(rich);
    loose->RawId = page->RawId.Get();
    loose->SourceInfo = CPageSourceInfo(u"Scanner"_s, -1);

    CBatch* plain = NewBatch(u"Plain"_s, rich);
    NewPage(plain);
    // These calls leave both batches selected, as the count of 2 in the copy confirms, while plain
    // is the active one although rich was passed last. The assertion pins that down, since the
    // check on the copy's active batch relies on it.
    ws.SelectItem(rich, false, false);
    ws.SelectItem(plain, true, false);
    ws.SelectItem(rich, true, false);
    ASSERT_EQ(ws.GetActiveBatch(), plain);
    // Batch types are kept in a file of their own and saved by their own call. The copy needs both
    // files: the items refer to their types by UID.
    ws.BatchTypes.Save({}, nullptr, {}, false);
    ws.Save();

    // A second workspace reads what the first wrote.
    CFakeWorkspaceCallback otherCallback;
    CWorkspace copy(&otherCallback);
    copy.Open();
    ExpectSameTree(&ws, &copy);
    EXPECT_EQ(copy.GetCurrentTaskID(), ws.GetCurrentTaskID());
    EXPECT_EQ(copy.GetCurrentBatchTypeUID(), plain->GetTypeUID(false)) << "the active batch's type";
    EXPECT_EQ(copy.BatchTypes.Types[0]->Description, u"unsorted"_s);
    EXPECT_EQ(copy.GetSelectionCount(), 2);
    ASSERT_TRUE(copy.GetActiveBatch());
    EXPECT_EQ(copy.GetActiveBatch()->GetName(), u"Plain"_s);
    // Both pages that share the raw image must be counted after reading, otherwise deleting one of
    // them could release an image the other still uses.
    EXPECT_EQ(copy.GetRawImageIDs().GetReferences(page->RawId), 2);
    EXPECT_TRUE(copy.GetAttachmentIDs().IsUsed(ws.AttachmentIDs->Get(u"log"_s)));
    // Item identifiers are given afresh, in file order.
    EXPECT_EQ(copy.First()->GetId(), 0);
}

// Puts a text of its own in place of the saved file, which makes it visible whether a save wrote
// anything: the text either stays or is replaced.
TEST_F(WorkspaceTest, SavingWritesOnlyWhatChanged)
{
    CWorkspace& ws = Open();
    CBatch* batch = NewBatch(u"B"_s);
    ws.Save();
    ASSERT_TRUE(QFile::exists(WorkspaceFile()));

    // Nothing changed since the last save, so this one must leave the file alone, even though its
    // content is no longer what was written.
    WriteFile(WorkspaceFile(), "untouched");
    ws.Save();
    EXPECT_EQ(ReadFile(WorkspaceFile()), "untouched");

    // A missing file is written again although no item is modified.
    QFile::remove(WorkspaceFile());
    ws.Save();
    EXPECT_TRUE(ReadFile(WorkspaceFile()).contains("<Name>B</Name>"));

    // Setting one field of the batch is enough to make the next save write the whole file, and
    // that save clears the batch's Modified mark.
    WriteFile(WorkspaceFile(), "untouched");
    batch->Comment = u"note"_s;
    ws.Save();
    EXPECT_TRUE(ReadFile(WorkspaceFile()).contains("<Name>B</Name>"));
    EXPECT_FALSE(batch->Modified);
}

// A save on a nearly full disk fails with the reason and changes nothing: the file on disk is the one
// before, the changes stay marked, and once there is room the next save writes them.
TEST_F(WorkspaceTest, AFullDiskNeverEmptiesTheWorkspaceFile)
{
    const struct
    {
        const char* label;
        int newBatches;
        // Room left when the failing save starts. In the large case each name has 34 characters
        // before its number, so 400 names alone come to more than 13,600 characters and cannot fit
        // into 8192 bytes.
        int64_t freeBytes;
    } cases[] = {
        {"small change, disk full", 1, 0},
        {"large change, some room", 400, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A file system of 4 MiB at the application data path, made anew for each case so that no
        // batches carry over. It must exist before Open, and the workspace is released at the end
        // of the round, before the file system goes.
        CSmallFileSystem fs(4 << 20, GetApplicationDataPath());
        SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs);
        CWorkspace& ws = Open();
        NewBatch(u"Kept"_s);
        ws.Save();
        const QByteArray before = ReadFile(WorkspaceFile());
        ASSERT_TRUE(before.contains("<Name>Kept</Name>"));

        QList<CBatch*> added;
        for (int i = 0; i < c.newBatches; ++i)
            added << NewBatch(u"New batch with a long name number "_s + QString::number(i));
        // Filled only now, because the first save needs room to leave a good file behind.
        fs.FillLeaving(c.freeBytes);
        // Caught by hand rather than with EXPECT_THROW, since the error code, the path and the
        // message are checked too. The path must be that of the workspace file itself.
        try {
            ws.Save();
            ADD_FAILURE() << "saving on a full disk succeeded";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.ErrorCode(), ENOSPC);
            EXPECT_EQ(e.Path(), WorkspaceFile());
            EXPECT_TRUE(e.GetMessage().contains(u"No space left on device"_s)) << e.GetMessage().toStdString();
        }
        EXPECT_EQ(ReadFile(WorkspaceFile()), before);
        // The failed save must not clear the mark; otherwise the save after Free would find
        // nothing to do and the new batches would be lost.
        EXPECT_TRUE(added.front()->Modified);

        fs.Free();
        ws.Save();
        EXPECT_FALSE(added.front()->Modified);
        // Released so that Open reads the file again; ws and the pointers in added must not be
        // used after this.
        workspace.reset();
        CWorkspace& reopened = Open();
        // The batch "Kept" and the new ones: 2 in the first case, 401 in the second.
        EXPECT_EQ(reopened.GetBatchCount(), 1 + c.newBatches);
        workspace.reset();
    }
}

// The closing save on a full disk raises to the caller and leaves the workspace open: the file holds the
// last save, and once there is room a second try closes it. A workspace released without its closing save
// says so in the log.
TEST_F(WorkspaceTest, AClosingSaveThatFailsIsReportedAndCanBeTriedAgain)
{
    CSmallFileSystem fs(4 << 20, GetApplicationDataPath());
    SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs);
    CWorkspace& ws = Open();
    NewBatch(u"Saved"_s);
    ws.Save();
    NewBatch(u"Not saved"_s);
    fs.FillLeaving(0);
    // Close saves first, so it meets the full disk and throws. The same object is closed again
    // further down, which works only if the failure left it open.
    try {
        ws.Close();
        ADD_FAILURE() << "closing on a full disk succeeded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.ErrorCode(), ENOSPC);
    }
    // The marker is the task file with number 0. It may appear only after the closing save went
    // through, so its absence here and its presence after the second try are both checked.
    EXPECT_FALSE(QFile::exists(GetTaskFilePath(0, true))) << "the closing marker says the close succeeded";
    EXPECT_FALSE(SavedWorkspace().contains(u"Not saved"_s));

    fs.Free();
    ws.Close();
    EXPECT_TRUE(SavedWorkspace().contains(u"Not saved"_s));
    EXPECT_TRUE(QFile::exists(GetTaskFilePath(0, true)));
    workspace.reset();
    // Checked after the release, when the message would have been written, and before the second
    // half, which expects that same message in the same log.
    EXPECT_FALSE(LogText().contains(u"released without its closing save"_s)) << LogText().toStdString();

    // Released open: nothing more is written, and the log says so.
    CWorkspace& reopened = Open();
    // This batch does reach the file through the Save that follows; "Lost" is the one added after
    // the last save.
    NewBatch(u"Never saved"_s);
    reopened.Save();
    NewBatch(u"Lost"_s);
    // Taken after "Lost" was added and before the release, so the comparison shows that releasing
    // an open workspace writes nothing.
    const QString saved = SavedWorkspace();
    workspace.reset();
    EXPECT_EQ(SavedWorkspace(), saved);
    EXPECT_TRUE(LogText().contains(u"released without its closing save"_s)) << LogText().toStdString();
}

// Fixes the bytes at both ends of the file for a workspace with one plain batch: element order, no
// white space between elements, and a batch written with just its type and name. Nothing is
// selected and no password is set, so neither an active batch index nor a Tag element may appear.
TEST_F(WorkspaceTest, TheWorkspaceFileHasItsFixedShape)
{
    CWorkspace& ws = Open();
    NewBatch(u"B"_s);
    ws.Save();
    const QByteArray text = ReadFile(WorkspaceFile());
    EXPECT_TRUE(text.startsWith(R"(<Workspace CurrentTaskID="1"><DefaultBatchType)")) << text.constData();
    EXPECT_TRUE(text.endsWith(R"(<Items><Item Type="Batch"><Name>B</Name></Item></Items></Workspace>)"))
        << text.constData();
    EXPECT_FALSE(text.contains("ActiveBatchIndex"));
    EXPECT_FALSE(text.contains("<Tag>"));
}

TEST_F(WorkspaceTest, ReadingTakesTheFileAsItFinds)
{
    // Another root name; a current type that is gone; an active batch index outside the selection.
    WriteFile(WorkspaceFile(), R"(<Root CurrentTaskID="7"><CurrentBatchTypeUID>gone</CurrentBatchTypeUID>
        <ActiveBatchIndex>5</ActiveBatchIndex><Items>
        <Item Type="Batch" Selected="true"><Name>One</Name></Item>
        <Item Type="Batch" Selected="true"><Name>Two</Name></Item></Items></Root>)");
    // The unknown type UID is read as no current type. Index 5 points past the two selected
    // batches, so the first of them, "One", becomes active instead of the open failing.
    CWorkspace& ws = Open();
    EXPECT_EQ(ws.GetCurrentTaskID(), 7);
    EXPECT_EQ(ws.GetCurrentBatchTypeUID(), QString());
    ASSERT_TRUE(ws.GetActiveBatch());
    EXPECT_EQ(ws.GetActiveBatch()->GetName(), u"One"_s);
    EXPECT_EQ(ws.GetSelectionType(), ItemType::Batch);
    // The first run's defaults are not applied to a workspace that was read.
    EXPECT_NE(ws.BatchTypes.Types[0]->ExportType, ExportDestination::QV);
}

// Opens without a workspace file first, and then with a file that names a current type but holds
// no items, to see which defaults and which first batch each start brings.
TEST_F(WorkspaceTest, FirstRunDefaults)
{
    CWorkspace& ws = Open();
    EXPECT_EQ(ws.BatchTypes.Types[0]->ExportType, ExportDestination::QV);
    // The unsorted type starts its batches with the scan: none is made now.
    EXPECT_FALSE(ws.HasChildren());
    workspace.reset();
    QFile::remove(WorkspaceFile());

    // A type whose batches never start by themselves gets its first batch at once, selected and without
    // undo history.
    CUnicodeString uid;
    {
        // Used just to put the new type into the batch types file; closing it saves the type. It
        // is gone before the fixture opens its own workspace, hence the block and the copy of the
        // UID made outside it.
        CWorkspace writer(nullptr);
        writer.Open();
        auto* type = new CBatchType;
        type->Name = u"Manual"_s;
        type->Separation.BatchSeparationType = BatchSeparation::Never;
        writer.BatchTypes.Add(type, false);
        uid = type->UID;
        writer.Close();
    }
    // Replaces the workspace file left by the writer with one that has a current type and no
    // items, which is the state in which the first batch is made.
    WriteFile(WorkspaceFile(),
              QStringLiteral("<Workspace><CurrentBatchTypeUID>%1</CurrentBatchTypeUID></Workspace>").arg(uid).toUtf8());
    CWorkspace& second = Open();
    ASSERT_EQ(second.GetBatchCount(), 1);
    auto* batch = static_cast<CBatch*>(second.First());
    EXPECT_EQ(batch->GetTypeUID(false), uid);
    EXPECT_EQ(second.GetCurrentBatchTypeUID(), uid);
    EXPECT_EQ(batch->GetName(), Messages::Text(u"MSG_PY_BATCH_NAME"_s) + u" 1"_s);
    EXPECT_TRUE(batch->IsSelected());
    EXPECT_EQ(second.GetActiveBatch(), batch);
    EXPECT_FALSE(second.UndoStack.CanUndo());
}

// Each text fails at a different point: cut off inside a tag, an unknown item type after a page
// was already read, a task number that is not a number, and a second root element after a complete
// first one. In each round the workspace must open empty, and the files of pages, raw images and
// attachments must stay.
TEST_F(WorkspaceTest, UnreadableWorkspaceFileIsKeptAsideAndCostsNoPage)
{
    const QByteArray broken[] = {
        "<Workspace><Items><Item Type=",
        R"(<Workspace><Items><Item Type="Batch"><Name>B</Name><Items><Item Type="Page" Id="3"/><Item Type="Folder"/></Items></Item></Items></Workspace>)",
        R"(<Workspace CurrentTaskID="x"/>)",
        // Not well formed: a second root element.
        R"(<Workspace><Items><Item Type="Batch"><Name>B</Name></Item></Items></Workspace><Workspace/>)",
    };
    // Files that the opened, empty workspace does not refer to. On an ordinary start such files
    // are purged, as the test of the kept file shows at its end.
    const QString pageFile = GetWorkspaceItemFilePath(3, PageFileProcessed);
    const QString rawFile = GetWorkspaceItemFilePath(0, PageFileRaw);
    const QString attachmentFile = GetAttachmentFilePath(1);
    const QString aside = WorkspaceFile() + u".damaged"_s;
    for (int i = 0; i < int(std::size(broken)); ++i) {
        SCOPED_TRACE(i);
        WriteFile(WorkspaceFile(), broken[i]);
        WriteFile(pageFile);
        WriteFile(rawFile);
        WriteFile(attachmentFile);
        // Made anew in each round and before Open, so the count of one warning covers just this
        // start.
        RecordingWarningSink warnings;
        CWorkspace& ws = Open();

        EXPECT_FALSE(ws.HasChildren());
        // The files kept in earlier rounds are not removed, so the names go on: ".damaged" for the
        // first, then ".damaged.1", ".damaged.2" and ".damaged.3". An earlier kept file must not
        // be overwritten.
        const QString kept = i == 0 ? aside : aside + u'.' + QString::number(i);
        EXPECT_EQ(ReadFile(kept), broken[i]);
        ASSERT_EQ(warnings.warnings.size(), 1);
        EXPECT_TRUE(warnings.warnings[0].contains(kept));
        for (const QString& file : {pageFile, rawFile, attachmentFile})
            EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        // New pages never take the identifiers of the files that were kept.
        EXPECT_NE(ws.AllocatePageID(), 3);
        // The lowest free number is given. Raw image 0 is on disk, so the next is 1; for
        // attachments 1 is on disk, so 0 is free.
        EXPECT_EQ(ws.AllocateRawImageID(1), 1);
        EXPECT_EQ(ws.AllocateAttachmentID(), 0);

        ws.Save();
        workspace.reset();
    }
}

// Selection marks that cannot stand together (a hand-edited or damaged file) cost nothing: the first mark in
// the tree decides, the marks the selection rules forbid are dropped and logged, and every item, page file
// and the file's content stays. A failure once the file is read is taken as a damaged file: the file is
// kept aside, not emptied by the next save, and no page file goes.
TEST_F(WorkspaceTest, SelectionMarksThatCannotStandTogetherCostNothing)
{
    // The marks are named by the items of SelectionMarkedFile: "A", "D", "1", "2", "3", "R".
    const auto file = [](const QStringList& marks) {
        QHash<QString, QByteArray> values;
        for (const QString& mark : marks)
            values.insert(mark, "true");
        return SelectionMarkedFile(values);
    };
    const struct
    {
        const char* name;
        QStringList marks;
        // What stays selected, and the active batch; nothing when the start fails after the read.
        QStringList selected;
        const char* active;
        // Set for the one case that makes the start fail through the hook, with a file that is
        // itself readable.
        bool failAfterRead = false;
    } cases[] = {
        {"a batch and a page of another batch", {u"A"_s, u"3"_s}, {u"A"_s}, "A"},
        {"a page and a later batch", {u"1"_s, u"B"_s}, {u"1"_s}, "A"},
        {"pages of two batches", {u"2"_s, u"3"_s}, {u"2"_s}, "A"},
        {"every item", {u"A"_s, u"D"_s, u"1"_s, u"2"_s, u"B"_s, u"3"_s, u"R"_s}, {u"A"_s, u"B"_s, u"R"_s}, "A"},
        {"a document and a page of another batch", {u"D"_s, u"3"_s}, {u"D"_s}, "A"},
        {"pages of one batch", {u"1"_s, u"2"_s}, {u"1"_s, u"2"_s}, "A"},
        {"a failure after the read", {u"1"_s}, {}, "", true},
    };
    const QString aside = WorkspaceFile() + u".damaged"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray written = file(c.marks);
        WriteFile(WorkspaceFile(), written);
        // Each page file holds its own number, so the check at the end of the round notices a file
        // that was emptied or swapped as well as one that is gone.
        for (int32_t id = 1; id <= 3; ++id)
            WriteFile(GetWorkspaceItemFilePath(id, PageFileImage), QByteArray::number(id));
        // The hook is static and so applies to workspaces opened afterwards, not to one object. It
        // must be set before Open.
        CWorkspace::SetAfterFileRead([&c] {
            if (c.failAfterRead)
                GenerateCheck(u"ERR_PY_WORKSPACE_CORRUPTED"_s);
        });
        // Clears the hook at the end of the round, also when a failed ASSERT leaves the test
        // early; otherwise the hook would go on to later tests with a reference to a case that no
        // longer exists.
        const auto noFailure = qScopeGuard([] { CWorkspace::SetAfterFileRead({}); });
        RecordingWarningSink warnings;
        CWorkspace& ws = Open();

        if (c.failAfterRead) {
            EXPECT_EQ(ReadFile(aside), written);
            ASSERT_EQ(warnings.warnings.size(), 1);
            EXPECT_TRUE(warnings.warnings[0].contains(aside));
        } else {
            // Dropped marks go to the log alone; the operator gets no warning.
            EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
            EXPECT_EQ(ItemNamesInTree(ws, true), c.selected);
            // The marks on the items and the workspace's own selection list are separate views of
            // the same thing and must agree after marks were dropped.
            CWorkspaceItemArray selection;
            ws.GetSelection(selection);
            EXPECT_EQ(selection.GetSize(), c.selected.size());
            ASSERT_TRUE(ws.GetActiveBatch());
            EXPECT_EQ(ws.GetActiveBatch()->GetName(), QString::fromLatin1(c.active));
            // With every item marked, A comes first and is a batch, so B and R stay and D, 1, 2
            // and 3 go: 7 marks less 3 kept makes 4 dropped. When nothing was dropped, the log
            // line must be missing.
            const qsizetype dropped = c.marks.size() - c.selected.size();
            EXPECT_EQ(LogText().contains(
                          Messages::Format(u"MSG_PY_LOG_SELECTION_MARKS_DROPPED"_s, {QString::number(dropped)})),
                      dropped > 0);
            // Closing writes the file again, so this shows that the items whose marks were dropped
            // are still there after a save.
            ws.Close();
            const QString saved = SavedWorkspaceText();
            for (const char* page : {R"(Id="1")", R"(Id="2")", R"(Id="3")"})
                EXPECT_TRUE(saved.contains(QString::fromLatin1(page))) << saved.toStdString();
        }
        for (int32_t id = 1; id <= 3; ++id)
            EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(id, PageFileImage)), QByteArray::number(id));
        // The workspace is released before its files are cleared. Without removing the kept file a
        // later failing round would get a numbered name, and an old log line could satisfy or
        // spoil the next round's check.
        workspace.reset();
        QFile::remove(aside);
        QFile::remove(GetLogFolderFilePath(u"log.txt"_s));
    }
}

// A selection mark of a value that this system never writes (a hand-edited file) costs nothing either: the item
// is read as not selected, one log line counts such marks, and every batch, document and page opens with the
// rest of the file; the next save writes the item without the mark. True and false values read as before, also
// beside marks that cannot stand together.
TEST_F(WorkspaceTest, OddSelectionMarksAreReadAsNotSelected)
{
    const struct
    {
        const char* name;
        QHash<QString, QByteArray> marks;
        QStringList selected;
        // Marks with a value that is neither true nor false. Letter case does not matter, as
        // "TRUE" counts as true, but white space does: " true" is odd.
        int odd;
        // Marks with a good value that the selection rules forbid, counted apart from the odd
        // ones. With A "yes" and pages 2 and 3 "true", A is odd, page 2 is kept as the first good
        // mark, and page 3 of the other batch is dropped.
        int dropped = 0;
    } cases[] = {
        {"a batch marked yes", {{u"A"_s, "yes"}}, {}, 1},
        {"a document marked with an empty value", {{u"D"_s, ""}}, {}, 1},
        {"a page marked 2 beside a selected page", {{u"1"_s, "2"}, {u"2"_s, "true"}}, {u"2"_s}, 1},
        {"every item marked oddly",
         {{u"A"_s, "yes"},
          {u"D"_s, "2"},
          {u"1"_s, ""},
          {u"2"_s, "on"},
          {u"B"_s, " true"},
          {u"3"_s, "-1"},
          {u"R"_s, "Y"}},
         {},
         7},
        {"an odd mark beside marks that cannot stand together",
         {{u"A"_s, "yes"}, {u"2"_s, "true"}, {u"3"_s, "true"}},
         {u"2"_s},
         1,
         1},
        {"true and false values as before", {{u"A"_s, "TRUE"}, {u"B"_s, "1"}, {u"R"_s, "false"}}, {u"A"_s, u"B"_s}, 0},
    };
    const QStringList everyItem{u"A"_s, u"D"_s, u"1"_s, u"2"_s, u"B"_s, u"3"_s, u"R"_s};
    const QString aside = WorkspaceFile() + u".damaged"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(WorkspaceFile(), SelectionMarkedFile(c.marks));
        for (int32_t id = 1; id <= 3; ++id)
            WriteFile(GetWorkspaceItemFilePath(id, PageFileImage), QByteArray::number(id));
        RecordingWarningSink warnings;
        CWorkspace& ws = Open();

        EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_FALSE(QFile::exists(aside));
        // The whole tree must be read, including the items that carry odd marks and their
        // contents.
        EXPECT_EQ(ItemNamesInTree(ws, false), everyItem);
        EXPECT_EQ(ItemNamesInTree(ws, true), c.selected);
        CWorkspaceItemArray selection;
        ws.GetSelection(selection);
        EXPECT_EQ(selection.GetSize(), c.selected.size());
        const QString log = LogText();
        // Counts occurrences instead of just looking for the text: seven odd marks must give one
        // line with the number 7, not seven lines.
        EXPECT_EQ(log.count(Messages::Format(u"MSG_PY_LOG_SELECTION_MARKS_ODD"_s, {QString::number(c.odd)})),
                  c.odd > 0 ? 1 : 0)
            << log.toStdString();
        EXPECT_EQ(log.contains(Messages::Format(u"MSG_PY_LOG_SELECTION_MARKS_DROPPED"_s, {QString::number(c.dropped)})),
                  c.dropped > 0);

        ws.Close();
        const QString saved = SavedWorkspaceText();
        // An item that is not selected is written without the attribute, so R, read with "false",
        // loses its mark as well and the number of attributes equals the number of selected items.
        EXPECT_EQ(saved.count(u" Selected=\""_s), c.selected.size()) << saved.toStdString();
        for (const char* page : {R"(Id="1")", R"(Id="2")", R"(Id="3")"})
            EXPECT_TRUE(saved.contains(QString::fromLatin1(page))) << saved.toStdString();
        for (int32_t id = 1; id <= 3; ++id)
            EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(id, PageFileImage)), QByteArray::number(id));
        workspace.reset();
        QFile::remove(GetLogFolderFilePath(u"log.txt"_s));
    }
}

TEST_F(WorkspaceTest, NothingIsPurgedWhileAnUnreadableFileIsKeptAside)
{
    const QString pageFile = GetWorkspaceItemFilePath(3, PageFileProcessed);
    WriteFile(WorkspaceFile(), "<Workspace><Items><Item Type=");
    WriteFile(pageFile);
    {
        RecordingWarningSink warnings;
        // Opening moves the broken file aside, and the save then leaves a readable file without
        // items in its place. From here on the kept file is the sole sign that pages may be
        // missing from the workspace.
        Open().Save();
        workspace.reset();
    }
    // The next starts read a good file that names no page: the page may still be the operator's.
    Open();
    workspace.reset();
    EXPECT_TRUE(QFile::exists(pageFile));

    // Once the operator has dealt with the kept file, unused files are purged again.
    ASSERT_TRUE(QFile::remove(WorkspaceFile() + u".damaged"_s));
    Open();
    workspace.reset();
    EXPECT_FALSE(QFile::exists(pageFile));
}

// Here the workspace file does not exist at all and just the batch types file is broken. The purge
// must stop all the same, for page files as well as scan profiles, and one warning is shown.
TEST_F(WorkspaceTest, UnreadableBatchTypesFileAlsoStopsThePurges)
{
    WriteFile(GetBatchTypesPath(), "<BatchTypes><Type>");
    const QString pageFile = GetWorkspaceItemFilePath(3, PageFileImage);
    const QString profile = GetScanProfilePath(2, 0);
    WriteFile(pageFile);
    WriteFile(profile);
    RecordingWarningSink warnings;
    CWorkspace& ws = Open();
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(QFile::exists(pageFile));
    EXPECT_TRUE(QFile::exists(profile));
    // The profile file on disk was made for number 2, so 0 is still free, while the page number 3
    // is taken by the file that was kept.
    EXPECT_EQ(ws.AllocateScanProfileID(), 0);
    EXPECT_NE(ws.AllocatePageID(), 3);
}

// The password must appear in the file as a Tag element and not as plain text, and reopening must
// give the same text in both password fields.
TEST_F(WorkspaceTest, TheOperatorsPasswordIsKeptScrambled)
{
    {
        CWorkspace& ws = Open();
        ws.BatchTypesPassword = u"secret"_s;
        ws.Save();
    }
    const QByteArray text = ReadFile(WorkspaceFile());
    EXPECT_TRUE(text.contains("<Tag>"));
    EXPECT_FALSE(text.contains("secret"));
    CWorkspace& reopened = Open();
    EXPECT_EQ(reopened.BatchTypesPassword, u"secret"_s);
    EXPECT_EQ(reopened.StoredBatchTypesPassword, u"secret"_s);
}

// Password keys that cannot be read cost neither the workspace nor the batch types: both load, the
// operator is warned once, and saving writes the stored scrambled values back as they were.
TEST_F(WorkspaceTest, DamagedPasswordKeysCostNothing)
{
    // Compared as a whole after saving, so the stored value has to come back byte for byte; it
    // cannot be made anew from a password that was never read.
    const QByteArray tag = "<Tag>abcd1021</Tag>";
    const QByteArray workspaceText =
        R"(<Workspace CurrentTaskID="1"><Items><Item Type="Batch"><Name>Kept</Name></Item></Items>)" + tag +
        "</Workspace>";
    WriteFile(WorkspaceFile(), workspaceText);
    WriteFile(GetBatchTypesPath(), R"(<BatchTypes><Type UID="m1"><Name>Mail</Name></Type>)" + tag + "</BatchTypes>");
    // The key file lies in the same folder as the settings file. This content is not readable as
    // keys, while the workspace and batch types files around it are well formed.
    WriteFile(FileSystem::MergePath(FileSystem::GetDrivePath(CSetupBase::GetSettingsFilePath()), u"scramble.keys"_s),
              "damaged");
    RecordingWarningSink warnings;
    CWorkspace& ws = Open();
    ASSERT_EQ(ws.GetBatchCount(), 1);
    EXPECT_EQ(ws.First()->GetName(), u"Kept"_s);
    EXPECT_TRUE(ws.BatchTypes.FindByUID(u"m1"_s));
    // Unreadable keys must not be treated as a damaged workspace file, which would be kept aside
    // and leave the operator with an empty workspace.
    EXPECT_FALSE(QFile::exists(WorkspaceFile() + u".damaged"_s));
    // Both files carry a Tag element, yet the operator is warned once, and the saves below add no
    // second warning.
    EXPECT_EQ(warnings.warnings.size(), 1);

    // Makes a change so that the save really writes the file. Without it the file would be left
    // alone, and finding the tag in it would prove nothing.
    CheckedCast<CBatch>(ws.First())->Comment = u"saved again"_s;
    ws.Save();
    ws.BatchTypes.Save({}, nullptr, {}, false);
    EXPECT_TRUE(ReadFile(WorkspaceFile()).contains(tag));
    EXPECT_TRUE(ReadFile(GetBatchTypesPath()).contains(tag));
    EXPECT_EQ(warnings.warnings.size(), 1);
}

TEST_F(WorkspaceTest, ClosingLeavesTheMarkerAndTheTaskFilesOfPartlyExportedTasks)
{
    // Stands in for the real writer and turns each call into one line of text: task, destination,
    // batch name, result path and then the item positions.
    class CRecordingWriter : public IExportTaskWriter
    {
    public:
        void WriteExportTaskFile(int32_t taskId, int32_t destinationType, const CBatch& batch, const CExportOptions&,
                                 const CUnicodeString& resultPath, const CUnicodeString&,
                                 const CHashTable<int32_t>& itemPositions) override
        {
            QList<int32_t> positions;
            for (int32_t p = itemPositions.GetFirstPosition(); p >= 0; p = itemPositions.GetNextPosition(p))
                positions << itemPositions.GetKeyAt(p);
            // The positions come from a hash table, whose order is not something to rely on;
            // sorting gives a text that can be compared.
            std::sort(positions.begin(), positions.end());
            written << QStringLiteral("%1 %2 %3 %4").arg(taskId).arg(destinationType).arg(batch.GetName(), resultPath);
            for (int32_t p : positions)
                written.last() += u' ' + QString::number(p);
        }
        QStringList written;
    } writer;
    // The writer is set globally but lives on this test's stack, so it has to be taken out again
    // after closing and before the test returns.
    SetExportTaskWriter(&writer);

    Open();
    CBatch* batch = NewBatch(u"B"_s);
    CDocument* document = NewDocument(batch, u"D"_s);
    NewPage(document);
    CPage* second = NewPage(document);
    batch->AddPartlyExportTask(9, u"/out"_s, {}, {}, {}, ExportDestination::FTP, CExportOptions());
    document->SetExportedByTask(9, true);
    second->SetExportedByTask(9, true);
    CloseWorkspace();
    SetExportTaskWriter(nullptr);

    // Positions count through the batch from 0: the batch itself is 0, the document 1, its pages 2
    // and 3. Task 9 is marked on the document and the second page, which gives "1 3"; the first
    // page was not exported and is left out. The 1 after the task number is the FTP destination.
    EXPECT_EQ(writer.written, QStringList{u"9 1 B /out 1 3"_s});
    const QString marker = GetTaskFilePath(0, true);
    ASSERT_TRUE(QFile::exists(marker));
    // The marker says what it has to say by existing, so it is empty. The next open removes it,
    // and it then stands for a closed workspace only until someone opens it again.
    EXPECT_TRUE(ReadFile(marker).isEmpty());
    Open();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(WorkspaceTest, ScriptObjectsHearThatTheWorkspaceCloses)
{
    // Records what the workspace reports. The object is on the stack and the fixture's workspace
    // outlives it, so it must be unregistered before the test ends.
    class CScriptObject : public CScriptWorkspace
    {
    public:
        void OnItemRemoving(CWorkspaceItem*) override {}
        void OnItemDeleted(CWorkspaceItem*) override {}
        void OnItemAdded(CWorkspaceItem*) override {}
        void OnItemModified(CWorkspaceItem* item) override { modified << item->GetName(); }
        void OnClosing() override { closing = true; }
        QStringList modified;
        bool closing = false;
    } object;
    CWorkspace& ws = Open();
    ws.RegisterScriptObject(&object);
    // Registering the same object twice is refused with an exception, as is unregistering it a
    // second time at the end.
    EXPECT_THROW(ws.RegisterScriptObject(&object), CInternalError);
    CBatch* batch = NewBatch(u"B"_s);
    ws.OnItemModified(batch);
    ws.SetClosing();
    EXPECT_TRUE(ws.IsClosing());
    EXPECT_TRUE(object.closing);
    // One entry, from the explicit call above: adding the batch after the object was registered
    // did not report it as modified.
    EXPECT_EQ(object.modified, QStringList{u"B"_s});
    ws.UnregisterScriptObject(&object);
    EXPECT_THROW(ws.UnregisterScriptObject(&object), CInternalError);
}
