#include "DesktopOperator.h"

#include "Support/VirtualDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// A window shown as soon as the desktop is there is managed by the window manager, and a wait of the operator
// that does not see what it waits for ends the steps there, within the desktop's step bound or at once when
// the window manager is gone, and WaitDone names the wait.
TEST(DesktopOperatorTest, AWaitNotMetEndsTheStepsThereAndSaysWhy)
{
    CVirtualDesktop* desktop = CVirtualDesktop::Started();
    ASSERT_TRUE(desktop);
    const struct
    {
        const char* what;
        bool endWindowManager;
        const char* why;
    } rows[] = {
        {"a condition that never holds", false, "did not happen within"},
        {"the window manager gone", true, "the window manager ended"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QLineEdit window;
        window.setGeometry(100, 100, 300, 40);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(CVirtualDesktop::IsManaged(window.winId()));
        const auto restart = qScopeGuard([&] {
            QString error;
            if (row.endWindowManager) {
                EXPECT_TRUE(desktop->RestartWindowManager(error)) << error.toStdString();
            }
        });
        if (row.endWindowManager)
            desktop->EndWindowManager();
        bool typed = false;
        bool afterTheWait = false;
        CDesktopOperator op(&window);
        op.Start([&](CDesktopOperator& op) {
            op.Input().Type(u"A"_s);
            typed = true;
            op.WaitUntil([&] { return window.text() == u"never"_s; });
            afterTheWait = true;
        });
        EXPECT_FALSE(op.WaitDone());
        EXPECT_TRUE(typed);
        EXPECT_FALSE(afterTheWait);
        EXPECT_NE(op.Failure().find("DesktopOperatorTest.cpp:"), std::string::npos) << op.Failure();
        EXPECT_NE(op.Failure().find(row.why), std::string::npos) << op.Failure();
    }
}

// The window manager moves a window on the display before the program learns where it went (it shows a new
// window where it sees fit, then moves it where the program asked). A click of the operator's lands on the
// widget where the display shows it: the field gets the keyboard. A click where the program still believes the
// field to be would hit the desktop beside the window, which takes the keyboard from the program.
TEST(DesktopOperatorTest, AClickLandsOnTheWidgetWhereTheDisplayShowsIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.setGeometry(100, 100, 300, 80);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window at its place on the display, where the program believes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CVirtualDesktop::Shown(window.winId()) == window.geometry(); },
                                int(CVirtualDesktop::StepBound().count())));
    first->setFocus();
    const QPoint believed = second->mapToGlobal(second->rect().center());
    ASSERT_TRUE(CVirtualDesktop::MoveOnTheDisplay(window.winId(), QPoint(400, 300)));
    ASSERT_EQ(second->mapToGlobal(second->rect().center()), believed) << "the program learned of the move";
    ASSERT_FALSE(CVirtualDesktop::Shown(window.winId()).contains(believed));
    bool inTheField = false;
    CDesktopOperator op(&window);
    op.Start([&](CDesktopOperator& op) {
        op.Input().Click(op.OnWindow([&] { return PointOf(*second); }));
        inTheField = op.WaitUntil([&] { return QApplication::focusWidget() == second; });
    });
    EXPECT_TRUE(op.WaitDone()) << op.Failure();
    EXPECT_TRUE(inTheField);
}

// The program counts a window active as soon as it asks the window manager to activate it; the display gives the
// window the keyboard only once the window manager has done so, and until then the keys go to the window that had
// them. HasTheKeyboard, which the operator waits for before answering a box, holds from then on.
TEST(DesktopOperatorTest, AWindowHasTheKeyboardOnceTheDisplayGivesIt)
{
    CVirtualDesktop* desktop = CVirtualDesktop::Started();
    ASSERT_TRUE(desktop);
    QLineEdit first;
    QLineEdit second;
    first.setGeometry(100, 100, 300, 40);
    second.setGeometry(100, 300, 300, 40);
    // The second first, and without the keyboard, so that the window manager is done with it before the first.
    second.setAttribute(Qt::WA_ShowWithoutActivating);
    second.show();
    first.show();
    first.activateWindow();
    const int bound = int(CVirtualDesktop::StepBound().count());
    // Both windows on the display, the first with the keyboard: the window manager has nothing left to do.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return HasTheKeyboard(first) && !CVirtualDesktop::Shown(second.winId()).isEmpty(); }, bound));
    bool asked = false;
    {
        desktop->HoldWindowManager(CVirtualDesktop::StepBound());
        const auto goOn = qScopeGuard([&] { desktop->GoOnWindowManager(); });
        second.activateWindow();
        asked = QTest::qWaitFor([&] { return QApplication::activeWindow() == &second; }, bound);
        EXPECT_FALSE(HasTheKeyboard(second)) << "the display gave the keyboard without the window manager";
    }
    EXPECT_TRUE(asked) << "the program did not count the window active on asking";
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasTheKeyboard(second); }, bound));
}
