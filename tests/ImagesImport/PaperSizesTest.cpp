/*
 * Checks the table that ties paper codes to sizes in both directions: from a width and height in
 * thousandths of an inch to a code, and from a code to its name and size. A size without a row
 * gives 0xFFFF, while an unknown code throws.
 */
#include "ImagesImport/PaperSizes.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
TEST(PaperSizesTest, FindsTheFirstSizeWithinFourThousandths)
{
    const struct
    {
        int32_t width, height, code;
    } cases[] = {
        {8268, 11693, 16},                            // A4
        {8272, 11689, 16},                            // A4 at the ends of the tolerance
        {8264, 11697, 16},     {8273, 11693, 0xFFFF}, // just outside
        {8500, 13000, 5},                             // Folio, before GermanLegalFanfold of the same size
        {11693, 8268, 0xFFFF},                        // A4 landscape matches no portrait size
        {8500, 11000, 6},                             // Letter
        {3880, 7500, 42},                             // the last row
        {0, 0, 0xFFFF},        {INT32_MIN, INT32_MAX, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(FindPaperSizeCode(c.width, c.height), c.code);
    }
}

TEST(PaperSizesTest, EverySizeIsFoundAgainUnlessAnEarlierRowHasIt)
{
    int rows = 0;
    for (const CEnumItem* item = PaperSizeNames; item->Name; ++item, ++rows) {
        const int32_t code = item->Value;
        SCOPED_TRACE(item->Name);
        EXPECT_FALSE(GetPaperSizeName(code).startsWith(u'[')) << "no text for the code";
        // These two rows have a name but no size of their own, so the way back through a size
        // cannot be tried.
        if (code == PaperSizeCode::None || code == PaperSizeCode::Custom) {
            EXPECT_THROW(GetPaperSize(code), CException);
            continue;
        }
        const QSize size = GetPaperSize(code);
        // The search returns the first fitting row, so a later row of the same size comes back
        // under the earlier code. GermanLegalFanfold is found as 5, which passes because both
        // sizes are equal.
        const int32_t found = FindPaperSizeCode(size.width(), size.height());
        EXPECT_TRUE(found == code || GetPaperSize(found) == size);
    }
    EXPECT_EQ(rows, 43);
    EXPECT_EQ(GetEnumName(16, PaperSizeNames), u"A4"_s);
    EXPECT_EQ(GetPaperSize(PaperSizeCode::A4), QSize(8268, 11693));
    EXPECT_THROW(GetPaperSize(0), CException);
    EXPECT_THROW(GetPaperSizeName(43), CException);
}
} // namespace
