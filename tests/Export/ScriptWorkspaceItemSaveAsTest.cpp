/*
 * Runs SaveAs from JScript and VBScript on a batch, a document and single pages, and checks the
 * answer of the script and the image files on disk. SetUp builds a small batch and registers the
 * page image saver, the script prefixes bind its items to short variables, and PageSizes reads a
 * saved file back. The prefixes find the items by position, so the order in which SetUp creates
 * them must not change.
 */
#include "Export/PageImageFile.h"
#include "Platform/Image/ImageTestSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Workspace/PageTestSupport.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
// The pages of an image file by their sizes ("40x30,20x10").
QString PageSizes(const QString& path)
{
    // The file is opened again from disk, so the result tells what was really written, page by
    // page and in order.
    const CPtr<Image::IImageDocument> file = Image::CreateImageServices()->OpenImageFile(path, 0);
    QStringList sizes;
    for (int32_t i = 0; i < file->GetPageCount(); ++i) {
        const Image::CImageInfo info = file->GetPage(i)->GetImageInfo();
        sizes << QString::number(info.Width) + u'x' + QString::number(info.Height);
    }
    return sizes.join(u',');
}

class CLockedShell : public CFakeApplicationShell
{
public:
    // Stands for a workplace where batch types are locked; everything else behaves as in the fake
    // shell.
    bool AreBatchTypesLocked() const override { return true; }
};

// The batch "Mail": the document "Letter" with a 40 × 30 and a 20 × 10 page, a loose 30 × 30 page, the
// document "Empty" without pages. Pages are saved through the saver the program registers.
class ScriptWorkspaceItemSaveAsTest : public ScriptObjectsTest
{
protected:
    void SetUp() override
    {
        // The base makes the workspace and the batch that the lines below fill.
        ScriptObjectsTest::SetUp();
        Image::RegisterImageClasses();
        // Registered for the program as a whole, so TearDown has to take it back.
        RegisterPageImageFileSaver();
        CDocument* letter = NewDocument(batch, u"Letter"_s);
        // The sizes differ from page to page, so that a list of sizes identifies the pages and
        // their order.
        NewImagePage(letter, Image::CT_BlackWhite, 40, 30);
        NewImagePage(letter, Image::CT_Color, 20, 10);
        NewImagePage(batch, Image::CT_Gray, 30, 30);
        NewDocument(batch, u"Empty"_s);
        folder = GetApplicationDataPath() + u"/saved"_s;
        FileSystem::CreateFolder(folder);
    }
    void TearDown() override
    {
        UnregisterPageImageFileSaver();
        ScriptObjectsTest::TearDown();
    }

    // Writes the pattern directly as the page's image file, under the id the page was given,
    // without going through an import.
    void NewImagePage(CWorkspaceItem* parent, Image::TColorType type, int width, int height)
    {
        PageImageTest::WritePageFile(NewPage(parent)->Id, PageFileImage, PageImageTest::Pattern(type, width, height));
    }

    QString folder;
};

// M: the batch, L: the document, P: the loose page, E: the empty document, O: tif options.
const QString JPrefix = u"var M = Batches.Item(0); var L = M.Children.Item(0); var P = M.Children.Item(1); "
                        u"var E = M.Children.Item(2); var O = NewImageSavingOptions(); O.Format = 'tif'; "_s;
// VBScript needs Set for objects and a line for each statement, hence the line breaks where
// JScript has semicolons.
const QString VPrefix = u"Set M = Batches.Item(0)\nSet L = M.Children.Item(0)\nSet P = M.Children.Item(1)\n"
                        u"Set E = M.Children.Item(2)\nSet O = NewImageSavingOptions()\nO.Format = \"tif\"\n"_s;
} // namespace

TEST_F(ScriptWorkspaceItemSaveAsTest, SavesTheItemsPagesInTreeOrder)
{
    struct CCase
    {
        QString language;
        QString code;
        QString expected;
        QString file;
        QString pages;
    };
    // The order of the rows matters: the "file exists" row needs the batch.tif that the first row
    // has saved. A call without a result answers "undefined" in JScript and an empty text in
    // VBScript. Rows that expect an error have no file to read back.
    const std::vector<CCase> cases = {
        {u"JScript"_s, u"M.SaveAs(F + 'batch.tif', O)"_s, u"undefined"_s, u"batch.tif"_s, u"40x30,20x10,30x30"_s},
        {u"VBScript"_s, u"L.SaveAs F & \"letter.tif\", O"_s, u""_s, u"letter.tif"_s, u"40x30,20x10"_s},
        {u"JScript"_s, u"L.Children.Item(1).SaveAs(F + 'page.tif')"_s, u"undefined"_s, u"page.tif"_s, u"20x10"_s},
        {u"VBScript"_s, u"P.SaveAs F & \"loose.tif\""_s, u""_s, u"loose.tif"_s, u"30x30"_s},
        {u"JScript"_s, u"E.SaveAs(F + 'empty.tif')"_s, ScriptError(u"ERR_PY_NO_PAGE_SAVING"_s), {}, {}},
        {u"VBScript"_s, u"E.SaveAs F & \"empty.tif\""_s, ScriptError(u"ERR_PY_NO_PAGE_SAVING"_s), {}, {}},
        // The saving's own checks reach the script.
        {u"JScript"_s,
         u"M.SaveAs(F + 'batch.tif', O)"_s,
         ScriptError(u"ERR_PY_IMAGE_FILE_EXISTS"_s, {folder + u"/batch.tif"_s}),
         {},
         {}},
        {u"JScript"_s,
         u"O.Format = 'png'; L.SaveAs(F + 'letter.png', O)"_s,
         ScriptError(u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s),
         {},
         {}},
    };
    for (const CCase& c : cases) {
        const bool vb = c.language == u"VBScript"_s;
        // The folder ends in a slash so that the cases can simply append a file name to F.
        const QString files = vb ? u"F = \""_s + folder + u"/\"\n"_s : u"var F = '"_s + folder + u"/'; "_s;
        EXPECT_EQ(Answer(NewRun(), {c.language, (vb ? VPrefix : JPrefix) + files + c.code, {}}), c.expected)
            << c.code.toStdString();
        if (!c.file.isEmpty()) {
            EXPECT_EQ(PageSizes(folder + u'/' + c.file), c.pages) << c.code.toStdString();
        }
    }
    QStringList written = QDir(folder).entryList(QDir::Files);
    written.sort();
    // Besides the four saved files nothing may be there: the refused empty.tif and letter.png must
    // not leave an empty or partial file.
    EXPECT_EQ(written, (QStringList{u"batch.tif"_s, u"letter.tif"_s, u"loose.tif"_s, u"page.tif"_s}));
    // Saving changes nothing of the workspace.
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
}

TEST_F(ScriptWorkspaceItemSaveAsTest, LockedBatchTypesRefuseABatchOfAnUnknownType)
{
    auto* unknown =
        new CBatch(workspace->AllocateBatchItemID(), u"{no such type}"_s, u"Unknown"_s, {}, 2, -1, false, {});
    workspace->AppendChild(unknown);
    workspace->RegisterBatch(unknown);
    // Refreshes what the batch knows about its type, which does not exist here, so that the lock
    // applies to it.
    unknown->UpdateTypeExists();
    NewImagePage(unknown, Image::CT_Gray, 10, 10);
    // Item 1 is the new batch, since "Mail" was there first as item 0, and U is its single page.
    const QString U = u"var U = Batches.Item(1).Children.Item(0); "_s;
    const QString F = u"var F = '"_s + folder + u"/'; "_s;

    CLockedShell locked;
    SetApplicationShell(&locked);
    // The lock reaches a page inside the unknown batch as well as the batch itself, while the
    // letter of the known type can still be saved.
    RunCases(NewRun(), {
                           {u"JScript"_s, JPrefix + U + F + u"U.SaveAs(F + 'u.tif')"_s,
                            ScriptError(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s)},
                           {u"VBScript"_s, u"Batches.Item(1).SaveAs \""_s + folder + u"/u.tif\""_s,
                            ScriptError(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s)},
                           {u"JScript"_s, JPrefix + F + u"L.SaveAs(F + 'letter.tif')"_s, u"undefined"_s},
                       });
    // The locked shell is a local object, so the fixture's own shell has to be back in place
    // before the test ends.
    SetApplicationShell(&applicationShell);
    EXPECT_FALSE(QFile::exists(folder + u"/u.tif"_s));
    EXPECT_TRUE(QFile::exists(folder + u"/letter.tif"_s));
    // The same script that was refused above now succeeds, which shows that the lock alone had
    // stopped it.
    RunCases(NewRun(), {{u"JScript"_s, JPrefix + U + F + u"U.SaveAs(F + 'u.tif')"_s, u"undefined"_s}});
    EXPECT_EQ(PageSizes(folder + u"/u.tif"_s), u"10x10"_s);
}
