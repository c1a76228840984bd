#include "Frame/AboutDialog.h"
#include "Frame/ProductArt.h"
#include "Frame/SplashWnd.h"

#include "FrameTestSupport.h"

#include "Platform/Objects/Messages.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace
{
using SplashAndAboutTest = FrameTest;
} // namespace

// The splash is a borderless window centred on the whole primary screen, showing the product's picture.
TEST_F(SplashAndAboutTest, SplashIsCentredAndShowsThePicture)
{
    CSplashWnd splash;
    splash.Show();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.windowTitle(), Messages::Text(QStringLiteral("MSG_PY_TITLE")));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash.geometry().center(), screen.center());
    const QImage shown = splash.grab().toImage();
    const QImage picture = DrawSplashBitmap().toImage();
    ASSERT_EQ(shown.size(), picture.size());
    for (const QPoint point : {QPoint(2, 2), QPoint(100, 130), QPoint(240, 100), QPoint(470, 270)})
        EXPECT_EQ(shown.pixel(point), picture.pixel(point)) << point.x() << "," << point.y();
}

// The About box: the version, the installation's user and company as they are (an ampersand stays one),
// or their defaults, and the acknowledgements parted by empty lines.
TEST_F(SplashAndAboutTest, AboutShowsVersionRegistrationAndAcknowledgements)
{
    QStringList opened;
    const auto open = [&opened](const CUnicodeString& path, QWidget*) { opened << path; };
    {
        CAboutDialog dialog(nullptr, ProgramFolder(), open);
        EXPECT_EQ(dialog.UserLabel()->text(), QStringLiteral("(unknown user)"));
        EXPECT_EQ(dialog.CompanyLabel()->text(), QStringLiteral("(unknown company)"));
        EXPECT_TRUE(dialog.VersionLabel()->text().contains(QStringLiteral("2.0.0.0")));
    }
    SetInstallationValue(QStringLiteral("InstallationInfo/UserName"), QStringLiteral("Anna & Co"));
    SetInstallationValue(QStringLiteral("InstallationInfo/Company"), QStringLiteral("Smith &Jones"));
    CAboutDialog dialog(nullptr, ProgramFolder(), open);
    EXPECT_EQ(dialog.UserLabel()->text(), QStringLiteral("Anna & Co"));
    EXPECT_EQ(dialog.UserLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.CompanyLabel()->text(), QStringLiteral("Smith &Jones"));

    const QString acknowledgements = dialog.AcknowledgementsEdit()->toPlainText();
    const QStringList parts = acknowledgements.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 13);
    EXPECT_EQ(parts.first(), Messages::Text(QStringLiteral("MSG_PY_ABOUT_QUORV")));
    EXPECT_EQ(parts.last(), Messages::Text(QStringLiteral("MSG_PY_ABOUT_TRADEMARKS")));
    EXPECT_FALSE(acknowledgements.endsWith(u'\n'));
    EXPECT_TRUE(dialog.AcknowledgementsEdit()->isReadOnly());
    EXPECT_TRUE(dialog.SupportInfoButton()->isEnabled());
    // The support tool is looked for in "Support" of the program's folder.
    dialog.SupportInfoButton()->click();
    EXPECT_EQ(opened, QStringList{ProgramFolder() + QStringLiteral("Support/QuorvInfo")});
}
