#include "Services/Process/CommandLine.h"

#include <gtest/gtest.h>

// A switch is a whole argument: a prefix and the keyword in any case, nothing glued before or after.
TEST(CommandLineTest, SwitchIsAWholeArgumentWithAPrefix)
{
    const struct
    {
        QStringList arguments;
        bool install;
        bool deinstall;
    } cases[] = {
        {{}, false, false},
        {{"/install"}, true, false},
        {{"-Install"}, true, false},
        {{"--INSTALL"}, true, false},
        {{"\\install"}, true, false},
        {{"/Install2"}, false, false},
        {{"-Installer"}, false, false},
        {{"x-Install"}, false, false},
        {{"install"}, false, false},
        // A path holding " /install" is one argument, and no switch.
        {{"/home/scans/old /install"}, false, false},
        {{"/home/scans/old", "/install"}, true, false},
        {{"scan.tif", "-deinstall"}, false, true},
        {{"/deinstall", "/install"}, true, true},
        {{"---install"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(u'|')));
        EXPECT_EQ(HasCommandLineSwitch(c.arguments, QStringLiteral("Install")), c.install);
        EXPECT_EQ(HasCommandLineSwitch(c.arguments, QStringLiteral("Deinstall")), c.deinstall);
    }
}

// The batch-types file comes from the first switch that carries a value.
TEST(CommandLineTest, SwitchValueComesFromTheFirstSwitchThatHasOne)
{
    const struct
    {
        QStringList arguments;
        bool found;
        QString value;
    } cases[] = {
        {{}, false, {}},
        {{"-BatchTypes=/a/types.xml"}, true, "/a/types.xml"},
        {{"/batchtypes:/a/types.xml"}, true, "/a/types.xml"},
        {{"--BatchTypes", "/a/b c.xml"}, true, "/a/b c.xml"},
        {{"-BatchTypes=/first.xml", "-BatchTypes=/second.xml"}, true, "/first.xml"},
        {{"-BatchTypes"}, false, {}},
        {{"-BatchTypesX=/a.xml"}, false, {}},
        {{"-BatchTypes="}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(u'|')));
        CUnicodeString value = QStringLiteral("untouched");
        EXPECT_EQ(FindCommandLineSwitchValue(c.arguments, QStringLiteral("BatchTypes"), value), c.found);
        EXPECT_EQ(value, c.found ? c.value : QStringLiteral("untouched"));
    }
}
