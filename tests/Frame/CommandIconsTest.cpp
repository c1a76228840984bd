#include "Frame/CommandIcons.h"

#include "Shell/CommandTable.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace
{
// The darkest grey of the picture's visible pixels (255 when none is visible).
int DarkestGrey(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}
} // namespace

// Every command picture has a greyed form at each size the bars use: no line of it stays dark, so a
// disabled button never looks like an enabled one.
TEST(CommandIconsTest, DisabledPicturesAreGreyedAtEverySize)
{
    int pictures = 0;
    for (const CCommandEntry& entry : GetCommandTable()) {
        const QIcon icon = GetCommandIcon(entry.id);
        if (icon.isNull())
            continue;
        ++pictures;
        for (const int size : {16, 20, 32}) {
            SCOPED_TRACE(testing::Message() << "command " << entry.id << ", " << size << " px");
            const QPixmap normal = icon.pixmap(QSize(size, size), QIcon::Normal);
            const QPixmap disabled = icon.pixmap(QSize(size, size), QIcon::Disabled);
            ASSERT_EQ(normal.size(), QSize(size, size));
            ASSERT_EQ(disabled.size(), QSize(size, size));
            EXPECT_LT(DarkestGrey(normal), 150);
            EXPECT_GE(DarkestGrey(disabled), 150);
            EXPECT_LT(DarkestGrey(disabled), 255) << "the greyed picture still shows";
        }
    }
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(GetCommandIcon(Command::Options).isNull());
}
