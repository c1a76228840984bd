/*
 * Looks up names and values in a table of CEnumItem in both directions, and checks what a failed
 * lookup does.
 */
#include "Platform/Objects/EnumItem.h"
#include "Platform/Objects/Exceptions.h"

#include <gtest/gtest.h>

namespace
{
// The null name ends the table, not the value 0, which "Folder" uses too. Value 1 has two names:
// both are found, but the first is the one given back.
const CEnumItem kDestinations[] = {{0, "Folder"},     {1, "FTP"},          {2, "Script"},
                                   {1, "Ftp server"}, {6, "\xc3\x84rger"}, {0, nullptr}};
}

TEST(EnumItemTest, NamesAndValuesBothWays)
{
    EXPECT_EQ(GetEnumName(1, kDestinations), QStringLiteral("FTP"));
    EXPECT_EQ(GetEnumName(2, kDestinations), QStringLiteral("Script"));

    const struct
    {
        const char* name;
        bool found;
        int32_t value;
    } cases[] = {
        {"Folder", true, 0},    {"ftp", true, 1},       {"SCRIPT", true, 2},       {"ftp SERVER", true, 1},
        {"Scripts", false, -7}, {"", false, -7},        {"\xc3\xa4RGER", true, 6}, {"Arger", false, -7},
        {"Folde", false, -7},   {"Folder ", false, -7},
    };
    for (const auto& c : cases) {
        // A failed lookup must leave the output untouched, so -7, which is not in the table, has
        // to survive. Case is ignored beyond ASCII as well.
        int32_t value = -7;
        EXPECT_EQ(GetEnumValue(QString::fromUtf8(c.name), kDestinations, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        int32_t fromUtf8 = -7;
        EXPECT_EQ(GetEnumValue(QUtf8StringView(c.name), kDestinations, fromUtf8), c.found) << c.name;
        EXPECT_EQ(fromUtf8, c.value) << c.name;
    }
}

TEST(EnumItemTest, AMissingTableOrNameIsAnInternalError)
{
    int32_t value = 0;
    EXPECT_THROW(GetEnumName(3, kDestinations), CInternalError);
    EXPECT_THROW(GetEnumName(0, nullptr), CInternalError);
    EXPECT_THROW(GetEnumValue(QStringLiteral("FTP"), nullptr, value), CInternalError);
}
