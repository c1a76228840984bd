/*
 * Checks which colours, qualities and codecs are offered for an image format, and the rules that
 * choose a value when the current one does not fit. The first test takes one table row per format
 * through GetColors, GetQualities, GetCodecs and IsMultipageFormat. The second calls the deciding
 * functions with single values. Nothing is carried over from one check to the next, so a row can
 * be added or moved freely.
 */
#include "Export/ImageSavingChoices.h"
#include "Services/Options/ImageSavingOptions.h"

#include <gtest/gtest.h>

using namespace ImageSavingChoices;

namespace
{
using L = QList<int32_t>;
constexpr int32_t BW = ImageColor::BlackWhite;
constexpr int32_t Gray = ImageColor::Gray;
constexpr int32_t Color = ImageColor::Color;
} // namespace

TEST(ImageSavingChoicesTest, EachFormatAndColourOffersItsQualitiesAndCodecs)
{
    using Q = int32_t;
    // QList compares element by element, so the order counts too: the right values in another
    // order would fail.
    const L allQualities{ImageQuality::Best, ImageQuality::High, ImageQuality::Normal, ImageQuality::Low,
                         ImageQuality::Custom};
    const L bestOrCustom{ImageQuality::Best, ImageQuality::Custom};
    const L best{ImageQuality::Best};
    const L uncompressed{ImageCodec::Uncompressed};
    const struct
    {
        int32_t format;
        L colors;
        // Black-and-white has its own columns because its answers can differ from those of gray
        // and colour, which share the other two. TIFF, for example, offers CCITT4Fax for
        // black-and-white and Jpeg for the rest.
        L bwQualities;
        L otherQualities;
        L bwCodecs;
        L otherCodecs;
    } cases[] = {
        {ImageFormat::Tif,
         {Color, Gray, BW},
         bestOrCustom,
         allQualities,
         {ImageCodec::CCITT4Fax, ImageCodec::Zip, ImageCodec::Lzw, ImageCodec::Packbits, ImageCodec::Uncompressed},
         {ImageCodec::Zip, ImageCodec::Lzw, ImageCodec::Packbits, ImageCodec::Jpeg, ImageCodec::Uncompressed}},
        {ImageFormat::Pdf,
         {Color, Gray, BW},
         bestOrCustom,
         {Q(ImageQuality::Best), ImageQuality::Normal, ImageQuality::Custom},
         {ImageCodec::CCITT4Fax},
         {ImageCodec::Zip, ImageCodec::Lzw, ImageCodec::Jpeg, ImageCodec::J2k}},
        {ImageFormat::Jpg, {Color, Gray}, bestOrCustom, allQualities, {ImageCodec::Jpeg}, {ImageCodec::Jpeg}},
        {ImageFormat::J2k, {Color, Gray}, bestOrCustom, allQualities, {ImageCodec::J2k}, {ImageCodec::J2k}},
        {ImageFormat::Bmp, {Color, Gray, BW}, best, best, uncompressed, uncompressed},
        {ImageFormat::Dcx, {Color, Gray, BW}, best, best, uncompressed, uncompressed},
        {ImageFormat::Pcx, {Color, Gray, BW}, best, best, uncompressed, uncompressed},
        {ImageFormat::Png, {Color, Gray, BW}, best, best, uncompressed, uncompressed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GetColors(c.format), c.colors);
        // This is asked for JPG and J2K as well, although BW is not among their colours: the
        // functions still answer, with Best or Custom and the format's single codec.
        EXPECT_EQ(GetQualities(c.format, BW), c.bwQualities);
        EXPECT_EQ(GetCodecs(c.format, BW), c.bwCodecs);
        for (const int32_t color : {Gray, Color}) {
            EXPECT_EQ(GetQualities(c.format, color), c.otherQualities);
            EXPECT_EQ(GetCodecs(c.format, color), c.otherCodecs);
        }
        EXPECT_EQ(IsMultipageFormat(c.format),
                  c.format == ImageFormat::Tif || c.format == ImageFormat::Dcx || c.format == ImageFormat::Pdf);
    }
}

TEST(ImageSavingChoicesTest, ChoicesMadeForTheOperator)
{
    // A current value that is listed is kept, otherwise the preferred one is taken. BW is missing
    // from {Color, Gray}, so Gray wins although Color stands first. In the third line neither Zip
    // nor -1 is listed, which leaves the list's own Jpeg.
    EXPECT_EQ(KeepOrChoose({Color, Gray}, BW, Gray), Gray);
    EXPECT_EQ(KeepOrChoose({Color, Gray, BW}, BW, Gray), BW);
    EXPECT_EQ(KeepOrChoose({ImageCodec::Jpeg}, ImageCodec::Zip, -1), ImageCodec::Jpeg);

    // An expected codec of -1 means that none is chosen automatically, as for a Custom PDF or for
    // JPG and PNG, which have one codec to offer.
    const struct
    {
        int32_t format;
        int32_t color;
        int32_t quality;
        int32_t codec;
    } automatic[] = {
        {ImageFormat::Tif, Gray, ImageQuality::Normal, ImageCodec::Jpeg},
        {ImageFormat::Tif, Gray, ImageQuality::Best, ImageCodec::Zip},
        {ImageFormat::Tif, BW, ImageQuality::Best, ImageCodec::CCITT4Fax},
        {ImageFormat::Pdf, Color, ImageQuality::Low, ImageCodec::Jpeg},
        {ImageFormat::Pdf, Color, ImageQuality::Custom, -1},
        {ImageFormat::Jpg, Color, ImageQuality::Normal, -1},
        {ImageFormat::Png, BW, ImageQuality::Best, -1},
    };
    for (const auto& c : automatic)
        EXPECT_EQ(GetAutomaticCodec(c.format, c.color, c.quality), c.codec) << c.format << " " << c.quality;

    // The number is shown for a Custom quality with a Jpeg or J2k codec. PDF with Jpeg is an
    // exception, and Normal or Zip is enough to hide it.
    EXPECT_TRUE(IsJpegQualityShown(ImageFormat::Tif, ImageQuality::Custom, ImageCodec::Jpeg));
    EXPECT_TRUE(IsJpegQualityShown(ImageFormat::J2k, ImageQuality::Custom, ImageCodec::J2k));
    EXPECT_FALSE(IsJpegQualityShown(ImageFormat::Pdf, ImageQuality::Custom, ImageCodec::Jpeg));
    EXPECT_FALSE(IsJpegQualityShown(ImageFormat::Tif, ImageQuality::Normal, ImageCodec::Jpeg));
    EXPECT_FALSE(IsJpegQualityShown(ImageFormat::Tif, ImageQuality::Custom, ImageCodec::Zip));

    // The codec is not passed in, so a Custom PDF is answered without knowing it. JPG loses even
    // at Best, while TIFF and PNG do not.
    EXPECT_TRUE(LosesImageQuality(ImageFormat::Jpg, ImageQuality::Best));
    EXPECT_TRUE(LosesImageQuality(ImageFormat::Tif, ImageQuality::Normal));
    EXPECT_TRUE(LosesImageQuality(ImageFormat::Pdf, ImageQuality::High));
    EXPECT_FALSE(LosesImageQuality(ImageFormat::Tif, ImageQuality::Best));
    EXPECT_FALSE(LosesImageQuality(ImageFormat::Pdf, ImageQuality::Custom));
    EXPECT_FALSE(LosesImageQuality(ImageFormat::Png, ImageQuality::Best));
}
