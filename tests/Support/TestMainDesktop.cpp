#include "Support/TempHomeTest.h"
#include "Support/VirtualDesktop.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// The tests of what the operator does at a desktop: the program's windows on a display of its own with a
// window manager, which moves the keyboard focus as a desktop does.
int main(int argc, char* argv[])
{
    SetUpProcessTempHome();
    CVirtualDesktop desktop;
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        QString error;
        if (!desktop.Start(error)) {
            std::fprintf(stderr, "No desktop for the tests: %s\n", qPrintable(error));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
