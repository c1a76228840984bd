/*
 * Checks how the width of the RegParams pane is chosen, hidden and brought back, first on the
 * plain arithmetic and then on a live splitter frame. The fixture publishes its own settings
 * object through SetAppSettings, and Make fills in the stored and the kept width before it builds
 * the frame. Destroying the frame writes both widths back, so a test that looks at the settings
 * has to reset the frame first.
 */
#include "Frame/ActiveBatchFrame.h"
#include "Services/Settings/AppSettings.h"
#include "Support/TempHomeTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitterHandle>

#include <gtest/gtest.h>

#include <memory>

TEST(RegParamsPaneWidthsTest, InitialWidthIsStoredOrAFifth)
{
    struct Case
    {
        int32_t stored;
        int32_t available;
        int32_t width;
    };
    // A stored -1 stands for no stored width and takes a fifth of the available one, rounded to
    // the nearest pixel: 1003 / 5 = 200.6 gives 201, 1002 / 5 = 200.4 gives 200. A stored 0 is a
    // hidden pane and stays 0.
    const Case cases[] = {{-1, 1000, 200}, {-1, 1003, 201}, {-1, 1002, 200}, {-1, 0, 0},
                          {-1, -5, 0},     {0, 1000, 0},    {150, 1000, 150}};
    for (const Case& c : cases)
        EXPECT_EQ(CRegParamsPaneWidths::Initial(c.stored, c.available), c.width) << c.stored << ' ' << c.available;
}

TEST(RegParamsPaneWidthsTest, HidingKeepsTheWidthForShowing)
{
    CRegParamsPaneWidths widths;
    // Hidden without a kept width: a fifth of the client width.
    EXPECT_EQ(widths.Toggle(0, 1003), 201);
    EXPECT_EQ(widths.Kept, 0);
    EXPECT_EQ(widths.Toggle(240, 1000), 0);
    EXPECT_EQ(widths.Kept, 240);
    EXPECT_EQ(widths.Toggle(0, 1000), 240);
    EXPECT_EQ(widths.Kept, 0);
    // Close hides a visible pane as Toggle does, keeping the 180 it had.
    EXPECT_EQ(widths.Close(180), 0);
    EXPECT_EQ(widths.Kept, 180);
    EXPECT_EQ(widths.Toggle(0, 1000), 180);
}

class ActiveBatchFrameTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        SetAppSettings(&settings);
    }
    void TearDown() override
    {
        // The frame stores its widths while it is destroyed, so it has to go before the settings
        // are withdrawn.
        frame.reset();
        SetAppSettings(nullptr);
        TempHomeTest::TearDown();
    }

    void Make(int32_t stored, int32_t kept)
    {
        settings.RegParamsPanelWidth = stored;
        settings.PrevRegParamsPanelWidth = kept;
        frame = std::make_unique<CActiveBatchFrame>();
        pageView = new QWidget;
        regParams = new QWidget;
        regParams->setFocusPolicy(Qt::StrongFocus);
        pageView->setFocusPolicy(Qt::StrongFocus);
        frame->resize(1007, 300);
        // With 1000 passed as the available width, a stored -1 leads to a pane of 200.
        frame->Create(pageView, regParams, 1000);
        frame->show();
        QApplication::processEvents();
    }

    void DoubleClickBar()
    {
        QSplitterHandle* bar = frame->handle(1);
        // A splitter's handle 1 is the bar between its first and second widget; handle 0 is never
        // visible.
        const QPointF middle = bar->rect().center();
        QMouseEvent event(QEvent::MouseButtonDblClick, middle, bar->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(bar, &event);
    }

    CAppSettings settings;
    std::unique_ptr<CActiveBatchFrame> frame;
    QWidget* pageView = nullptr;
    QWidget* regParams = nullptr;
};

TEST_F(ActiveBatchFrameTest, ThePaneHidesAndShowsAtItsFormerWidth)
{
    Make(-1, 0);
    EXPECT_EQ(frame->GetRegParamsWidth(), 200);
    frame->OnCaptionClose();
    EXPECT_EQ(frame->GetRegParamsWidth(), 0);
    DoubleClickBar();
    EXPECT_EQ(frame->GetRegParamsWidth(), 200);
    // The page view takes the rest when the frame grows.
    frame->resize(1207, 300);
    QApplication::processEvents();
    EXPECT_EQ(frame->GetRegParamsWidth(), 200);
    frame->ToggleRegParamsPanel();
    EXPECT_EQ(frame->GetRegParamsWidth(), 0);
    frame.reset();
    EXPECT_EQ(settings.RegParamsPanelWidth, 0);
    EXPECT_EQ(settings.PrevRegParamsPanelWidth, 200);
}

TEST_F(ActiveBatchFrameTest, AStoredHiddenPaneShowsAtTheKeptWidth)
{
    Make(0, 150);
    EXPECT_EQ(frame->GetRegParamsWidth(), 0);
    frame->ToggleRegParamsPanel();
    EXPECT_EQ(frame->GetRegParamsWidth(), 150);
    EXPECT_EQ(frame->GetKeptWidth(), 0);
}
