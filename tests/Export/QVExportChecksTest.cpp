/*
 * Checks two things looked at around an export to the server: how large a page image would be once
 * saved, and whether the export goes to another server than the logs. The size tests call
 * EstimateSavedImageSize directly and need no fixture. The log server tests write two settings,
 * call CheckLogServerMatches and compare the warnings that the sink has recorded.
 */
#include "Export/QVExportChecks.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A 100 × 100 image is 30000 bytes uncompressed.
TEST(QVExportChecks, SavedSizeIsEstimatedFromTheFormTheImageWouldBeSavedIn)
{
    using namespace ImageFormat;
    using namespace ImageColor;
    using namespace ImageQuality;
    // Uncompressed sizes follow from the colour kind: three bytes a pixel in colour, one in gray,
    // an eighth in black-and-white, so 30000, 10000 and 1250. The limit row is 4096 × 2048 × 3 =
    // 25165824 bytes. Lossy sizes depend on the pixels alone: 10000 at Best, 3000 at High, 1200 at
    // Normal and 600 at Low. A Custom number falls into the same steps, and 90 still counts as
    // High while 91 is already Best.
    const struct
    {
        const char* name;
        int32_t width, height;
        Image::TColorType kind;
        CImageSavingOptions options;
        int64_t size;
    } cases[] = {
        {"colour bitmap", 100, 100, Image::CT_Color, {Bmp, Color, Best}, 30000},
        {"exactly the server's limit", 4096, 2048, Image::CT_Color, {Bmp, Color, Best}, MaxServerPageImageSize},
        {"gray bitmap", 100, 100, Image::CT_Color, {Dcx, Gray, Best}, 10000},
        {"black-and-white bitmap", 100, 100, Image::CT_Color, {Pcx, BlackWhite, Best}, 1250},
        {"a gray image is never saved in colour", 100, 100, Image::CT_Gray, {Bmp, Color, Best}, 10000},
        {"a black-and-white image goes as TIFF", 100, 100, Image::CT_BlackWhite, {Jpg, Color, Low}, 200},
        {"black-and-white asked", 100, 100, Image::CT_BlackWhite, {Jpg, BlackWhite, Normal}, 1200},
        {"PNG in colour", 100, 100, Image::CT_Color, {Png, Color, Low}, 15000},
        {"best gray TIFF", 100, 100, Image::CT_Gray, {Tif, Gray, Best}, 6000},
        {"best black-and-white PDF", 100, 100, Image::CT_Color, {Pdf, BlackWhite, Best}, 200},
        {"high TIFF", 100, 100, Image::CT_Gray, {Tif, Gray, High}, 3000},
        {"normal PDF", 100, 100, Image::CT_Color, {Pdf, Color, Normal}, 1200},
        {"low JPEG", 100, 100, Image::CT_Color, {Jpg, Color, Low}, 600},
        {"best JPEG 2000", 100, 100, Image::CT_Color, {J2k, Color, Best}, 10000},
        {"custom uncompressed is a bitmap", 100, 100, Image::CT_Color, {Tif, Color, Custom}, 30000},
        {"custom LZW at its best", 100, 100, Image::CT_Color, {Tif, Color, Custom, ImageCodec::Lzw, 100}, 15000},
        {"custom JPEG above 90", 100, 100, Image::CT_Color, {Tif, Color, Custom, ImageCodec::Jpeg, 91}, 10000},
        {"custom JPEG at 90", 100, 100, Image::CT_Color, {Tif, Color, Custom, ImageCodec::Jpeg, 90}, 3000},
        {"custom JPEG 2000 at 60", 100, 100, Image::CT_Color, {Pdf, Color, Custom, ImageCodec::J2k, 60}, 1200},
        {"custom JPEG at 30", 100, 100, Image::CT_Color, {Tif, Color, Custom, ImageCodec::Jpeg, 30}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EstimateSavedImageSize(c.width, c.height, c.kind, c.options), c.size);
    }
}

TEST(QVExportChecks, OptionsNoDialogOffersAreInternalErrors)
{
    // The codec 7 matters because the quality is Custom, where the codec decides the size.
    // Throwing keeps a wrong value from passing as a plausible estimate.
    const CImageSavingOptions unknownCodec = {ImageFormat::Tif, ImageColor::Color, ImageQuality::Custom, 7, 100};
    EXPECT_THROW(EstimateSavedImageSize(10, 10, Image::CT_Color, unknownCodec), CException);
    // Here the quality itself is unknown, so there is no size step to take.
    const CImageSavingOptions unknownQuality = {ImageFormat::Jpg, ImageColor::Color, 50};
    EXPECT_THROW(EstimateSavedImageSize(10, 10, Image::CT_Color, unknownQuality), CException);
}

namespace
{
class LogServerCheckTest : public TempHomeTest
{
protected:
    // One sink serves the whole test, so its list is cleared before each case.
    RecordingWarningSink warnings;
};
} // namespace

// Only the hosts are compared: the scheme and the folders of either address do not count.
TEST_F(LogServerCheckTest, AnExportToAnotherServerThanTheLogsIsMentioned)
{
    // Empty hosts mean that no warning is expected. Otherwise the first is the export's host and
    // the second the logs' host, in the order of the message. A port belongs to the host:
    // a.example and a.example:81 count as different servers.
    const struct
    {
        const char* name;
        CUnicodeString logServer;
        bool skipWarnings;
        CUnicodeString address;
        QStringList hosts;
    } cases[] = {
        {"no log server", {}, false, u"http://a.example"_s, {}},
        {"same host", u"https://a.example/Service/"_s, false, u"http://a.example"_s, {}},
        {"another host", u"http://b.example/Service"_s, false, u"http://a.example"_s, {u"a.example"_s, u"b.example"_s}},
        {"another port", u"http://a.example:81"_s, false, u"http://a.example"_s, {u"a.example"_s, u"a.example:81"_s}},
        {"warnings skipped", u"http://b.example"_s, true, u"http://a.example"_s, {}},
        {"no server to compare", u"http://b.example"_s, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written in every round, even when empty or false, because they would
        // otherwise keep the values of the case before.
        CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Set(c.logServer);
        CSetup<bool>(SettingsSectionShell, SettingSkipExportWarnings, false).Set(c.skipWarnings);
        warnings.warnings.clear();
        CheckLogServerMatches(c.address, u"Mail"_s);
        // The hosts may be indexed only after the check for an empty list.
        const QStringList expected =
            c.hosts.isEmpty()
                ? QStringList{}
                : QStringList{Messages::Format(u"MSG_PY_DIFFERENT_QV_SERVER"_s, {u"Mail"_s, c.hosts[0], c.hosts[1]})};
        EXPECT_EQ(warnings.warnings, expected);
    }
}
