#include "Shell/PageImageCommands.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Shell/CommandTable.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Each image command's transformation, with the angle of the rotations; no other command has one.
TEST(PageImageCommandsTest, CommandsMapToTransformations)
{
    using namespace Command;
    const struct
    {
        int32_t command;
        int32_t kind;
        int32_t angle;
    } cases[] = {
        {RotateRight, PageTransformKind::Rotate, 90},        {RotateLeft, PageTransformKind::Rotate, -90},
        {Rotate180, PageTransformKind::Rotate, 180},         {FlipHorizontal, PageTransformKind::FlipHorizontal, -1},
        {FlipVertical, PageTransformKind::FlipVertical, -1}, {Invert, PageTransformKind::Invert, -1},
        {ConvertToBW, PageTransformKind::ConvertToBW, -1},   {Deskew, PageTransformKind::Descew, -1},
        {Despeckle, PageTransformKind::Despeckle, -1},
    };
    for (const auto& c : cases) {
        CPageTransformParams params;
        EXPECT_EQ(GetImageOperation(c.command, params), c.kind) << c.command;
        EXPECT_EQ(params.Angle, c.angle) << c.command;
    }
    for (int32_t other : {int32_t(CropTool), int32_t(ChangeResolution), 0}) {
        CPageTransformParams params;
        EXPECT_THROW(GetImageOperation(other, params), CInternalError) << other;
    }
}

// The proposed resolution: the one all images share, else none.
TEST(PageImageCommandsTest, TheCommonResolutionIsProposed)
{
    const struct
    {
        const char* name;
        std::vector<CImageResolution> resolutions;
        int32_t proposal;
    } cases[] = {
        {"none", {}, -1},
        {"all 300", {{300, 300}, {300, 300}}, 300},
        {"300 and 200", {{300, 300}, {200, 200}}, -1},
        {"300 by 200", {{300, 200}}, -1},
        {"one", {{96, 96}}, 96},
        {"third differs", {{600, 600}, {600, 600}, {600, 300}}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposeResolution(c.resolutions), c.proposal) << c.name;
}

namespace
{
class TransformPagesTest : public PageImageTest
{
protected:
    CPage* NewSizedPage(int width, int height, int xResolution = 300, int yResolution = 300)
    {
        return NewImagePage(Pattern(Image::CT_BlackWhite, width, height, xResolution, yResolution));
    }

    static CImageSize Size(CWorkspaceItem* page) { return SizeOf(CheckedCast<CPage>(page)->GetImage()); }

    void Rotate(const CWorkspaceItemArray& pages)
    {
        CUndoGroupGuard group(workspace->UndoStack);
        TransformPages(*workspace, pages, PageTransformKind::Rotate,
                       [](CPageTransformParams& params) { params.Angle = 90; });
    }

    CFakeEventScriptRunner scripts;
    RecordingWarningSink warnings;
};
} // namespace

// Pages whose image cannot be loaded count for nothing in the proposal.
TEST_F(TransformPagesTest, PagesWithoutImagesDoNotCountInTheProposal)
{
    CPage* a = NewSizedPage(20, 10, 200, 200);
    CPage* missing = NewPage(batch);
    CPage* b = NewSizedPage(20, 10, 200, 200);
    EXPECT_EQ(ProposePageResolution({a, missing, b}), 200);
    CPage* c = NewSizedPage(20, 10, 300, 300);
    EXPECT_EQ(ProposePageResolution({a, c}), -1);
    // A page whose file gives no resolution counts as the assumed one, as everywhere.
    CPage* unknown = NewSizedPage(20, 10, 0, 0);
    EXPECT_EQ(ProposePageResolution({c, unknown}), 300);
}

// The second of three pages fails: with Ignore the first and the third are rotated and one undo restores
// both; with Abort the loop ends after the first; a retry once its script no longer refuses rotates it.
TEST_F(TransformPagesTest, AFailingPageIsAskedAbout)
{
    const struct
    {
        const char* name;
        QList<int32_t> answers;
        QList<bool> rotated;
    } cases[] = {
        {"ignore", {AbortRetryIgnore::Ignore}, {true, false, true}},
        {"abort", {AbortRetryIgnore::Abort}, {true, false, false}},
        {"retry", {AbortRetryIgnore::Retry}, {true, true, true}},
    };
    for (const auto& c : cases) {
        CPage* first = NewSizedPage(30, 10);
        CPage* second = NewSizedPage(50, 10);
        CPage* third = NewSizedPage(40, 10);
        const CWorkspaceItemArray pages = {first, second, third};
        // The second page's script refuses until the question is answered.
        scripts.actions[ScriptEvent::OnPageTransforming] = [this] {
            scripts.actions[ScriptEvent::OnPageTransforming] = [this] {
                scripts.failures[ScriptEvent::OnPageTransforming] = u"busy"_s;
            };
        };
        callback.answers = c.answers;
        callback.questions.clear();
        callback.onQuestion = [this] { scripts.failures.clear(); };
        const int32_t groups = workspace->UndoStack.GetUndoGroupCount();
        Rotate(pages);
        ASSERT_EQ(callback.questions.size(), 1) << c.name;
        EXPECT_TRUE(callback.questions[0].startsWith(
            Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s, {second->GetName(), {}})))
            << c.name;
        const QList<CImageSize> rotatedSizes{{10, 30}, {10, 50}, {10, 40}};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Size(pages[i]) == rotatedSizes[i], c.rotated[i]) << c.name << i;
        EXPECT_FALSE(AnyItemIsLocked(pages)) << c.name;
        EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), groups + 1) << c.name;
        workspace->UndoStack.Undo();
        EXPECT_EQ(Size(first), (CImageSize{30, 10})) << c.name;
        EXPECT_EQ(Size(third), (CImageSize{40, 10})) << c.name;
        callback.onQuestion = nullptr;
    }
}

// A page without its image file is asked about with the reason.
TEST_F(TransformPagesTest, AMissingImageIsReported)
{
    CPage* missing = NewPage(batch);
    Rotate({missing});
    EXPECT_EQ(callback.questions,
              QStringList{Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s,
                                           {missing->GetName(), Messages::Text(u"ERR_PY_PAGE_FILE_DELETED"_s)})});
}

// While a page's transformation scripts run, the page is held, and the pages still waiting are too.
TEST_F(TransformPagesTest, PagesAreHeldWhileScriptsRun)
{
    CPage* first = NewSizedPage(30, 10);
    CPage* second = NewSizedPage(30, 10);
    QList<bool> held;
    scripts.actions[ScriptEvent::OnPageTransforming] = [&] { held << first->IsLocked() << second->IsLocked(); };
    Rotate({first, second});
    EXPECT_EQ(held, (QList<bool>{true, true}));
    EXPECT_FALSE(first->IsLocked() || second->IsLocked());
}
