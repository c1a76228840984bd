/*
 * Checks that a workspace without data of its own takes over what a previous version left in a
 * neighbouring folder. The path replacement is tested by itself with a table; the other tests
 * share a fixture that writes a workspace with the current classes, closes it and renames its
 * folder to the old location. A second workspace is then opened on the empty current folder, and
 * the preset answer of a callback decides whether the import runs. Changes to the old files belong
 * between these two steps, because the import reads them from disk while opening.
 */
#include "Workspace/Storage/PreviousVersion.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SetupBase.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"
#include "Workspace/BatchTypes/SeparationOptions.h"
#include "WorkspaceTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

TEST(PreviousVersionPathTest, ReplacesThisVersionsFolderByThePreviousOnes)
{
    // Kind 2 lowers only the version folder, while kind 1 also drops the "QV" ending from the
    // folder before it. The third row shows that a repeated folder pair is replaced in both
    // places, the fourth that the match is case-sensitive, and the last that a path without the
    // pair comes back unchanged.
    struct
    {
        QString path;
        int32_t kind;
        QString expected;
    } const cases[] = {
        {u"/h/Quorv/PellaryQV/2.0/workspace.xml"_s, 2, u"/h/Quorv/PellaryQV/1.0/workspace.xml"_s},
        {u"/h/Quorv/PellaryQV/2.0/workspace.xml"_s, 1, u"/h/Quorv/Pellary/1.0/workspace.xml"_s},
        {u"/a/PellaryQV/2.0/b/PellaryQV/2.0/c"_s, 1, u"/a/Pellary/1.0/b/Pellary/1.0/c"_s},
        {u"/h/Quorv/pellaryqv/2.0/x"_s, 2, u"/h/Quorv/pellaryqv/2.0/x"_s},
        {u"/elsewhere/file.tif"_s, 2, u"/elsewhere/file.tif"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPreviousVersionPath(c.path, c.kind), c.expected) << c.path.toStdString() << ' ' << c.kind;
    // The path holds nothing to replace, so the exception depends on the kind alone. 0 and 3 are
    // the neighbours of the valid values 1 and 2.
    EXPECT_THROW(GetPreviousVersionPath(u"/x"_s, 0), CInternalError);
    EXPECT_THROW(GetPreviousVersionPath(u"/x"_s, 3), CInternalError);
}

namespace
{
// Gives a preset answer and keeps the texts, so a test can both steer the import and count how
// often the user was asked.
class CYesNoCallback : public CFakeWorkspaceCallback
{
public:
    bool AskYesNo(const CUnicodeString& text) override
    {
        questions << text;
        return answer;
    }
    bool answer = true;
    QStringList questions;
};
} // namespace

// The previous version's data is made the way this version writes its own, then moved to the old folder.
class PreviousVersionTest : public WorkspaceTest
{
protected:
    // Relies on the application data path containing this version's folder pair. Without it the
    // replacement returns the path unchanged, and old and current folder would be the same.
    QString OldFolder(int32_t kind) const { return GetPreviousVersionPath(GetApplicationDataPath(), kind); }

    // An old workspace: a batch "Old" with a page image, a page with its processed image and two pages of one
    // raw image, a batch "Exporting" that the old version was exporting in the background, and a batch type
    // with a scanning profile.
    void MakeOldData(int32_t kind)
    {
        CWorkspace& ws = Open();
        CBatch* batch = NewBatch(u"Old"_s);
        CDocument* document = NewDocument(batch, u"Letter"_s);
        plainId = NewPage(document)->Id;
        WriteFile(GetWorkspaceItemFilePath(plainId, PageFileImage), "plain");
        processedId = NewPage(document)->Id;
        // This page gets two files on purpose: the import has to pick the processed one and leave
        // this one behind.
        WriteFile(GetWorkspaceItemFilePath(processedId, PageFileImage), "unused");
        WriteFile(GetWorkspaceItemFilePath(processedId, PageFileProcessed), "processed");
        // One raw image is reserved for two pages. Both carry the same RawId and differ in
        // RawIndex, 0 and 1, while the file itself is written once.
        const int32_t rawId = ws.AllocateRawImageID(2);
        for (int i = 0; i < 2; ++i) {
            CPage* page = NewPage(batch);
            page->RawId = rawId;
            page->RawIndex = i;
        }
        WriteFile(GetWorkspaceItemFilePath(rawId, PageFileRaw), "raw");

        // Has a running task but no finished part, so the import is expected to put it back to the
        // stage before export.
        CBatch* exporting = NewBatch(u"Exporting"_s);
        NewPage(exporting);
        WriteFile(GetWorkspaceItemFilePath(exporting->GetFirstPage()->Id, PageFileImage), "x");
        exporting->SetExportStage(ExportStage::Process);
        exporting->AddExportTask(41);
        // Differs from the batch above by task 40, which already has a result. With that on record
        // the batch must fall back to partly exported instead of to the start.
        CBatch* partly = NewBatch(u"Partly"_s);
        NewPage(partly);
        WriteFile(GetWorkspaceItemFilePath(partly->GetFirstPage()->Id, PageFileImage), "y");
        CExportTask task;
        task.TaskID = 40;
        task.ResultPath = u"/out"_s;
        partly->PartlyExportTasks.Change([&](auto& v) { v.Add(task); });
        partly->SetExportStage(ExportStage::Process);
        partly->AddExportTask(42);

        auto* type = new CBatchType;
        type->Name = u"Invoices"_s;
        type->ScanSource.ScanID = ws.AllocateScanProfileID();
        ws.BatchTypes.Add(type, false);
        WriteFile(GetScanProfilePath(type->ScanSource.ScanID, 0), "profile");
        oldScanId = type->ScanSource.ScanID;
        // Types[0] is the unsorted type. FTP differs from the QV that a first run sets, so the
        // value later tells imported data from defaults.
        ws.BatchTypes.Types[0]->ExportType = ExportDestination::FTP;
        ws.BatchTypes.Types[0]->Modified = true;
        ws.Save();
        // The previous version ended as the workstation ends: closed.
        CloseWorkspace();

        const QString current = GetApplicationDataPath();
        const QString old = OldFolder(kind);
        // QDir::rename does not create missing folders, so the one above the target has to exist
        // first.
        QDir().mkpath(FileSystem::GetDrivePath(old));
        // Moving the whole folder leaves the current location without a workspace, which is the
        // state the import needs. ASSERT_TRUE compiles only in a function returning void, so the
        // identifiers leave this method through fields.
        ASSERT_TRUE(QDir().rename(current, old));
        QDir().mkpath(current);
    }

    CWorkspace& OpenWith(bool answer)
    {
        // Must be set before Open, since the question is asked during that call.
        yesNo.answer = answer;
        workspace = std::make_unique<CWorkspace>(&yesNo);
        workspace->Open();
        return *workspace;
    }

    // Looks only at the top level and returns the first match, or null if no batch has the name.
    CBatch* Batch(const QString& name) const
    {
        for (CWorkspaceItem* child = workspace->First(); child; child = child->Next()) {
            if (child->GetName() == name)
                return static_cast<CBatch*>(child);
        }
        return nullptr;
    }

    // Every file below the folder with its content, as "relative path=content".
    static QStringList Snapshot(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Hex keeps arbitrary bytes comparable as text: a file "raw" gives "=726177" after its
            // path. Folders without files leave no entry.
            files << QDir(folder).relativeFilePath(path) + u'=' + QString::fromLatin1(ReadFile(path).toHex());
        }
        // QDirIterator promises no order, so two snapshots of equal folders could differ without
        // sorting.
        files.sort();
        return files;
    }

    CYesNoCallback yesNo;
    // Set by MakeOldData, where a second call overwrites them; -1 means not made yet.
    int32_t plainId = -1;
    int32_t processedId = -1;
    int32_t oldScanId = -1;
};

TEST_F(PreviousVersionTest, SameEditionIsImportedWithPagesTypesAndProfiles)
{
    MakeOldData(PreviousVersion::SameEdition);
    // Taken before opening, as the reference for the comparison at the end.
    const QStringList oldFiles = Snapshot(OldFolder(PreviousVersion::SameEdition));

    CWorkspace& ws = OpenWith(true);

    ASSERT_EQ(yesNo.questions.size(), 1);
    EXPECT_EQ(ws.PreviousVersionFound, PreviousVersion::None);
    CBatch* batch = Batch(u"Old"_s);
    ASSERT_TRUE(batch);
    // One plain page, one processed page and two from the raw image. Page identifiers survive the
    // import, so those noted while making the old data also name the files in the new folder.
    EXPECT_EQ(batch->GetPageCount(), 4);
    // The best file of each page comes over: the processed image rather than the page image.
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(plainId, PageFileImage)), "plain");
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(processedId, PageFileProcessed)), "processed");
    EXPECT_FALSE(FileSystem::Exists(GetWorkspaceItemFilePath(processedId, PageFileImage)));
    // Read back from the pages instead of remembered, so the check does not depend on which
    // identifier the import uses. If it is still -1 after the loop, no page refers to a raw image.
    int32_t rawId = -1;
    for (const CPage* page = batch->GetFirstPage(); page; page = batch->GetNextPage(const_cast<CPage*>(page)))
        rawId = std::max(rawId, page->RawId.Get());
    ASSERT_NE(rawId, -1);
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(rawId, PageFileRaw)), "raw");
    // Both pages have to be counted again, although there is a single file.
    EXPECT_EQ(ws.GetRawImageIDs().GetReferences(rawId), 2);

    // The old batch types arrive with their profiles under identifiers of this version.
    const CBatchType* type = ws.BatchTypes.FindByName(u"Invoices"_s);
    ASSERT_TRUE(type);
    ASSERT_NE(type->ScanSource.ScanID, -1);
    EXPECT_EQ(ReadFile(GetScanProfilePath(type->ScanSource.ScanID, 0)), "profile");

    // A batch the old version was exporting in the background returns to the stage before.
    EXPECT_EQ(Batch(u"Exporting"_s)->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(Batch(u"Exporting"_s)->GetExportTasks().IsEmpty());
    // Task 40 had finished, so this batch does not go back to the start as "Exporting" does.
    EXPECT_EQ(Batch(u"Partly"_s)->GetExportStage(), ExportStage::PartlyExported);
    // The unsorted type is the old one, without the first-run defaults.
    EXPECT_EQ(ws.BatchTypes.Types[0]->ExportType, ExportDestination::FTP);

    // Saving comes before the last comparison, so the snapshot covers writes to the old folder by
    // the import and by the save.
    ws.Save();
    EXPECT_TRUE(FileSystem::Exists(WorkspaceFile()));
    EXPECT_EQ(Snapshot(OldFolder(PreviousVersion::SameEdition)), oldFiles) << "the old folder is left untouched";
}

TEST_F(PreviousVersionTest, AnswerNoImportsNothingAndStartsAsAFirstRun)
{
    MakeOldData(PreviousVersion::SameEdition);
    CWorkspace& ws = OpenWith(false);
    EXPECT_EQ(yesNo.questions.size(), 1);
    EXPECT_EQ(ws.GetBatchCount(), 0);
    // Only the unsorted type is left, and its QV destination instead of the old FTP shows that
    // nothing was read from the old types.
    EXPECT_EQ(ws.BatchTypes.Types.GetSize(), 1);
    EXPECT_EQ(ws.BatchTypes.Types[0]->ExportType, ExportDestination::QV);
}

TEST_F(PreviousVersionTest, SameEditionWinsWhenBothOldFoldersExist)
{
    // The first call leaves an empty current folder behind, which the second fills and moves to
    // the other old location.
    MakeOldData(PreviousVersion::WithoutEdition);
    MakeOldData(PreviousVersion::SameEdition);
    // Told apart by the batch names.
    const QString oldWithout = FileSystem::MergePath(OldFolder(PreviousVersion::WithoutEdition), u"workspace.xml"_s);
    QByteArray xml = ReadFile(oldWithout);
    // Both folders come from the same method and hold a batch "Old". Renaming it in one of them
    // shows which folder was imported.
    xml.replace("Old", "Oldest");
    WriteFile(oldWithout, xml);

    OpenWith(true);
    EXPECT_TRUE(Batch(u"Old"_s));
    EXPECT_FALSE(Batch(u"Oldest"_s));
}

TEST_F(PreviousVersionTest, DamagedOldFileIsShownAndLeftWhereItIs)
{
    MakeOldData(PreviousVersion::SameEdition);
    const QString oldFile = FileSystem::MergePath(OldFolder(PreviousVersion::SameEdition), u"workspace.xml"_s);
    // Ends in the middle of a tag, so the file cannot be parsed as XML.
    WriteFile(oldFile, "<Workspace><Batch");
    // It is handed to nothing, so it has to exist before the workspace opens to catch the warning.
    RecordingWarningSink warnings;

    CWorkspace& ws = OpenWith(true);

    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(ReadFile(oldFile), "<Workspace><Batch");
    // The old file must not be set aside under a new name either; the old folder stays as it was.
    EXPECT_EQ(QDir(OldFolder(PreviousVersion::SameEdition)).entryList({u"*.damaged*"_s}).size(), 0);
    EXPECT_EQ(ws.GetBatchCount(), 0);
}

// The oldest layout kept no batch-types file: its scanning profiles, export options and naming settings
// become batch types.
TEST_F(PreviousVersionTest, OldestLayoutMakesBatchTypesOfItsProfiles)
{
    MakeOldData(PreviousVersion::WithoutEdition);
    const QString old = OldFolder(PreviousVersion::WithoutEdition);
    // Takes the type "Invoices" away too, so the types expected below can only come from the
    // profiles added here.
    QFile::remove(FileSystem::MergePath(old, u"BatchTypes.xml"_s));
    WriteFile(FileSystem::MergePath(old, u"Profiles/3.prf"_s), "first part");
    WriteFile(FileSystem::MergePath(old, u"Profiles/3.prv"_s), "preview");

    // The profiles and export options inside the old workspace file.
    const QString oldFile = FileSystem::MergePath(old, u"workspace.xml"_s);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(oldFile.toLocal8Bit().constData()));
    pugi::xml_node root = document.document_element();
    // The oldest layout kept the unsorted type in the settings and the elements below, not in the file.
    root.remove_child("DefaultBatchType");
    CExportOptions exportOptions;
    exportOptions.ToFolder.Path = u"/exports"_s;
    exportOptions.Serialize(root, false);
    pugi::xml_node profiles = root.append_child("ScanProfiles");
    // Writes one profile in the old form. The name can be an attribute or a child element, and the
    // two calls below cover both.
    const auto addProfile = [&](int32_t id, const QString& name, bool nameAsAttribute, int32_t pagesInDocument) {
        pugi::xml_node profile = profiles.append_child("Profile");
        CScanSourceOptions source;
        source.ScanID = id;
        source.SourceName = name + u" scanner"_s;
        source.Serialize(profile, false, true);
        CSeparationOptions separation;
        separation.PagesInDocCount = pagesInDocument;
        // Separation options serialize into an element of their own, but here they have to sit
        // directly in the profile. They are written to a temporary document first, then the
        // attributes and children of that inner element are copied over.
        pugi::xml_document holder;
        separation.Serialize(holder.append_child("Type"), false);
        for (pugi::xml_attribute attribute : holder.first_child().first_child().attributes())
            profile.append_copy(attribute);
        for (pugi::xml_node child : holder.first_child().first_child().children())
            profile.append_copy(child);
        QString text = name;
        if (nameAsAttribute)
            SetXmlAttribute(profile, u"Name"_s, text);
        else
            XmlSerializeString(profile, false, text, u"Name"_s);
        QString description = name + u" description"_s;
        XmlSerializeString(profile, false, description, u"Description"_s);
    };
    // -1 stands for a profile without files, while 3 matches the files 3.prf and 3.prv written
    // above.
    addProfile(-1, u"Plain"_s, false, 2);
    addProfile(3, u"Scanned"_s, true, 5);
    ASSERT_TRUE(document.save_file(oldFile.toLocal8Bit().constData()));

    // The old settings.
    {
        // The braces matter: QSettings writes pending values at the latest when destroyed, so the
        // file is complete before the workspace opens.
        QSettings settings(GetPreviousVersionPath(CSetupBase::GetSettingsFilePath(), PreviousVersion::WithoutEdition),
                           QSettings::IniFormat);
        settings.setValue(u"ScanSection/Frames/ScanToolBar/SGExport"_s, 40011);
        settings.setValue(u"Shell/Batch/BatchNamingSchema"_s, u"Batch <N>"_s);
        settings.setValue(u"Shell/Batch/DocumentNamingSchema"_s, u"Doc <N>"_s);
        // "Scanned" comes first and so counts as used last. The unsorted type is expected to
        // follow it, with its scanner and 5 pages per document.
        settings.setValue(u"ScanProfiles/RecentImportProfileList"_s, QStringList{u"Scanned"_s, u"Plain"_s});
    }

    CWorkspace& ws = OpenWith(true);

    ASSERT_TRUE(Batch(u"Old"_s));
    EXPECT_EQ(Batch(u"Old"_s)->GetPageCount(), 4);
    const CPointerArray<CBatchType>& types = ws.BatchTypes.Types;
    // The unsorted type comes first, then the two profiles in the order of the file.
    ASSERT_EQ(types.GetSize(), 3);
    const CBatchType* unsorted = types[0];
    // An empty UID marks the unsorted type; the types made from profiles need distinct ones.
    EXPECT_TRUE(unsorted->UID.isEmpty());
    EXPECT_EQ(unsorted->ExportType, ExportDestination::HV);
    EXPECT_EQ(unsorted->ExportOptions.ToFolder.Path, u"/exports"_s);

    const CBatchType* plain = types[1];
    const CBatchType* scanned = types[2];
    EXPECT_EQ(plain->Name, u"Plain"_s);
    EXPECT_EQ(scanned->Name, u"Scanned"_s) << "taken from the attribute";
    EXPECT_EQ(scanned->Description, u"Scanned description"_s);
    EXPECT_FALSE(plain->UID.isEmpty());
    EXPECT_NE(plain->UID, scanned->UID);
    EXPECT_EQ(plain->Separation.PagesInDocCount, 2);
    // The naming schemas come from the old settings, not from the profile, which did not set them.
    EXPECT_EQ(scanned->Separation.BatchNamingSchema, u"Batch <N>"_s);
    EXPECT_EQ(scanned->Separation.DocumentNamingSchema, u"Doc <N>"_s);
    EXPECT_EQ(plain->ScanSource.ScanID, -1);

    // The profile files come over under a new identifier; the unsorted type, which follows the profile
    // used last, has its own copy.
    ASSERT_NE(scanned->ScanSource.ScanID, -1);
    EXPECT_EQ(ReadFile(GetScanProfilePath(scanned->ScanSource.ScanID, 0)), "first part");
    EXPECT_EQ(ReadFile(GetScanPreviewPath(scanned->ScanSource.ScanID)), "preview");
    // Only one part was written for profile 3, so no second one may appear.
    EXPECT_FALSE(FileSystem::Exists(GetScanProfilePath(scanned->ScanSource.ScanID, 1)));
    EXPECT_EQ(unsorted->ScanSource.SourceName, u"Scanned scanner"_s);
    EXPECT_EQ(unsorted->Separation.PagesInDocCount, 5);
    ASSERT_NE(unsorted->ScanSource.ScanID, -1);
    // File paths are built from the identifier, so sharing it would make both types use the same
    // profile files.
    EXPECT_NE(unsorted->ScanSource.ScanID, scanned->ScanSource.ScanID);
    EXPECT_EQ(ReadFile(GetScanProfilePath(unsorted->ScanSource.ScanID, 0)), "first part");
}
