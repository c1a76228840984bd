#include "DesktopOperator.h"

#include "Support/VirtualDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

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
