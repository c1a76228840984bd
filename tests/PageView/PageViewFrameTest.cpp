/*
 * Checks that the frame gives its comment panels room only while they have text, and that the page
 * view between them and the lower edge takes up whatever they leave. One shown frame goes through
 * a series of texts, then its panels' order, colours and caption are read back.
 */
#include "PageView/PageViewFrame.h"
#include "PageView/CommentPanel.h"
#include "PageView/PageView.h"
#include "Services/Settings/AppSettings.h"

#include <QTest>

#include <gtest/gtest.h>

class PageViewFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppSettings(&settings);
        frame.resize(800, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
    // The settings are a member of the fixture, so the global pointer to them must not outlive it.
    void TearDown() override { SetAppSettings(nullptr); }

    int ViewHeight() const { return frame.GetPageView()->height(); }

    // Declared before the frame, so that the settings are destroyed after it.
    CAppSettings settings;
    CPageViewFrame frame;
};

TEST_F(PageViewFrameTest, CommentPanelsTakeRoomOnlyWithText)
{
    // The reference height is that of a frame without comments, so it has to be read before the
    // first SetComments.
    const int full = ViewHeight();
    struct Step
    {
        QString task;
        QString document;
        bool taskShown;
        bool documentShown;
    };
    const Step steps[] = {
        {"Rescan pages 3 to 5", "Invoice 4711: page 2 unreadable", true, true},
        {"", "Invoice 4711: page 2 unreadable", false, true},
        {"", "", false, false},
        {"Rescan all", "", true, false},
    };
    for (const Step& s : steps) {
        frame.SetComments(s.task, s.document);
        // The layout follows in the event loop, so the height is polled rather than read once.
        QTRY_COMPARE(frame.GetPageView()->height(), full - (s.taskShown ? frame.GetTaskPanel()->height() : 0) -
                                                        (s.documentShown ? frame.GetDocumentPanel()->height() : 0));
        EXPECT_EQ(frame.GetTaskPanel()->isVisible(), s.taskShown);
        EXPECT_EQ(frame.GetDocumentPanel()->isVisible(), s.documentShown);
        EXPECT_EQ(frame.GetTaskPanel()->GetText(), s.task);
    }
    // The panels lie under the caption, the task's first, on their own colours.
    frame.SetComments(QStringLiteral("Task"), QStringLiteral("Document"));
    QTRY_VERIFY(frame.GetDocumentPanel()->isVisible());
    EXPECT_LT(frame.GetTaskPanel()->y(), frame.GetDocumentPanel()->y());
    EXPECT_LT(frame.GetDocumentPanel()->y(), frame.GetPageView()->y());
    const QImage shown = frame.grab().toImage();
    // Two pixels inside the corner, away from the panel's text and edge.
    EXPECT_EQ(shown.pixelColor(frame.GetTaskPanel()->geometry().bottomRight() - QPoint(2, 2)),
              QColor(0xDD, 0xEE, 0xFF));
    EXPECT_EQ(shown.pixelColor(frame.GetDocumentPanel()->geometry().bottomRight() - QPoint(2, 2)),
              QColor(0xFF, 0xFF, 0xCC));

    frame.SetCaptionText(QStringLiteral("Batch 17"));
    EXPECT_EQ(frame.GetCaptionText(), QStringLiteral("Batch 17"));
}
