/*
 * Runs page transformations from JScript and VBScript on a page, a document or a whole batch, and
 * checks the answer the script gets, the resulting image sizes and pixels, and what undo and redo
 * bring back. SetUp builds two small pages and clears the undo stack; Answer runs a case, and
 * Sizes then reads the batch back as text. The table loops call Restart before each case and read
 * the pages anew, so no case sees the changes of another. A page's Id serves as the sign that its
 * image was replaced.
 */
#include "Platform/Image/ImageTestSupport.h"
#include "Services/Settings/Setup.h"
#include "Workspace/PageTestSupport.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;
using ImageTest::PixelAt;

namespace
{
// The document "Letter" of the batch "Mail" holds a black-and-white page, then a colour page, both 40 × 30.
class ScriptPageTransformsTest : public ScriptObjectsTest
{
protected:
    // The undo stack is cleared last, after the pages are made. CanUndo is then true only for what
    // a script did, which the refusal checks rely on.
    void SetUp() override
    {
        ScriptObjectsTest::SetUp();
        Image::RegisterImageClasses();
        letter = NewDocument(batch, u"Letter"_s);
        bw = NewImagePage(Image::CT_BlackWhite, 40, 30);
        colour = NewImagePage(Image::CT_Color, 40, 30);
        workspace->UndoStack.Clear();
    }

    // Without a parent the page goes into the letter, so the letter must exist by then. The image
    // file is written under the Id the new page has just been given.
    CPage* NewImagePage(Image::TColorType type, int width, int height, CWorkspaceItem* parent = nullptr)
    {
        CPage* page = NewPage(parent ? parent : letter);
        PageImageTest::WritePageFile(page->Id, PageFileImage, PageImageTest::Pattern(type, width, height));
        return page;
    }

    // The pages of the batch in tree order, by the size of their images ("40x30,30x40").
    QString Sizes() const
    {
        // Walks two levels: a page lying directly in the batch is added itself, and the children
        // of each document follow in their order. The cast to CPage is sound as long as documents
        // hold nothing but pages.
        QStringList sizes;
        for (CWorkspaceItem* document = batch->First(); document; document = document->Next()) {
            const auto add = [&sizes](CWorkspaceItem* item) {
                const CPtr<Image::IImage> image = static_cast<CPage*>(item)->GetImage();
                const Image::CImageInfo info = image->GetImageInfo();
                sizes << QString::number(info.Width) + u'x' + QString::number(info.Height);
            };
            if (document->GetType() == ItemType::Page)
                add(document);
            for (CWorkspaceItem* page = document->First(); page; page = page->Next())
                add(page);
        }
        return sizes.join(u',');
    }

    CDocument* letter = nullptr;
    CPage* bw = nullptr;
    CPage* colour = nullptr;
};

// M: the batch, L: the document, B: its black-and-white page, C: its colour page, R: a rectangle.
const QString JPrefix = u"var M = Batches.Item(0); var L = M.Children.Item(0); var B = L.Children.Item(0); "
                        u"var C = L.Children.Item(1); var R = NewPageRect(); "_s;
// The same names in VBScript, where objects need Set and each statement ends with a line break.
// Most cases set just Right and Bottom of R and count on Left and Top starting at 0.
const QString VPrefix = u"Set M = Batches.Item(0)\nSet L = M.Children.Item(0)\nSet B = L.Children.Item(0)\n"
                        u"Set C = L.Children.Item(1)\nSet R = NewPageRect()\n"_s;

// One case: the code, the answer, and the sizes of the batch's pages afterwards.
struct CTransformCase
{
    QString language;
    QString code;
    QString expected;
    QString sizes;
};

// The message takes three parameters: the refused value and two zeros. Errors about a null
// rectangle use other parameters, so they are built separately.
QString InvalidArgument(int32_t value)
{
    return ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {QString::number(value), u"0"_s, u"0"_s});
}
} // namespace

// A table over both languages: each row names a call, its answer and the page sizes afterwards. It
// covers the limits from both sides, the last accepted value and the first refused one, where the
// call has such a limit.
TEST_F(ScriptPageTransformsTest, ArgumentsAndRefusalsPerTransformation)
{
    const QString same = u"40x30,40x30"_s;
    const QString J = u"JScript"_s;
    const QString V = u"VBScript"_s;
    // A rectangle that merely reaches past the page is cut to it, but one that misses it is
    // refused. Left 40 on a page 40 wide already misses it, since the columns end at 39.
    const QString outside = ScriptError(u"ERR_PY_RECT_OUTSIDE_PAGE"_s);
    // A split needs something on both sides, so position 0 and a position equal to the full side
    // are refused: 40 for the width, 30 for the height.
    const QString split = ScriptError(u"ERR_PY_SPLIT_POS_OUTSIDE_PAGE"_s);
    // Scale(81280) on a page 40 wide gives 40 × 812.8 = 32512, the first width refused; FreeScale
    // is refused at 32512 for either side as well.
    const QString tooLarge = ScriptError(u"ERR_PY_MAX_PAGE_DIMENSIONS_REACHED"_s);
    // Each channel runs from 0 to 255, and the three bad cases try one channel each: red 256,
    // green -1 and blue 300.
    const QString badColour = ScriptError(u"ERR_PY_INVALID_COLOR_ARGUMENT"_s);
    // Erase and Crop report a null or Nothing rectangle with this text. An object of the wrong
    // kind, and a null given to Invert, get the general "Invalid argument." instead.
    const QString nullRect = ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {u"0"_s, QString(), QString()});
    // Crop from 30, 20 to 60, 40 keeps the 10 × 10 corner inside the page. SplitHorizontal(10)
    // divides the width into 10 and 30; SplitVertical(29) divides the height into 29 and 1.
    // ChangeResolution(6400) turns 40 × 30 into 853 × 640, a factor of 6400 / 300, and resolution
    // 1 would round the sides to nothing, so they stop at 1. In FreeScale -1 leaves a value as it
    // is, so -1, 15 gives 40 × 15, while 0 and -2 are refused.
    const std::vector<CTransformCase> cases = {
        {J, u"C.Rotate(90)"_s, u"undefined"_s, u"40x30,30x40"_s},
        {V, u"C.Rotate(-90)"_s, u""_s, u"40x30,30x40"_s},
        {J, u"L.Rotate(-360)"_s, u"undefined"_s, same},
        {J, u"L.Rotate(361)"_s, InvalidArgument(361), same},
        {V, u"C.Rotate(-361)"_s, InvalidArgument(-361), same},
        {J, u"M.FlipHorizontal(); M.FlipVertical(); M.ConvertToBW(); r = 1"_s, u"1"_s, same},
        {J, u"L.Invert(); r = 1"_s, u"1"_s, same},
        {J, u"R.Right = 10; R.Bottom = 10; C.Invert(R); r = 1"_s, u"1"_s, same},
        {J, u"C.Invert(null)"_s, u"!Invalid argument."_s, same},
        {J, u"C.Invert(C)"_s, u"!Invalid argument."_s, same},
        {V, u"C.Invert(NewImageSavingOptions())"_s, u"!Invalid argument."_s, same},
        {J, u"C.Invert(NewImageSavingOptions().Rect); r = 1"_s, u"1"_s, same},
        {J, u"L.Descew(true, 'False', 'True'); B.Descew(); r = 1"_s, u"1"_s, same},
        {J, u"B.Despeckle(3); B.Despeckle(); r = 1"_s, u"1"_s, same},
        {J, u"L.Despeckle()"_s, ScriptError(u"ERR_PY_CANT_DESPECKLE_COLOR_IMAGE"_s), same},
        {J, u"R.Right = 10; R.Bottom = 10; C.Erase(R, 255, 0, 0); C.Erase(R); C.Erase(R, 1); r = 1"_s, u"1"_s, same},
        {J, u"R.Right = 10; R.Bottom = 10; C.Erase(R, 256)"_s, badColour, same},
        {V, u"R.Right = 10: R.Bottom = 10: C.Erase R, 0, -1"_s, badColour, same},
        {J, u"R.Right = 10; R.Bottom = 10; C.Erase(R, 0, 0, 300)"_s, badColour, same},
        {J, u"C.Erase(null)"_s, nullRect, same},
        {V, u"C.Erase Nothing"_s, nullRect, same},
        {J, u"C.Erase(M)"_s, u"!Invalid argument."_s, same},
        {J, u"R.Left = 50; R.Right = 60; R.Bottom = 10; C.Erase(R)"_s, outside, same},
        {J, u"R.Left = 30; R.Right = 60; R.Top = 20; R.Bottom = 40; L.Crop(R)"_s, u"undefined"_s, u"10x10,10x10"_s},
        {V, u"R.Left = 40: R.Right = 60: R.Bottom = 10: L.Crop R"_s, outside, same},
        {J, u"C.Crop(null)"_s, nullRect, same},
        {J, u"C.SplitHorizontal(10)"_s, u"undefined"_s, u"40x30,10x30,30x30"_s},
        {V, u"L.SplitVertical(29)"_s, u""_s, u"40x29,40x1,40x29,40x1"_s},
        {J, u"C.SplitHorizontal(0)"_s, split, same},
        {J, u"C.SplitHorizontal(40)"_s, split, same},
        {V, u"C.SplitVertical(30)"_s, split, same},
        // One page too narrow for the position refuses the whole batch.
        {J, u"C.Rotate(90); M.SplitHorizontal(35)"_s, split, u"40x30,30x40"_s},
        {J, u"C.ChangeResolution(6400)"_s, u"undefined"_s, u"40x30,853x640"_s},
        {J, u"L.ChangeResolution(1)"_s, u"undefined"_s, u"1x1,1x1"_s},
        {J, u"C.ChangeResolution(6401)"_s, InvalidArgument(6401), same},
        {V, u"C.ChangeResolution(0)"_s, InvalidArgument(0), same},
        {J, u"L.Scale(50)"_s, u"undefined"_s, u"20x15,20x15"_s},
        {J, u"C.Scale(0)"_s, InvalidArgument(0), same},
        {V, u"C.Scale(-5)"_s, InvalidArgument(-5), same},
        {J, u"C.Scale(81280)"_s, tooLarge, same},
        // 40 and 30 × 429496730 pass 2^32: in 32 bits they would wrap to 16 and 12 and look small.
        {J, u"C.Scale(429496730)"_s, tooLarge, same},
        {J, u"C.FreeScale(-1, -1, -1); r = 1"_s, u"1"_s, same},
        {J, u"C.FreeScale(80, 60, -1)"_s, u"undefined"_s, u"40x30,80x60"_s},
        {V, u"C.FreeScale -1, 15, 600"_s, u""_s, u"40x30,40x15"_s},
        {J, u"C.FreeScale(0, 100, 300)"_s, InvalidArgument(0), same},
        {J, u"C.FreeScale(100, -2, 300)"_s, InvalidArgument(-2), same},
        {J, u"C.FreeScale(32512, -1, -1)"_s, tooLarge, same},
        {V, u"C.FreeScale -1, 32512, -1"_s, tooLarge, same},
        {J, u"C.FreeScale(100, 100, 6401)"_s, InvalidArgument(6401), same},
        {J, u"C.FreeScale(100, 100, 0)"_s, InvalidArgument(0), same},
    };
    for (const CTransformCase& c : cases) {
        Restart();
        // Read after Restart, as the Ids to compare with are those of this case's own pages.
        const int32_t bwId = bw->Id;
        const int32_t colourId = colour->Id;
        const QString prefix = c.language == V ? VPrefix : JPrefix;
        EXPECT_EQ(Answer(NewRun(), {c.language, prefix + c.code, c.expected}), c.expected)
            << c.language.toStdString() << ": " << c.code.toStdString();
        EXPECT_EQ(Sizes(), c.sizes) << c.code.toStdString();
        // The size condition leaves out the case that rotates a page before its refused split:
        // that rotation did succeed, so it changed an Id and left a step to undo.
        if (c.expected.startsWith(u'!') && c.sizes == same) {
            // A refused call changes no page and leaves nothing to undo.
            EXPECT_EQ(bw->Id, bwId) << c.code.toStdString();
            EXPECT_EQ(colour->Id, colourId) << c.code.toStdString();
            EXPECT_FALSE(workspace->UndoStack.CanUndo()) << c.code.toStdString();
        }
    }
}

// One call on a document changes two pages, yet must make a single undo step, and its result must
// survive saving and opening again.
TEST_F(ScriptPageTransformsTest, ATransformationIsOneUndoStepAndReachesTheSavedWorkspace)
{
    // Each entry holds the language, a colon and the code. The first section is the language;
    // section from 1 on returns the rest, even if the code had colons of its own.
    for (const QString& code : {u"JScript:L.Rotate(90)"_s, u"VBScript:L.Rotate(90)"_s}) {
        Restart();
        const QString language = code.section(u':', 0, 0);
        const int32_t bwId = bw->Id;
        const int32_t colourId = colour->Id;
        const QString prefix = language == u"VBScript"_s ? VPrefix : JPrefix;
        // Success reads "undefined" in JScript and an empty text in VBScript, so the check asks
        // just that the answer is no error.
        ASSERT_EQ(Answer(NewRun(), {language, prefix + code.section(u':', 1), {}}).startsWith(u'!'), false);
        EXPECT_EQ(Sizes(), u"30x40,30x40"_s);
        // Kept for the comparison after the workspace is opened again, when the turned pages must
        // be found under these Ids.
        const int32_t bwTurned = bw->Id;
        const int32_t colourTurned = colour->Id;
        EXPECT_NE(bwTurned, bwId);
        EXPECT_NE(colourTurned, colourId);

        // Both pages come back with one undo.
        workspace->UndoStack.Undo();
        EXPECT_EQ(Sizes(), u"40x30,40x30"_s);
        // The old Ids are back, so undo returned to the former images and did not turn the new
        // ones a second time.
        EXPECT_EQ(bw->Id, bwId);
        EXPECT_EQ(colour->Id, colourId);
        EXPECT_FALSE(workspace->UndoStack.CanUndo());
        // Brings back the turned state, since that is what has to be saved next.
        workspace->UndoStack.Redo();
        EXPECT_EQ(Sizes(), u"30x40,30x40"_s);

        workspace->Save();
        Open();
        // Sizes walks from batch, so it must point into the workspace just opened. The pages below
        // are reached through it as well, not through bw and colour, which were set before.
        batch = static_cast<CBatch*>(workspace->First());
        EXPECT_EQ(Sizes(), u"30x40,30x40"_s);
        EXPECT_EQ(static_cast<CPage*>(batch->First()->First())->Id, bwTurned);
        EXPECT_EQ(static_cast<CPage*>(batch->First()->Last())->Id, colourTurned);
    }
}

// Compares pixels inside and outside the erased rectangle, since the page size cannot show which
// colour was used.
TEST_F(ScriptPageTransformsTest, EraseFillsWithTheGivenColourOrTheSetting)
{
    struct CCase
    {
        QString language;
        QString code;
        QList<int> rgb;
    };
    // With no channel given the colour comes from the setting. As soon as one is given, the
    // missing ones count as 0, and so does undefined: 10, undefined, 30 gives 10, 0, 30.
    const std::vector<CCase> cases = {
        {u"JScript"_s, u"C.Erase(R)"_s, {0, 255, 0}},
        {u"JScript"_s, u"C.Erase(R, 255)"_s, {255, 0, 0}},
        {u"JScript"_s, u"C.Erase(R, 1, 2, 3)"_s, {1, 2, 3}},
        {u"JScript"_s, u"C.Erase(R, 10, undefined, 30)"_s, {10, 0, 30}},
        {u"VBScript"_s, u"C.Erase R, 10"_s, {10, 0, 0}},
        {u"VBScript"_s, u"C.Erase R"_s, {0, 255, 0}},
    };
    for (const CCase& c : cases) {
        Restart();
        // Green sits in the middle byte, so the expected colour is the same whichever end of the
        // number holds red.
        CSetup<uint32_t>(u"Shell/PageView"_s, u"EraserColor"_s, 0).Set(0x00FF00);
        // Taken before the script runs, to have the untouched pixels for the comparison outside
        // the rectangle.
        const CPtr<Image::IImage> before = colour->GetImage();
        const QString rect =
            c.language == u"VBScript"_s ? u"R.Right = 10: R.Bottom = 10\n"_s : u"R.Right = 10; R.Bottom = 10; "_s;
        const QString prefix = c.language == u"VBScript"_s ? VPrefix : JPrefix;
        const QString answer = Answer(NewRun(), {c.language, prefix + rect + c.code, {}});
        ASSERT_TRUE(answer == u"undefined"_s || answer.isEmpty()) << c.code.toStdString() << answer.toStdString();
        const CPtr<Image::IImage> after = colour->GetImage();
        l_uint32 expected = 0;
        // Packs the three channels into one 32-bit Leptonica pixel, the form in which PixelAt's
        // value is compared.
        composeRGBPixel(c.rgb[0], c.rgb[1], c.rgb[2], &expected);
        EXPECT_EQ(PixelAt(*after, 2, 2), expected) << c.code.toStdString();
        // With Right and Bottom at 10 the last erased pixel is 9, 9; the check at 20, 20 shows
        // that the fill stopped.
        EXPECT_EQ(PixelAt(*after, 9, 9), expected) << c.code.toStdString();
        EXPECT_EQ(PixelAt(*after, 20, 20), PixelAt(*before, 20, 20)) << c.code.toStdString();
    }
}

TEST_F(ScriptPageTransformsTest, EachPageRunsItsEventsWhileThePagesWaitingStayLocked)
{
    // The batch type's scripts, run by the script host, log their runs in the workspace's properties; the
    // transforming script tries to delete the page that waits for its turn.
    const CRegisteredScriptHost host;
    // Each script adds its entry to the text left by the runs before it. The Has test covers the
    // first run, when the property does not exist yet.
    const QString log = u"var log = ScriptProperties.Has('runs') ? ScriptProperties.Value('runs') + ';' : ''; "
                        u"var p = ScriptItems.Item(0); "_s;
    CBatchType& type = *workspace->BatchTypes.FindByUID({});
    AddBatchTypeScript(
        type, u"Transforming"_s, ScriptEvent::OnPageTransforming,
        log + u"var waiting = ''; if (p.Next !== null) { try { DeleteItem(p.Next); waiting = ' deleted'; } "
              u"catch (e) { waiting = ' locked'; } } "
              u"ScriptProperties.Set('runs', log + '8 ' + ScriptEnvInfo + ':' + p.Name + waiting);"_s);
    // This script leaves p.Next alone, so its entries carry no word about a waiting page.
    AddBatchTypeScript(type, u"Transformed"_s, ScriptEvent::OnPageTransformed,
                       log + u"ScriptProperties.Set('runs', log + '9 ' + ScriptEnvInfo + ':' + p.Name);"_s);
    RunCases(NewRun(), {{u"JScript"_s, JPrefix + u"L.FlipVertical(); r = 1"_s, u"1"_s}});
    // The order shows that page 1 passes both events before page 2 begins. Page 2 has no next
    // page, so nothing follows its name.
    EXPECT_EQ(workspace->CustomProperties->Get(u"runs"_s),
              u"8 FlipVertical:Page 1 locked;9 FlipVertical:Page 1;8 FlipVertical:Page 2;9 FlipVertical:Page 2"_s);
    // The locks last no longer than the call: both pages must be free again once it returns.
    EXPECT_FALSE(colour->IsLocked());
    EXPECT_FALSE(bw->IsLocked());
}

// Checks the size limit at its exact edge with a long strip one pixel high, which keeps the images
// small.
TEST_F(ScriptPageTransformsTest, TheResultMustStayWithinThePageSizeLimit)
{
    const QString tooLarge = ScriptError(u"ERR_PY_MAX_PAGE_DIMENSIONS_REACHED"_s);
    struct CCase
    {
        int width;
        QString code;
        QString expected;
        QString size;
    };
    // 22000 × 1.5 = 33000 is over the limit and leaves the page as it was. 21674 × 1.5 = 32511 is
    // the largest width allowed, and the height of 1.5 is rounded up to 2.
    const std::vector<CCase> cases = {
        {22000, u"P.Scale(150)"_s, tooLarge, u"22000x1"_s},
        {21674, u"P.Scale(150)"_s, u"undefined"_s, u"32511x2"_s},
    };
    for (const CCase& c : cases) {
        Restart();
        // Put directly into the batch after the letter, so the script finds it as
        // Children.Item(1).
        CPage* page = NewImagePage(Image::CT_BlackWhite, c.width, 1, batch);
        const int32_t id = page->Id;
        RunCases(NewRun(), {{u"JScript"_s, u"var P = Batches.Item(0).Children.Item(1); "_s + c.code, c.expected}});
        // Skips the sizes of the letter's two pages, which come first, and compares the strip's
        // alone.
        EXPECT_EQ(Sizes().section(u',', 2), c.size) << c.code.toStdString();
        if (c.expected != u"undefined"_s) {
            EXPECT_EQ(page->Id, id);
        }
    }
}
