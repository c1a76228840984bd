/*
 * Checks the objects that an export script works with, by building a small batch, reading and
 * writing members through text paths such as Children.Item(0).Name, and comparing the outcome with
 * expected texts. The fixture creates the items, the registration values and an exporter, and
 * Root() wraps them in one batch object from which the tests reach the others. That object is
 * given the addresses of the fixture's options, set of exported items and result path, so what a
 * script writes can be checked directly in those fields. Saving is checked on real files in the
 * export folder, including what stays there after a refused call.
 */
#include "Export/BatchExporter.h"
#include "Export/ExportBatch.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingWarningSink.h"
#include "Support/ScriptPath.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ScriptPath;

namespace
{
CRegistrationParam Param(const QString& name, const QString& value)
{
    CRegistrationParam parameter;
    parameter.Name = name;
    parameter.Value = value;
    return parameter;
}

// An empty list becomes an empty text, and {4, 6} becomes "4,6", so a failed comparison also
// prints readable values.
QString Numbers(const QList<int32_t>& numbers)
{
    QStringList texts;
    for (const int32_t n : numbers)
        texts << QString::number(n);
    return texts.join(u',');
}

// The batch of the item numbering: document A (1) with pages a1 (2) and a2 (3, its image file missing),
// the loose page p (4), document B (5) with page b1 (6, 300 by 200 dots per inch), the empty document C (7).
class ExportScriptObjectsTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // The order of the creating calls from here on fixes the item numbers: the loose page
        // comes fourth and gets 4. The export mark test expects these numbers, so an item inserted
        // in between would shift the ones after it.
        batch = NewBatch(u"Batch"_s);
        a = NewDocument(batch, u"A"_s);
        // Scripts see the stored priority less two, so this 1 is expected as -1 in the member
        // table.
        a->SetPriority(1);
        a->SetBarcode(u"4711"_s);
        a->RegistrationParameters.Change([&](auto& v) { v.Add(Param(u"Customer"_s, u"Smith"_s)); });
        a1 = NewImagePage(a);
        // This page gets no image file, unlike its neighbour. It provides the case of a page whose
        // size reads 0 by 0, and it makes saving document A fail.
        a2 = NewPage(a);
        p = NewImagePage(batch);
        p->SourceInfo.Change([&](auto& v) { v.SourceDetails = u"Scanner 1"_s; });
        p->SourceInfo.Change([&](auto& v) { v.SourcePath = u"/scans"_s; });
        p->SourceInfo.Change([&](auto& v) { v.SourceFile = u"in.tif"_s; });
        p->SourceInfo.Change([&](auto& v) { v.SourceFilePageIndex = 3; });
        // The length is passed explicitly, as the bytes are binary data. The last one, C8, is 200
        // and lies above the range of a signed char, so a signed read would show up as -56.
        Attach(p, u"note"_s, QByteArray("\x01\x02\x03\x04\xC8", 5));
        b = NewDocument(batch, u"B"_s);
        CPage* b1 = NewPage(b);
        // The two resolutions differ on purpose: with 300 by 200 there is no single value to
        // report, and the script is expected to read -1.
        WriteImageFile(GetWorkspaceItemFilePath(b1->Id, PageFileImage),
                       ImageTest::MakeImage(Image::CT_BlackWhite, 40, 60, 300, 200));
        NewDocument(batch, u"C"_s);

        options.BatchTypeName = u"Invoices"_s;
        options.BatchTypeUID = u"{0A}"_s;
        // Amount is added twice to show that duplicates are kept: the count is 3, a lookup by name
        // gives the first value, 12, and the second, 13, is reached by index.
        options.RegistrationValues.Add(Param(u"Amount"_s, u"12"_s));
        options.RegistrationValues.Add(Param(u"Amount"_s, u"13"_s));
        options.RegistrationValues.Add(Param(u"Ref"_s, u"x"_s));
        // 42 is the task number that the exporter passes back to the callback, which the export
        // mark test compares. The text "42" in Root() is a separate argument and is what
        // ScriptEnvInfo returns.
        exporter = std::make_unique<CBatchExporter>(batch, &exportCallback, 42);
        exporter->SetMessagePump([] {});
        // A value set beforehand shows that ResultPath reads the existing text before a script
        // replaces it.
        resultPath = u"/old"_s;
    }

    void TearDown() override
    {
        // The batch object was given a plain pointer to the exporter, so it is released first, and
        // both go before the base class clears up what the batch rests on.
        object.Release();
        exporter.reset();
        ExportTest::TearDown();
    }

    // The export object of the batch, made once.
    CVariant Root()
    {
        // Made at the first call, so a test can still change the batch or the settings before
        // that. Later calls return the same object, even once it has been detached; after a
        // Release the next call would build a new one.
        if (!object)
            object = MakeObject<CExportBatch>(batch, &options, exporter.get(), u"42"_s, &exported, &resultPath);
        return CVariant(object);
    }

    CBatch* batch = nullptr;
    CDocument* a = nullptr;
    CDocument* b = nullptr;
    CPage* a1 = nullptr;
    CPage* a2 = nullptr;
    CPage* p = nullptr;
    CScriptExportOptions options;
    std::unique_ptr<CBatchExporter> exporter;
    // Numbers of the items marked as exported. The batch object writes here through its pointer,
    // so a test sees a mark without asking the script object.
    CHashTable<int32_t> exported;
    CUnicodeString resultPath;
    CPtr<CExportBatch> object;
    RecordingWarningSink warnings;
};
} // namespace

// Page names count the pages in tree order and are not item numbers: the loose page is item 4 but
// is called "Page 3", after the two pages of document A. Prev and Next stay among siblings, and an
// item at the top level has Nothing as its parent, not the batch.
TEST_F(ExportScriptObjectsTest, MembersReadTheBatchItsItemsAndTheirDetails)
{
    // Lookups by name are case-sensitive for registration values and attachments alike: "Customer"
    // is found, while "customer" is reported as absent by has and fails in value. An index of -1
    // or one equal to the count fails instead of wrapping round or returning an empty value.
    const struct
    {
        QString path;
        // A failure is written as an exclamation mark and the error, so refusals fit in the same
        // table as values. Nothing stands for a missing object, Empty for a missing value, and
        // "object" for a path that ends at an object.
        QString value;
    } cases[] = {
        // The batch.
        {u"ScriptEnvInfo"_s, u"42"_s},
        {u"SourceID"_s, u""_s},
        {u"Name"_s, u"Batch"_s},
        {u"Priority"_s, u"0"_s},
        {u"PageCount"_s, u"4"_s},
        {u"Type.Name"_s, u"Invoices"_s},
        {u"Type.UID"_s, u"{0A}"_s},
        {u"ResultPath"_s, u"/old"_s},
        {u"Result.Succeeded"_s, u"true"_s},
        {u"Result.ErrorMessage"_s, u""_s},
        {u"CalcExportedPageCount"_s, u"0"_s},
        {u"NewPageRect.Right"_s, u"0"_s},
        {u"NewImageSavingOptions.Format"_s, u"tif"_s},
        {u"ScriptProperties.IsEmpty"_s, u"true"_s},
        // The tree and its numbering.
        {u"Children.Count"_s, u"4"_s},
        {u"Children.Item(0).Name"_s, u"A"_s},
        {u"Children.Item(1).Name"_s, u"Page 3"_s},
        {u"Children.Item(3).Name"_s, u"C"_s},
        {u"Children.Item(4)"_s, u"!ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s},
        {u"Children.Item(-1)"_s, u"!ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s},
        {u"Children.Item(2).index"_s, u"2"_s},
        {u"Children.Item(0).IsDocument"_s, u"true"_s},
        {u"Children.Item(0).IsPage"_s, u"false"_s},
        {u"Children.Item(1).IsPage"_s, u"true"_s},
        {u"Children.Item(0).Children.Count"_s, u"2"_s},
        {u"Children.Item(0).Children.Item(1).Name"_s, u"Page 2"_s},
        {u"Children.Item(0).Children.Item(1).Parent.Name"_s, u"A"_s},
        {u"Children.Item(1).Parent"_s, u"Nothing"_s},
        {u"Children.Item(1).Children"_s, u"Nothing"_s},
        {u"Children.Item(0).Prev"_s, u"Nothing"_s},
        {u"Children.Item(3).Next"_s, u"Nothing"_s},
        {u"Children.Item(1).Prev.Name"_s, u"A"_s},
        {u"Children.Item(1).Next.Name"_s, u"B"_s},
        {u"Children.Item(0).Children.Item(0).Next.Name"_s, u"Page 2"_s},
        {u"Children.Item(3).Children.Count"_s, u"0"_s},
        // Document details.
        {u"Children.Item(0).DocumentInfo.Priority"_s, u"-1"_s},
        {u"Children.Item(0).DocumentInfo.Barcode"_s, u"4711"_s},
        {u"Children.Item(2).DocumentInfo.Barcode"_s, u""_s},
        {u"Children.Item(1).DocumentInfo"_s, u"!ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s},
        {u"Children.Item(0).PageInfo"_s, u"!ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s},
        {u"Children.Item(0).DocumentInfo.RegistrationProperties.value(\"Customer\")"_s, u"Smith"_s},
        {u"Children.Item(0).DocumentInfo.RegistrationProperties.value(\"customer\")"_s, u"!ERR_PY_REG_PARAM_ABSENT"_s},
        {u"Children.Item(0).DocumentInfo.RegistrationProperties.has(\"customer\")"_s, u"false"_s},
        // The registration values of the destination.
        {u"RegistrationProperties.Count"_s, u"3"_s},
        {u"RegistrationProperties.value(\"Amount\")"_s, u"12"_s},
        {u"RegistrationProperties.has(\"Ref\")"_s, u"true"_s},
        {u"RegistrationProperties.Item(1).value"_s, u"13"_s},
        {u"RegistrationProperties.Item(2).Name"_s, u"Ref"_s},
        {u"RegistrationProperties.Item(3)"_s, u"!ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s},
        // Page details.
        {u"Children.Item(1).PageInfo.Width"_s, u"40"_s},
        {u"Children.Item(1).PageInfo.Height"_s, u"60"_s},
        {u"Children.Item(1).PageInfo.Resolution"_s, u"300"_s},
        {u"Children.Item(1).PageInfo.SourceInfo.Details"_s, u"Scanner 1"_s},
        {u"Children.Item(1).PageInfo.SourceInfo.Path"_s, u"/scans"_s},
        {u"Children.Item(1).PageInfo.SourceInfo.File"_s, u"in.tif"_s},
        {u"Children.Item(1).PageInfo.SourceInfo.FilePageIndex"_s, u"3"_s},
        {u"Children.Item(2).Children.Item(0).PageInfo.Resolution"_s, u"-1"_s},
        {u"Children.Item(0).Children.Item(1).PageInfo.Width"_s, u"0"_s},
        {u"Children.Item(0).Children.Item(1).PageInfo.Height"_s, u"0"_s},
        {u"Children.Item(0).Children.Item(1).PageInfo.Resolution"_s, u"-1"_s},
        // Attachments.
        {u"Attachments.IsEmpty"_s, u"true"_s},
        {u"Attachments.Names"_s, u"Empty"_s},
        {u"Attachments.has(\"note\")"_s, u"false"_s},
        {u"Attachments.ByteArray(\"note\")"_s, u"!ERR_PY_ATTACHMENT_ABSENT"_s},
        {u"Children.Item(1).Attachments.IsEmpty"_s, u"false"_s},
        {u"Children.Item(1).Attachments.Names"_s, u"note"_s},
        {u"Children.Item(1).Attachments.has(\"Note\")"_s, u"false"_s},
        {u"Children.Item(1).Attachments.ByteArray(\"Note\")"_s, u"!ERR_PY_ATTACHMENT_ABSENT"_s},
        {u"Children.Item(1).Attachments.ByteArray(\"note\").Name"_s, u"note"_s},
        {u"Children.Item(1).Attachments.ByteArray(\"note\").Count"_s, u"5"_s},
        {u"Children.Item(1).Attachments.ByteArray(\"note\").Item(4)"_s, u"200"_s},
        {u"Children.Item(1).Attachments.ByteArray(\"note\").Item(5)"_s, u"!ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s},
        {u"Children.Item(1).Attachments.ByteArray(\"note\").Item(-1)"_s, u"!ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s},
        {u"Children.Item(1).Attachments.ByteArray(\"note\")"_s, u"object"_s},
    };
    // The rows share one line of code, so the path is added to the message to tell which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(Read(Root(), c.path), c.value) << qPrintable(c.path);
}

TEST_F(ExportScriptObjectsTest, NamesPrioritiesAndTheStationAreReadFromTheBatchAndTheSettings)
{
    // Set before the first Root() call, so the test does not depend on whether the station name is
    // read when the batch object is made or later.
    CSetup<CUnicodeString>(u"Shell"_s, u"StationID"_s, {}).Set(u"Desk 7"_s);
    EXPECT_EQ(Read(Root(), u"SourceID"_s), u"Desk 7"_s);
    for (const auto& [stored, shown] : {std::pair{0, u"-2"_s}, {2, u"0"_s}, {4, u"2"_s}}) {
        // The batch object already exists here, so the new priority must be read from the batch at
        // each access and not from a copy. A stored 0, 2 and 4 show as -2, 0 and 2.
        batch->SetPriority(stored);
        EXPECT_EQ(Read(Root(), u"Priority"_s), shown);
    }
    a->SetPriority(3);
    EXPECT_EQ(Read(Root(), u"Children.Item(0).DocumentInfo.Priority"_s), u"1"_s);
}

// Marking a document reports the document's own number and not those of its pages, yet the page
// count includes them. A page marked both by itself and through its document counts once.
TEST_F(ExportScriptObjectsTest, ExportMarksGoIntoTheExportersSetAndAreReportedOnlyWhenTheyChange)
{
    const CVariant root = Root();
    const struct
    {
        QString item;
        bool exported;
        QList<int32_t> reported;
        // Pages counted after the step. The loose page gives 1, document A adds two for 3, and
        // page 6 makes 4. Marking a1 leaves 4, as its document already covers it. Unmarking A then
        // gives 3, because a1 keeps its own mark and just a2 drops out.
        QString pages;
    } steps[] = {
        {u"Children.Item(1)"_s, true, {4}, u"1"_s},
        {u"Children.Item(1)"_s, true, {}, u"1"_s},
        {u"Children.Item(0)"_s, true, {1}, u"3"_s},
        {u"Children.Item(2).Children.Item(0)"_s, true, {6}, u"4"_s},
        {u"Children.Item(0).Children.Item(0)"_s, true, {2}, u"4"_s},
        {u"Children.Item(0)"_s, false, {1}, u"3"_s},
        {u"Children.Item(3)"_s, false, {}, u"3"_s},
    };
    QList<bool> states;
    exportCallback.onItemExported = [&](int32_t task, int32_t, bool state) {
        EXPECT_EQ(task, 42);
        states << state;
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(qPrintable(step.item));
        // Both records are cleared before each step, so a step that changes nothing must leave
        // them empty, such as marking the same page twice or unmarking the empty document, which
        // was never marked.
        exportCallback.exportedItems.clear();
        states.clear();
        Put(Follow(root, step.item), u"IsExported"_s, CVariant(step.exported));
        // As texts: empty lists of numbers do not compare cleanly.
        EXPECT_EQ(Numbers(exportCallback.exportedItems), Numbers(step.reported));
        EXPECT_EQ(states.size(), step.reported.size());
        // No callback may carry the opposite state. Together with the size check this means that
        // each report has the state just written.
        EXPECT_FALSE(states.contains(!step.exported));
        EXPECT_EQ(Read(root, step.item + u".IsExported"_s), step.exported ? u"true"_s : u"false"_s);
        EXPECT_EQ(Read(root, u"CalcExportedPageCount"_s), step.pages);
    }
    EXPECT_TRUE(exported.Has(4) && exported.Has(6) && exported.Has(2) && !exported.Has(1));

    // Only True itself sets a mark.
    const CVariant page = Follow(root, u"Children.Item(0).Children.Item(0)"_s);
    // The page still carries its mark from the steps above, so the 1 in the first row also shows
    // that any value other than True clears a mark. -1 counts as True because that is the numeric
    // form of a true variant.
    for (const auto& [value, mark] : {std::pair{CVariant(1), u"false"_s},
                                      {CVariant(-1), u"true"_s},
                                      {CVariant(u"yes"_s), u"false"_s},
                                      {CVariant(true), u"true"_s}}) {
        Put(page, u"IsExported"_s, value);
        EXPECT_EQ(Read(page, u"IsExported"_s), mark);
    }
}

TEST_F(ExportScriptObjectsTest, ProgressResultPathAndCancelReachTheExporter)
{
    const CVariant root = Root();
    // Negative numbers show that progress is passed on as given, without being clamped to zero.
    Call(root, u"NotifyProcessingProgress"_s, {CVariant(-1), CVariant(-2)});
    EXPECT_EQ(exportCallback.progress, QStringList{u"-1/-2"_s});

    Put(root, u"ResultPath"_s, CVariant(u"/srv/out"_s));
    EXPECT_EQ(resultPath, u"/srv/out"_s);
    EXPECT_EQ(Read(root, u"ResultPath"_s), u"/srv/out"_s);

    // CheckCanceled returns no value while the run goes on. After Cancel the same read fails with
    // the cancel error, which is how a script gets interrupted.
    EXPECT_EQ(Read(root, u"CheckCanceled"_s), u"Empty"_s);
    exporter->Cancel();
    EXPECT_EQ(Read(root, u"CheckCanceled"_s), u"!cancel"_s);
}

TEST_F(ExportScriptObjectsTest, AfterTheRunEveryObjectRefusesAndTheBatchIsLeftAlone)
{
    const CVariant root = Root();
    // The objects are fetched while the batch object is still attached, since afterwards the paths
    // could no longer be followed. They lie at different depths, so Detach has to reach more than
    // the direct children.
    const QStringList kept = {u"Children"_s,
                              u"Children.Item(0)"_s,
                              u"Children.Item(0).DocumentInfo"_s,
                              u"Children.Item(0).DocumentInfo.RegistrationProperties"_s,
                              u"RegistrationProperties.Item(0)"_s,
                              u"Children.Item(1).Attachments"_s,
                              u"Children.Item(1).ScriptProperties"_s};
    QList<CVariant> objects;
    for (const QString& path : kept)
        objects << Follow(root, path);
    object->Detach();
    // One member for each path above, matched by position; a new path needs its member at the same
    // place.
    const QString members[] = {u"Count"_s, u"Name"_s, u"Barcode"_s, u"Count"_s, u"value"_s, u"IsEmpty"_s, u"IsEmpty"_s};
    for (int i = 0; i < kept.size(); ++i)
        EXPECT_EQ(Read(objects[i], members[i]), u"!ERR_PY_OBJECT_DELETED"_s) << qPrintable(kept[i]);
    EXPECT_EQ(Read(root, u"ResultPath"_s), u"!ERR_PY_OBJECT_DELETED"_s);
    // objects[1] is document A. The refused write must not leave a mark behind, which the empty
    // set confirms.
    EXPECT_EQ(Failure([&] { Put(objects[1], u"IsExported"_s, CVariant(true)); }), u"!ERR_PY_OBJECT_DELETED"_s);
    EXPECT_TRUE(exported.IsEmpty());
    // Objects a script still holds outlive the batch object without touching it.
    object.Release();
    EXPECT_EQ(Read(objects[1], u"Name"_s), u"!ERR_PY_OBJECT_DELETED"_s);
}

TEST_F(ExportScriptObjectsTest, AByteArrayIsReadOnceAndSavedCopiesReplaceTheirTargetOnlyWhenComplete)
{
    const CVariant attachments = Follow(Root(), u"Children.Item(1).Attachments"_s);
    const CVariant first = Call(attachments, u"ByteArray"_s, {CVariant(u"note"_s)});
    // The file now holds seven bytes instead of five. The second call must still return the very
    // same object with a count of 5, so the content comes from the first read.
    WriteFile(GetAttachmentFilePath(p->AttachmentIDs->Get(u"note"_s)), "changed");
    const CVariant second = Call(attachments, u"ByteArray"_s, {CVariant(u"note"_s)});
    EXPECT_EQ(first.ObjectValue(), second.ObjectValue());
    EXPECT_EQ(Read(second, u"Count"_s), u"5"_s);

    const QString target = exportFolder + u"/note.bin"_s;
    WriteFile(target, "old content");
    // Saving copies the attachment file as it is now and not the bytes read earlier, so the target
    // gets "changed" and the old content is replaced without a refusal.
    Call(attachments, u"SaveToFile"_s, {CVariant(u"note"_s), CVariant(target)});
    EXPECT_EQ(ReadFile(target), QByteArray("changed"));

    // A missing attachment file saves as an empty file.
    FileSystem::RemoveFile(GetAttachmentFilePath(p->AttachmentIDs->Get(u"note"_s)));
    Call(attachments, u"SaveToFile"_s, {CVariant(u"note"_s), CVariant(target)});
    EXPECT_EQ(ReadFile(target), QByteArray());

    WriteFile(target, "kept");
    const struct
    {
        QString name;
        QString path;
        QString failure;
    } refusals[] = {
        {u"absent"_s, target, u"!ERR_PY_ATTACHMENT_ABSENT"_s},
        {u"note"_s, exportFolder + u"/missing/note.bin"_s, u"!file"_s},
    };
    // The first refusal names the existing target, so its content "kept" shows that the name is
    // checked before the file is touched. The second fails on a folder that does not exist.
    for (const auto& r : refusals) {
        EXPECT_EQ(Failure([&] {
                      Call(attachments, u"SaveToFile"_s, {CVariant(r.name), CVariant(r.path)});
                  }),
                  r.failure);
    }
    EXPECT_EQ(ReadFile(target), QByteArray("kept"));
    // The list also rules out leftovers: no temporary file remains, and the missing folder has not
    // been created.
    EXPECT_EQ(ListTree(exportFolder), QStringList{u"note.bin"_s});
}

namespace
{
// Options as a script sets them: format, extension, overwrite and crop (left, top, right, bottom).
struct CSaveOptions
{
    // Left empty, the format is not set at all and the options object keeps its default, tif.
    QString format;
    bool addExtension = false;
    bool overwrite = false;
    // Four values, or empty to leave the rectangle untouched. Left and top are inside the crop,
    // right and bottom just outside it: {10, 10, 30, 40} gives 30 - 10 = 20 by 40 - 10 = 30.
    QList<int32_t> rect;
};

// Measures the first page alone, in pixels, as width x height.
QString ImageSize(const QString& path)
{
    const Image::CImageInfo info = Image::CreateImageServices()->OpenImageFile(path, 0)->GetPage(0)->GetImageInfo();
    return QStringLiteral("%1x%2").arg(info.Width).arg(info.Height);
}
} // namespace

// The cases run in order on one folder and build on each other: the second needs the one.png of
// the first to be refused, and the third overwrites it.
TEST_F(ExportScriptObjectsTest, SaveAsChecksEverythingFirstAndWritesOneFileOfTheItemsPages)
{
    // Added after the fixture's items, so it becomes Children.Item(4). Its three pages separate
    // formats that hold several pages, such as tif and dcx, from jpg, which is refused.
    CDocument* d = NewDocument(batch, u"D"_s);
    for (int i = 0; i < 3; ++i)
        NewImagePage(d);
    const CVariant root = Root();
    // These paths hide the fixture fields of the same names within this test.
    const QString p = u"Children.Item(1)"_s;
    const QString a = u"Children.Item(0)"_s;
    const QString c = u"Children.Item(3)"_s;
    const QString d3 = u"Children.Item(4)"_s;
    const auto options = [&](const CSaveOptions& o) {
        const CVariant object = Call(root, u"NewImageSavingOptions"_s);
        if (!o.format.isEmpty())
            Put(object, u"Format"_s, CVariant(o.format));
        Put(object, u"AddProperFileExt"_s, CVariant(o.addExtension));
        Put(object, u"ShouldOverwrite"_s, CVariant(o.overwrite));
        if (!o.rect.isEmpty()) {
            // The rectangle belongs to the options object, so setting its sides is enough and it
            // is not assigned back.
            const CVariant rect = Call(object, u"Rect"_s);
            const QString sides[] = {u"Left"_s, u"Top"_s, u"Right"_s, u"Bottom"_s};
            for (int i = 0; i < 4; ++i)
                Put(rect, sides[i], CVariant(o.rect[i]));
        }
        return object;
    };
    const struct
    {
        QString item;
        QString name;
        // Without a value SaveAs is called with the path alone. The "plain" rows show what then
        // applies: no extension is added, three pages go into one file, and an existing file is
        // not overwritten.
        std::optional<CSaveOptions> options;
        QString failure;
        // Empty when no file may appear. That covers the refusals and also the empty document,
        // where the call succeeds but writes nothing.
        QString written;
        // 0 together with a written file, as for the pdf, means that just its existence is
        // checked.
        int pages;
        QString size;
    } cases[] = {
        {p, u"one"_s, CSaveOptions{u"png"_s, true, false, {}}, {}, u"one.png"_s, 1, u"40x60"_s},
        {p, u"one"_s, CSaveOptions{u"png"_s, true, false, {}}, u"!ERR_PY_IMAGE_FILE_EXISTS"_s, {}, 0, {}},
        {p, u"one"_s, CSaveOptions{u"png"_s, true, true, {}}, {}, u"one.png"_s, 1, u"40x60"_s},
        {p, u"x.tif"_s, CSaveOptions{u"tif"_s, true, false, {}}, {}, u"x.tif.tif"_s, 1, u"40x60"_s},
        {d3,
         u"three.jpg"_s,
         CSaveOptions{u"jpg"_s, false, false, {}},
         u"!ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s,
         {},
         0,
         {}},
        {d3, u"three"_s, CSaveOptions{u"tif"_s, true, false, {}}, {}, u"three.tif"_s, 3, u"40x60"_s},
        {d3, u"three"_s, CSaveOptions{u"dcx"_s, true, false, {}}, {}, u"three.dcx"_s, 3, u"40x60"_s},
        {d3, u"three"_s, CSaveOptions{u"pdf"_s, true, false, {}}, {}, u"three.pdf"_s, 0, {}},
        {d3, u"plain"_s, std::nullopt, {}, u"plain"_s, 3, u"40x60"_s},
        {d3, u"plain"_s, std::nullopt, u"!ERR_PY_IMAGE_FILE_EXISTS"_s, {}, 0, {}},
        {a, u"a.tif"_s, std::nullopt, u"!ERR_PY_PAGE_FILE_DELETED"_s, {}, 0, {}},
        {c, u"empty.tif"_s, std::nullopt, {}, {}, 0, {}},
        {p, u"crop0.tif"_s, CSaveOptions{u"tif"_s, false, false, {0, 0, 0, 0}}, {}, u"crop0.tif"_s, 1, u"40x60"_s},
        {p, u"crop1.tif"_s, CSaveOptions{u"tif"_s, false, false, {10, 10, 30, 40}}, {}, u"crop1.tif"_s, 1, u"20x30"_s},
        {p,
         u"crop2.tif"_s,
         CSaveOptions{u"tif"_s, false, false, {0, 0, 1000, 1000}},
         {},
         u"crop2.tif"_s,
         1,
         u"40x60"_s},
        {p,
         u"crop3.tif"_s,
         CSaveOptions{u"tif"_s, false, false, {100, 0, 200, 10}},
         u"!ERR_PY_RECT_OUTSIDE_PAGE"_s,
         {},
         0,
         {}},
        {p, u"bad/one.tif"_s, std::nullopt, u"!file"_s, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.item + u' ' + c.name));
        const QString path = exportFolder + u'/' + c.name;
        // Taken before the call, so a refused save can be shown to leave no partial file. Document
        // A is such a case: its first page has an image, but the missing second one stops the
        // save.
        const QStringList before = ListTree(exportFolder);
        QList<CVariant> arguments{CVariant(path)};
        if (c.options)
            arguments << options(*c.options);
        EXPECT_EQ(Failure([&] { Call(Follow(root, c.item), u"SaveAs"_s, arguments); }), c.failure);
        if (c.written.isEmpty()) {
            EXPECT_EQ(ListTree(exportFolder), before);
            continue;
        }
        const QString written = exportFolder + u'/' + c.written;
        EXPECT_TRUE(QFile::exists(written));
        if (c.pages > 0) {
            EXPECT_EQ(PageCount(written), c.pages);
            EXPECT_EQ(ImageSize(written), c.size);
        }
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(ListTree(exportFolder),
              (QStringList{u"crop0.tif"_s, u"crop1.tif"_s, u"crop2.tif"_s, u"one.png"_s, u"plain"_s, u"three.dcx"_s,
                           u"three.pdf"_s, u"three.tif"_s, u"x.tif.tif"_s}));
}

TEST_F(ExportScriptObjectsTest, SaveAsTakesOnlyThisProgramsOptionsAlsoByReference)
{
    const CVariant root = Root();
    const CVariant page = Follow(root, u"Children.Item(1)"_s);
    CVariant options = Call(root, u"NewImageSavingOptions"_s);
    Put(options, u"Format"_s, CVariant(u"png"_s));
    const QString path = exportFolder + u"/byref.png"_s;
    // A script may pass a variable by reference, so the options arrive as a variant pointing to
    // another variant and must be resolved before their type is checked.
    EXPECT_EQ(Failure([&] { Call(page, u"SaveAs"_s, {CVariant(path), CVariant::Ref(&options)}); }), QString());
    EXPECT_TRUE(QFile::exists(path));
    // A text, an object of another type from the same program and a number are all refused with
    // the standard code for an invalid argument, and none of them leaves a file.
    for (const CVariant& wrong : {CVariant(u"png"_s), Call(root, u"NewPageRect"_s), CVariant(7)}) {
        EXPECT_EQ(Failure([&] {
                      Call(page, u"SaveAs"_s, {CVariant(exportFolder + u"/wrong"_s), wrong});
                  }),
                  u"!hresult 80070057"_s);
    }
    EXPECT_EQ(ListTree(exportFolder), QStringList{u"byref.png"_s});
}
