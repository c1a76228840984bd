#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/Storage/IdentifierSpace.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(IdentifierSpaceTest, AllocationProbesFromTheCounterAndWraps)
{
    const struct
    {
        std::initializer_list<int32_t> used;
        int32_t counter;
        int32_t expected;
    } cases[] = {
        {{0, 1, 2}, 0, 3}, {{}, 0, 0}, {{5}, 5, 6}, {{0, 65535}, 65535, 1}, {{65535}, 65535, 0},
    };
    for (const auto& c : cases) {
        CIdentifierSpace space;
        for (int32_t id : c.used)
            space.AddReference(id);
        space.SetCounter(c.counter);
        EXPECT_EQ(space.Allocate(), c.expected) << "counter " << c.counter;
        EXPECT_TRUE(space.IsUsed(c.expected));
    }
}

TEST(IdentifierSpaceTest, FreedIdentifierIsHandedOutAgain)
{
    CIdentifierSpace space;
    for (int i = 0; i < 4; ++i)
        space.Allocate();
    space.Unregister(3);
    EXPECT_EQ(space.Allocate(), 3);
    EXPECT_EQ(space.Allocate(), 4);
}

// References are counted alike for every identifier, also for one that a damaged file gives outside the
// space; the count of identifiers in use follows them.
TEST(IdentifierSpaceTest, ReferencesAreCountedInsideAndOutsideTheRange)
{
    for (const int32_t id : {0, 7, CIdentifierSpace::MaxId, -3, CIdentifierSpace::MaxId + 1, INT32_MIN}) {
        SCOPED_TRACE(id);
        CIdentifierSpace space;
        space.AddReference(id);
        space.AddReference(id);
        space.AddReference(id == 7 ? 8 : 7);
        EXPECT_EQ(space.GetReferences(id), 2);
        EXPECT_EQ(space.GetCount(), 2);
        EXPECT_FALSE(space.Release(id));
        EXPECT_TRUE(space.IsUsed(id));
        EXPECT_TRUE(space.Release(id));
        EXPECT_FALSE(space.IsUsed(id));
        EXPECT_EQ(space.GetCount(), 1);
        EXPECT_TRUE(space.Release(id));
        space.Unregister(id == 7 ? 8 : 7);
        EXPECT_TRUE(space.IsEmpty());
    }
}

TEST(IdentifierSpaceTest, FullSpaceRefusesWithoutRegistering)
{
    CIdentifierSpace space;
    for (int32_t i = 0; i <= CIdentifierSpace::MaxId; ++i)
        ASSERT_EQ(space.Allocate(), i);
    try {
        space.Allocate();
        FAIL() << "no error";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_MAX_PAGE_COUNT_REACHED"_s);
    }
    EXPECT_EQ(space.GetCount(), CIdentifierSpace::MaxId + 1);
    space.Unregister(40000);
    EXPECT_EQ(space.Allocate(), 40000);
}

// What may not be taken is passed over as an identifier in use is, and the counter rests on what was handed
// out. While noting, every identifier handed out is remembered until the noting ends; one registered by
// reference is not handed out.
TEST(IdentifierSpaceTest, AllocationPassesOverWhatMayNotBeTakenAndNotesWhatItHandsOut)
{
    CIdentifierSpace space;
    space.AddReference(1);
    const auto notThreeOrFour = [](int32_t id) { return id != 3 && id != 4; };
    EXPECT_EQ(space.Allocate(1, notThreeOrFour), 0);
    space.StartNoting();
    EXPECT_EQ(space.Allocate(1, notThreeOrFour), 2);
    EXPECT_EQ(space.Allocate(1, notThreeOrFour), 5);
    EXPECT_EQ(space.GetCounter(), 5);
    space.AddReference(7);
    EXPECT_EQ(space.Allocate(), 6);
    for (const int32_t id : {2, 5, 6})
        EXPECT_TRUE(space.WasHandedOut(id)) << id;
    for (const int32_t id : {0, 1, 3, 4, 7})
        EXPECT_FALSE(space.WasHandedOut(id)) << id;
    // A released identifier stays noted as handed out.
    space.Unregister(5);
    EXPECT_TRUE(space.WasHandedOut(5));
    space.EndNoting();
    EXPECT_FALSE(space.WasHandedOut(2));
    EXPECT_EQ(space.Allocate(), 8);
    EXPECT_FALSE(space.WasHandedOut(8));

    // Nothing that may be taken: nothing is registered.
    const int32_t count = space.GetCount();
    try {
        space.Allocate(1, [](int32_t) { return false; });
        FAIL() << "no error";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_MAX_PAGE_COUNT_REACHED"_s);
    }
    EXPECT_EQ(space.GetCount(), count);
}

TEST_F(WorkspaceTest, RawImageFileGoesWithItsLastReference)
{
    CWorkspace& ws = Open();
    const int32_t shared = ws.AllocateRawImageID(2);
    const QString sharedFile = GetWorkspaceItemFilePath(shared, PageFileRaw);
    WriteFile(sharedFile);
    ws.ReleaseRawImage(shared);
    EXPECT_TRUE(QFile::exists(sharedFile));
    ws.ReleaseRawImage(shared);
    EXPECT_FALSE(QFile::exists(sharedFile));
    EXPECT_FALSE(ws.GetRawImageIDs().IsUsed(shared));

    // An identifier nobody registered still names a file that must go.
    const QString stray = GetWorkspaceItemFilePath(77, PageFileRaw);
    WriteFile(stray);
    ws.ReleaseRawImage(77);
    EXPECT_FALSE(QFile::exists(stray));

    EXPECT_THROW(ws.AddRawImageRef(78), CInternalError);
}

TEST_F(WorkspaceTest, FreeingAPageIdentifierDeletesItsFilesButNotTheRawImage)
{
    CWorkspace& ws = Open();
    const int32_t id = ws.AllocatePageID();
    for (TPageFileKind kind : {PageFileImage, PageFileRaw, PageFileProcessed, PageFileTinyThumbnail,
                               PageFileSmallThumbnail, PageFileServerThumbnail})
        WriteFile(GetWorkspaceItemFilePath(id, kind));
    ws.FreePageID(id);
    for (TPageFileKind kind :
         {PageFileImage, PageFileProcessed, PageFileTinyThumbnail, PageFileSmallThumbnail, PageFileServerThumbnail})
        EXPECT_FALSE(QFile::exists(GetWorkspaceItemFilePath(id, kind))) << kind;
    EXPECT_TRUE(QFile::exists(GetWorkspaceItemFilePath(id, PageFileRaw)));
    EXPECT_EQ(ws.AllocatePageID(), id);
}

TEST_F(WorkspaceTest, TaskIdentifiersRestartAfterTheLargest)
{
    CWorkspace& ws = Open();
    EXPECT_EQ(ws.AllocateTaskID(), 1);
    ws.SetCurrentTaskID(2147483646);
    EXPECT_EQ(ws.AllocateTaskID(), 2147483646);
    EXPECT_EQ(ws.AllocateTaskID(), 1);
    EXPECT_EQ(ws.AllocateTaskID(), 2);
}

TEST_F(WorkspaceTest, FindItemResolvesKeys)
{
    CWorkspace& ws = Open();
    CBatch* first = NewBatch(u"First"_s);
    CBatch* second = NewBatch(u"Second"_s);
    CDocument* document = NewDocument(first, u"Doc"_s);
    CPage* inDocument = NewPage(document);
    CPage* loose = NewPage(second);
    const int32_t b1 = first->GetId();
    const int32_t b2 = second->GetId();

    const struct
    {
        int32_t batch, document, page;
        bool searchAll;
        CWorkspaceItem* expected;
    } cases[] = {
        {-1, -1, -1, false, &ws},
        {b1, -1, -1, false, first},
        {999, -1, -1, false, nullptr},
        {b1, document->GetId(), -1, false, document},
        {b1, document->GetId(), inDocument->GetId(), false, inDocument},
        {b2, -1, loose->GetId(), false, loose},
        // The item is not in the batch of the key.
        {b1, -1, loose->GetId(), false, nullptr},
        {b1, -1, loose->GetId(), true, loose},
        {b2, document->GetId(), -1, true, document},
        {b2, -1, 12345, true, second},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ws.FindItem(c.batch, c.document, c.page, c.searchAll), c.expected)
            << c.batch << "/" << c.document << "/" << c.page << (c.searchAll ? " all" : "");
    }
    EXPECT_EQ(ws.FindItem(inDocument->GetItemKey()), inDocument);
    EXPECT_EQ(loose->GetItemKey(), (CWorkspaceItemKey{b2, -1, loose->GetId()}));
    EXPECT_THROW(ws.FindItem(b1, -1, -1, true), CInternalError);
}

TEST_F(WorkspaceTest, LockArraysLockItemsAndWhatIsAboveThem)
{
    Open();
    CBatch* batch = NewBatch(u"B"_s);
    CDocument* document = NewDocument(batch, u"D"_s);
    CPage* page = NewPage(document);
    {
        CWorkspaceItemPtrArray held(page);
        CWorkspaceItemPtrArray copy(held);
        EXPECT_EQ(page->GetLockCount(), 2);
        EXPECT_TRUE(batch->IsLocked());
        EXPECT_TRUE(AnyItemIsLocked({document}));
        copy.RemoveLocked(page);
        EXPECT_THROW(copy.RemoveLocked(page), CInternalError);
        EXPECT_EQ(page->GetLockCount(), 1);
    }
    EXPECT_FALSE(batch->IsLocked());
    EXPECT_THROW(page->Unlock(), CInternalError);
}

namespace
{
// A workspace file with one batch: page 7 in a document, page 8 loose on raw image 3, and an attachment
// of the batch.
const char* const kWorkspaceWithPages = R"(<Workspace CurrentTaskID="5"><Items><Item Type="Batch"><Name>Batch</Name>
<AttachmentIDs><Item Key="notes">4</Item></AttachmentIDs>
<Items><Item Type="Document"><Name>Doc</Name><Items><Item Type="Page" Id="7"/></Items></Item>
<Item Type="Page" Id="8" RawId="3"/></Items></Item></Items></Workspace>)";
} // namespace

TEST_F(WorkspaceTest, OpeningRemovesFilesNoIdentifierUses)
{
    WriteFile(WorkspaceFile(), kWorkspaceWithPages);
    const QString profiles = GetScanProfilesFolder({});
    const struct
    {
        QString path;
        bool kept;
    } files[] = {
        {GetWorkspaceItemFilePath(8, PageFileImage), true},
        {GetWorkspaceItemFilePath(9, PageFileImage), false},
        {GetApplicationDataPath() + u"/abc.tif"_s, false},
        // The processed image supersedes the plain one.
        {GetWorkspaceItemFilePath(7, PageFileImage), false},
        {GetWorkspaceItemFilePath(7, PageFileProcessed), true},
        {GetWorkspaceItemFilePath(7, PageFileTinyThumbnail), true},
        {GetWorkspaceItemFilePath(9, PageFileSmallThumbnail), false},
        {GetWorkspaceItemFilePath(3, PageFileRaw), true},
        {GetWorkspaceItemFilePath(7, PageFileRaw), false},
        {GetAttachmentFilePath(4), true},
        {GetAttachmentFilePath(5), false},
        {profiles + u"/1.prf"_s, false},
        {profiles + u"/2.tlb"_s, false},
    };
    for (const auto& f : files)
        WriteFile(f.path);

    CWorkspace& ws = Open();
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(f.path), f.kept) << f.path.toStdString();
    EXPECT_TRUE(ws.GetPageIDs().IsUsed(7));
    EXPECT_EQ(ws.GetRawImageIDs().GetReferences(3), 1);
    EXPECT_TRUE(ws.GetAttachmentIDs().IsUsed(4));
    // Allocation starts again at 0 in every run.
    EXPECT_EQ(ws.AllocatePageID(), 0);
}

TEST_F(WorkspaceTest, PagesReadWithOneIdentifierGetFilesOfTheirOwn)
{
    WriteFile(WorkspaceFile(), R"(<Workspace><Items><Item Type="Batch"><Name>B</Name><Items>
<Item Type="Page" Id="0"/><Item Type="Page" Id="2"/><Item Type="Page" Id="0"/></Items></Item></Items></Workspace>)");
    WriteFile(GetWorkspaceItemFilePath(0, PageFileProcessed), "image 0");

    CWorkspace& ws = Open();
    CBatch* batch = static_cast<CBatch*>(ws.First());
    CPage* first = batch->GetFirstPage();
    CPage* last = batch->GetLastPage();
    EXPECT_EQ(first->Id, 0);
    // The later page moves to the first identifier no page has.
    EXPECT_EQ(last->Id, 1);
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(1, PageFileProcessed)), "image 0");

    // Freeing one page's identifier leaves the other's files alone.
    ws.FreePageID(last->Id);
    EXPECT_TRUE(QFile::exists(GetWorkspaceItemFilePath(0, PageFileProcessed)));
}

TEST_F(WorkspaceTest, WhileSomethingMissesItsFileNothingIsDeletedAndUnnamedFilesAreKeptAside)
{
    // A page's identifier or an attachment's was damaged in the file: its files lie under the old one.
    const struct
    {
        const char* what;
        const char* pageId;
        const char* attachmentId;
        const char* rawId;
    } cases[] = {
        {"a page identifier", "200", "4", "3"},
        {"an attachment identifier", "7", "40", "3"},
        {"a raw image identifier", "7", "4", "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        QByteArray file = kWorkspaceWithPages;
        file.replace("Id=\"7\"", QByteArray("Id=\"") + c.pageId + '"');
        file.replace(">4<", QByteArray(">") + c.attachmentId + '<');
        file.replace("RawId=\"3\"", QByteArray("RawId=\"") + c.rawId + '"');
        WriteFile(WorkspaceFile(), file);
        const QStringList files = {
            GetWorkspaceItemFilePath(7, PageFileProcessed),
            GetWorkspaceItemFilePath(7, PageFileTinyThumbnail),
            GetWorkspaceItemFilePath(8, PageFileImage),
            GetWorkspaceItemFilePath(3, PageFileRaw),
            GetAttachmentFilePath(4),
        };
        for (const QString& path : files)
            WriteFile(path, path.toUtf8());
        // Stray files of no page go aside too while nothing may be deleted.
        WriteFile(GetWorkspaceItemFilePath(9, PageFileImage), "stray");

        RecordingWarningSink warnings;
        Open();
        // Each file is in its place or, with its content, in the folder of this start below the kept files.
        QString runFolder;
        const QStringList keptContents = KeptFileContents(runFolder);
        for (const QString& path : files)
            EXPECT_TRUE(QFile::exists(path) || keptContents.contains(path)) << path.toStdString();
        EXPECT_FALSE(QFile::exists(GetWorkspaceItemFilePath(9, PageFileImage)));
        EXPECT_TRUE(keptContents.contains(u"stray"_s));
        ASSERT_EQ(warnings.warnings.filter(runFolder).size(), 1) << warnings.warnings.join(u'\n').toStdString();
    }
}
// Damage in the workspace file that leaves every item with its files (an identifier changed into that of
// another item) still leaves files that nothing names. None of them is deleted at start: each one goes,
// with its content, to the folder of that start below the kept files, and the operator is told.
TEST_F(WorkspaceTest, NoFileIsDeletedAtStartWhateverDamagedTheWorkspaceFile)
{
    // Two attachments, page 7 in a document, pages 8 and 9 on raw images 3 and 5.
    const QByteArray workspaceFile = R"(<Workspace><Items><Item Type="Batch"><Name>Batch</Name>
<AttachmentIDs><Item Key="notes">0</Item><Item Key="scan">1</Item></AttachmentIDs>
<Items><Item Type="Document"><Name>Doc</Name><Items><Item Type="Page" Id="7"/></Items></Item>
<Item Type="Page" Id="8" RawId="3"/><Item Type="Page" Id="9" RawId="5"/></Items></Item></Items></Workspace>)";
    const struct
    {
        const char* what;
        const char* from;
        const char* to;
        // The file that nothing names after the damage.
        std::function<QString()> unnamed;
    } cases[] = {
        {"an attachment number changed to that of another", ">1<", ">0<", [] { return GetAttachmentFilePath(1); }},
        {"a page identifier changed to that of another", "Id=\"7\"", "Id=\"8\"",
         [] { return GetWorkspaceItemFilePath(7, PageFileProcessed); }},
        {"a raw image identifier changed to that of another", "RawId=\"5\"", "RawId=\"3\"",
         [] { return GetWorkspaceItemFilePath(5, PageFileRaw); }},
        {"a page identifier changed to that of no file", "Id=\"7\"", "Id=\"70\"",
         [] { return GetWorkspaceItemFilePath(7, PageFileProcessed); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        QByteArray file = workspaceFile;
        ASSERT_TRUE(file.contains(c.from));
        WriteFile(WorkspaceFile(), file.replace(c.from, c.to));
        const QStringList files = {
            GetWorkspaceItemFilePath(7, PageFileProcessed),
            GetWorkspaceItemFilePath(7, PageFileServerThumbnail),
            GetWorkspaceItemFilePath(8, PageFileImage),
            GetWorkspaceItemFilePath(9, PageFileImage),
            GetWorkspaceItemFilePath(3, PageFileRaw),
            GetWorkspaceItemFilePath(5, PageFileRaw),
            GetAttachmentFilePath(0),
            GetAttachmentFilePath(1),
        };
        for (const QString& path : files)
            WriteFile(path, path.toUtf8());

        RecordingWarningSink warnings;
        Open();
        workspace.reset();
        QString runFolder;
        const QStringList keptContents = KeptFileContents(runFolder);
        for (const QString& path : files)
            EXPECT_TRUE(QFile::exists(path) || keptContents.contains(path)) << path.toStdString();
        EXPECT_FALSE(QFile::exists(c.unnamed()));
        EXPECT_TRUE(keptContents.contains(c.unnamed())) << keptContents.join(u", "_s).toStdString();
        ASSERT_EQ(warnings.warnings.filter(runFolder).size(), 1) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_TRUE(LogText().contains(runFolder)) << LogText().toStdString();
    }
}

namespace
{
// Every file below the application-data folder, by its path, with its content.
QMap<QString, QByteArray> FilesOfTheDataFolder()
{
    QMap<QString, QByteArray> files;
    for (QDirIterator it(GetApplicationDataPath(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        files.insert(path, ReadFile(path));
    }
    return files;
}

// The items below the workspace, each before the items below it.
QList<CWorkspaceItem*> ItemsBelow(const CWorkspaceItem* parent)
{
    QList<CWorkspaceItem*> items;
    for (CWorkspaceItem* child = parent->First(); child; child = child->Next())
        items << child << ItemsBelow(child);
    return items;
}

// A file that an item names: one of its attachments, or a page's image or the raw image it is cut from.
struct CNamedFile
{
    const CWorkspaceItem* Item;
    QString What;
    QString Path;
    // The raw image of a multi-page file is shared by its pages; every other file has one owner.
    bool Shared = false;
};

QList<CNamedFile> NamedFiles(CWorkspace& workspace)
{
    QList<CNamedFile> files;
    for (const CWorkspaceItem* item : QList<CWorkspaceItem*>{&workspace} + ItemsBelow(&workspace)) {
        const CMap<CUnicodeString, int32_t>& ids = item->AttachmentIDs;
        for (int32_t p = ids.GetFirstPosition(); p >= 0; p = ids.GetNextPosition(p))
            files.append({item, u"attachment "_s + ids.GetKeyAt(p), GetAttachmentFilePath(ids.GetValueAt(p))});
        if (item->GetType() != ItemType::Page)
            continue;
        const auto* page = static_cast<const CPage*>(item);
        files.append({item, u"image"_s, GetWorkspaceItemFilePath(page->Id, PageFileProcessed)});
        if (page->RawId != -1)
            files.append({item, u"raw image"_s, GetWorkspaceItemFilePath(page->RawId, PageFileRaw), true});
    }
    return files;
}

// What each file that an item names held when it was read from the file: the content of the file of the
// identifier it was read with. Attachments by their names, pages in their order.
QMap<QString, QByteArray> ContentsNamedIn(const QByteArray& workspaceFile)
{
    QMap<QString, QByteArray> contents;
    const QString text = QString::fromUtf8(workspaceFile);
    for (const QRegularExpressionMatch& m : QRegularExpression(uR"re(Key="(\w+)">(\d+)<)re"_s).globalMatch(text))
        contents.insert(u"attachment "_s + m.captured(1), "attachment " + m.captured(2).toUtf8());
    int page = 0;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(uR"re(Type="Page" Id="(\d+)"(?: RawId="(\d+)")?)re"_s).globalMatch(text)) {
        contents.insert(u"image of page "_s + QString::number(page), "image " + m.captured(1).toUtf8());
        if (m.hasCaptured(2))
            contents.insert(u"raw image of page "_s + QString::number(page), "raw " + m.captured(2).toUtf8());
        ++page;
    }
    return contents;
}
} // namespace

// An item whose identifier was changed in the file into that of another item (a page's, an attachment's, a
// raw image's) keeps what it named: a page or an attachment gets a copy of the files under a new identifier,
// a raw image, which pages share, stays while a page names it. The start writes over no file and removes
// none (a file that nothing names any more goes, whole, to the kept files), and removing items afterwards
// takes only the files of the items removed.
TEST_F(WorkspaceTest, AnItemReadWithAnotherItemsIdentifierWritesOverAndRemovesNoFile)
{
    // The workspace has attachment w. Batch A: attachment a; page 0 with attachment p, page 1, and in a
    // document with attachments d and e pages 2 and 4, cut from one file (raw image 0). Batch B: page 3 on
    // raw image 1.
    const QByteArray workspaceFile = R"(<Workspace><AttachmentIDs><Item Key="w">0</Item></AttachmentIDs><Items>
<Item Type="Batch"><Name>A</Name><AttachmentIDs><Item Key="a">1</Item></AttachmentIDs><Items>
<Item Type="Page" Id="0"><AttachmentIDs><Item Key="p">2</Item></AttachmentIDs></Item><Item Type="Page" Id="1"/>
<Item Type="Document"><Name>Doc</Name><AttachmentIDs><Item Key="d">3</Item><Item Key="e">4</Item></AttachmentIDs>
<Items><Item Type="Page" Id="2" RawId="0"/><Item Type="Page" Id="4" RawId="0" RawIndex="1"/></Items></Item>
</Items></Item>
<Item Type="Batch"><Name>B</Name><Items><Item Type="Page" Id="3" RawId="1"/></Items></Item></Items></Workspace>)";
    const struct
    {
        const char* what;
        QList<std::pair<const char*, const char*>> damage;
    } cases[] = {
        {"the last page takes the first page's identifier", {{"Page\" Id=\"3\"", "Page\" Id=\"0\""}}},
        {"the first page takes the last page's identifier", {{"Page\" Id=\"0\"", "Page\" Id=\"3\""}}},
        {"a page takes the identifier of the page after it", {{"Page\" Id=\"1\"", "Page\" Id=\"2\""}}},
        {"a page takes the identifier of the page before it", {{"Page\" Id=\"2\"", "Page\" Id=\"1\""}}},
        {"two pages take one page's identifier",
         {{"Page\" Id=\"1\"", "Page\" Id=\"0\""}, {"Page\" Id=\"3\"", "Page\" Id=\"0\""}}},
        {"a page of another batch takes the raw image of a file", {{"RawId=\"1\"", "RawId=\"0\""}}},
        {"a page of a file takes the raw image of another file", {{"Id=\"4\" RawId=\"0\"", "Id=\"4\" RawId=\"1\""}}},
        {"the pages of two files take each other's raw images",
         {{"RawId=\"1\"", "RawId=\"9\""}, {"RawId=\"0\"", "RawId=\"1\""}, {"RawId=\"9\"", "RawId=\"0\""}}},
        {"a document's attachment takes its batch's attachment", {{"\"d\">3<", "\"d\">1<"}}},
        {"a batch's attachment takes the workspace's attachment", {{"\"a\">1<", "\"a\">0<"}}},
        {"a page's attachment takes the attachment of a document", {{"\"p\">2<", "\"p\">4<"}}},
        {"two names of one item take one attachment", {{"\"e\">4<", "\"e\">3<"}}},
        {"three items take one attachment", {{"\"a\">1<", "\"a\">0<"}, {"\"p\">2<", "\"p\">0<"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        QByteArray file = workspaceFile;
        for (const auto& [from, to] : c.damage) {
            ASSERT_TRUE(file.contains(from));
            file.replace(from, to);
        }
        WriteFile(WorkspaceFile(), file);
        for (int32_t id = 0; id <= 4; ++id) {
            const QByteArray number = QByteArray::number(id);
            WriteFile(GetWorkspaceItemFilePath(id, PageFileProcessed), "image " + number);
            WriteFile(GetWorkspaceItemFilePath(id, PageFileSmallThumbnail), "preview " + number);
            WriteFile(GetAttachmentFilePath(id), "attachment " + number);
        }
        for (int32_t id = 0; id <= 1; ++id)
            WriteFile(GetWorkspaceItemFilePath(id, PageFileRaw), "raw " + QByteArray::number(id));
        const QMap<QString, QByteArray> before = FilesOfTheDataFolder();

        CWorkspace& ws = Open();
        // Each file is in its place as it was or, whole, in the folder of this start below the kept files.
        QString runFolder;
        KeptFileContents(runFolder);
        const QString dataFolder = GetApplicationDataPath();
        for (auto it = before.begin(); it != before.end(); ++it) {
            const QString kept = runFolder + it.key().mid(dataFolder.size());
            const bool inPlace = QFile::exists(it.key()) && ReadFile(it.key()) == it.value();
            const bool keptWhole = !runFolder.isEmpty() && QFile::exists(kept) && ReadFile(kept) == it.value();
            EXPECT_TRUE(inPlace || keptWhole) << it.key().toStdString();
        }
        // Every item has what it was read with, and no two items share a file but pages of one raw image.
        const QMap<QString, QByteArray> named = ContentsNamedIn(file);
        QList<const CWorkspaceItem*> pages;
        for (const CWorkspaceItem* item : ItemsBelow(&ws)) {
            if (item->GetType() == ItemType::Page)
                pages << item;
        }
        QMap<std::pair<const CWorkspaceItem*, QString>, QByteArray> held;
        QSet<QString> owned;
        for (const CNamedFile& f : NamedFiles(ws)) {
            // Attachments have names of their own; a page's images are known by its place.
            const QString what = f.What.startsWith(u"attachment"_s)
                                     ? f.What
                                     : f.What + u" of page "_s + QString::number(pages.indexOf(f.Item));
            ASSERT_TRUE(named.contains(what)) << what.toStdString();
            EXPECT_EQ(ReadFile(f.Path), named[what]) << what.toStdString();
            EXPECT_TRUE(f.Shared || !owned.contains(f.Path))
                << what.toStdString() << " shares " << f.Path.toStdString();
            owned << f.Path;
            held.insert({f.Item, f.What}, ReadFile(f.Path));
        }
        EXPECT_EQ(held.size(), named.size());

        // The pages, the documents and the batches go one by one for good; what the items that stay name
        // stays as it was.
        QList<CWorkspaceItem*> removals;
        for (const int32_t type : {ItemType::Page, ItemType::Document, ItemType::Batch}) {
            for (CWorkspaceItem* item : ItemsBelow(&ws)) {
                if (item->GetType() == type)
                    removals << item;
            }
        }
        for (CWorkspaceItem* removed : removals) {
            const std::string name = removed->GetName().toStdString();
            if (removed->GetType() == ItemType::Batch)
                ws.DeleteBatch(static_cast<CBatch*>(removed), false);
            else
                removed->GetBatch()->RemoveItems({removed}, false);
            ws.UndoStack.Clear();
            for (const CNamedFile& f : NamedFiles(ws)) {
                EXPECT_EQ(ReadFile(f.Path).toStdString(), held.value({f.Item, f.What}).toStdString())
                    << f.What.toStdString() << " after " << name;
            }
        }
    }
}
