/*
 * Builds the saving options dialog over a record, works its controls by identifier without ever
 * showing the window, and looks at what the controls and the record hold. The small helpers read
 * and set the lists through their item data, so no test depends on displayed wording. Two tests
 * check the way from record to controls and back; one follows how a choice of format, colour or
 * quality changes the other controls; the last covers the server form, which may put a question
 * before it accepts. The record belongs to the test and has to outlive the dialog that points to
 * it.
 */
#include "Dialogs/DialogTestSupport.h"
#include "Dialogs/ImageSavingOptionsControls.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SavingOptions.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <tuple>

using namespace Qt::StringLiterals;
using Id = int;

namespace
{
// The tuple holds copies of the six compared members, which gives the tests equality and a
// readable printout in one step. A member left out here would go unchecked in each comparison of
// whole records.
auto Fields(const CImageSavingOptions& o)
{
    return std::tuple(o.Format, o.Color, o.Quality, o.Codec, o.JpgQuality, o.DocumentSavingType);
}

// Picks an entry by its data, as a user would by its text. The ASSERT leaves only this helper when
// the value is not offered, so the calling test runs on with the old selection.
void Select(QWidget* dialog, Id listId, int32_t value)
{
    auto* list = Control<QComboBox>(dialog, listId);
    const int index = list->findData(value);
    ASSERT_GE(index, 0) << "value " << value << " not offered in list " << listId;
    list->setCurrentIndex(index);
}

// Gives the values in list order, so a comparison with an expected list also checks the order.
QList<int32_t> Offered(QWidget* dialog, Id listId)
{
    auto* list = Control<QComboBox>(dialog, listId);
    QList<int32_t> values;
    for (int i = 0; i < list->count(); ++i)
        values << list->itemData(i).toInt();
    return values;
}

// An empty selection reads as 0, because an invalid QVariant converts to 0.
int32_t Selected(QWidget* dialog, Id listId)
{
    return Control<QComboBox>(dialog, listId)->currentData().toInt();
}

// The dialogs here are never shown, so isVisible() would be false for each control. isHidden()
// tells whether the control itself was hidden.
bool Shown(QWidget* dialog, Id controlId)
{
    return !Control<QWidget>(dialog, controlId)->isHidden();
}
} // namespace

// A record that is loaded and accepted without an edit must come back the same in all six members.
TEST(ImageSavingOptionsDlgTest, EveryConsistentRecordRoundTrips)
{
    // Best goes with a JPEG quality of 100, High with 90 and Normal with 60, while the Custom rows
    // carry free values such as 42 and 15. The LZW row keeps its 42 although that codec has no use
    // for it.
    const CImageSavingOptions records[] = {
        SavingOptions(ImageFormat::Tif, ImageColor::BlackWhite, ImageQuality::Best, ImageCodec::CCITT4Fax, 100,
                      DocumentSaving::AsMultipageFile),
        SavingOptions(ImageFormat::Tif, ImageColor::Gray, ImageQuality::Custom, ImageCodec::Jpeg, 42,
                      DocumentSaving::AsFolder),
        SavingOptions(ImageFormat::Tif, ImageColor::Color, ImageQuality::Custom, ImageCodec::Lzw, 42,
                      DocumentSaving::AsMultipageFile),
        SavingOptions(ImageFormat::Pdf, ImageColor::Color, ImageQuality::Normal, ImageCodec::Jpeg, 60,
                      DocumentSaving::AsMultipageFile),
        SavingOptions(ImageFormat::Pdf, ImageColor::Gray, ImageQuality::Custom, ImageCodec::J2k, 15,
                      DocumentSaving::AsFolder),
        SavingOptions(ImageFormat::Jpg, ImageColor::Color, ImageQuality::Custom, ImageCodec::Jpeg, 77,
                      DocumentSaving::AsFolder),
        SavingOptions(ImageFormat::J2k, ImageColor::Gray, ImageQuality::High, ImageCodec::J2k, 90,
                      DocumentSaving::AsFolder),
        SavingOptions(ImageFormat::Png, ImageColor::Gray, ImageQuality::Best, ImageCodec::Uncompressed, 100,
                      DocumentSaving::AsFolder),
        SavingOptions(ImageFormat::Dcx, ImageColor::BlackWhite, ImageQuality::Best, ImageCodec::Uncompressed, 100,
                      DocumentSaving::AsMultipageFile),
        SavingOptions(ImageFormat::Bmp, ImageColor::Color, ImageQuality::Best, ImageCodec::Uncompressed, 100,
                      DocumentSaving::AsFolder),
        SavingOptions(ImageFormat::Pcx, ImageColor::BlackWhite, ImageQuality::Best, ImageCodec::Uncompressed, 100,
                      DocumentSaving::AsFolder),
    };
    for (const CImageSavingOptions& original : records) {
        SCOPED_TRACE(testing::PrintToString(Fields(original)));
        // The dialog writes into this copy, and the original stays as the expected value.
        CImageSavingOptions record = original;
        CImageSavingOptionsDlg dialog(&record, false);
        // Checking the controls before accept() tells a fault in loading from one in storing.
        EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Format), original.Format);
        EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Color), original.Color);
        EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Quality), original.Quality);
        EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Codec), original.Codec);
        EXPECT_EQ(Control<QRadioButton>(&dialog, ImageSavingControlId::AsFolder)->isChecked(),
                  original.DocumentSavingType == DocumentSaving::AsFolder);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Fields(record), Fields(original));
    }
}

// The same edits are made twice, and only the way the dialog is closed differs.
TEST(ImageSavingOptionsDlgTest, OkCommitsTheEditsAndCancelChangesNothing)
{
    const CImageSavingOptions original;
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        CImageSavingOptions record = original;
        CImageSavingOptionsDlg dialog(&record, false);
        // The order matters: the format decides which colours and qualities are offered, and the
        // quality can pick the codec. A codec chosen before Custom could be replaced again.
        Select(&dialog, ImageSavingControlId::Format, ImageFormat::Tif);
        Select(&dialog, ImageSavingControlId::Color, ImageColor::Color);
        Select(&dialog, ImageSavingControlId::Quality, ImageQuality::Custom);
        Select(&dialog, ImageSavingControlId::Codec, ImageCodec::Jpeg);
        Control<QSlider>(&dialog, ImageSavingControlId::JpgQuality)->setValue(33);
        Control<QRadioButton>(&dialog, ImageSavingControlId::AsFolder)->setChecked(true);
        // The label follows the slider at once, before OK is pressed.
        EXPECT_EQ(Control<QLabel>(&dialog, ImageSavingControlId::JpgQualityText)->text(), u"33"_s);
        ok ? dialog.accept() : dialog.reject();
        const CImageSavingOptions expected =
            ok ? SavingOptions(ImageFormat::Tif, ImageColor::Color, ImageQuality::Custom, ImageCodec::Jpeg, 33,
                               DocumentSaving::AsFolder)
               : original;
        EXPECT_EQ(Fields(record), Fields(expected));
    }
}

// One dialog goes through all the steps, so each step starts from the selections the previous one
// left.
TEST(ImageSavingOptionsDlgTest, ListsFollowTheFormatAndColour)
{
    CImageSavingOptions record;
    CImageSavingOptionsDlg dialog(&record, false);

    // JPEG has no black and white: grey is chosen instead.
    Select(&dialog, ImageSavingControlId::Color, ImageColor::BlackWhite);
    Select(&dialog, ImageSavingControlId::Format, ImageFormat::Jpg);
    EXPECT_EQ(Offered(&dialog, ImageSavingControlId::Color), (QList<int32_t>{ImageColor::Color, ImageColor::Gray}));
    EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Color), ImageColor::Gray);

    // TIFF picks its codec from the quality while the quality is not Custom.
    Select(&dialog, ImageSavingControlId::Format, ImageFormat::Tif);
    Select(&dialog, ImageSavingControlId::Quality, ImageQuality::Normal);
    EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Codec), ImageCodec::Jpeg);
    // The codec list is hidden but still holds the derived codec, which is why its selection can
    // be read.
    EXPECT_FALSE(Shown(&dialog, ImageSavingControlId::Codec));
    Select(&dialog, ImageSavingControlId::Quality, ImageQuality::Best);
    EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Codec), ImageCodec::Zip);
    // Only the colour changes here; the quality stays Best, and the codec still moves from Zip to
    // CCITT4Fax.
    Select(&dialog, ImageSavingControlId::Color, ImageColor::BlackWhite);
    EXPECT_EQ(Selected(&dialog, ImageSavingControlId::Codec), ImageCodec::CCITT4Fax);

    // The JPEG quality shows for a JPEG codec at Custom quality, except in PDF.
    Select(&dialog, ImageSavingControlId::Color, ImageColor::Gray);
    Select(&dialog, ImageSavingControlId::Quality, ImageQuality::Custom);
    EXPECT_TRUE(Shown(&dialog, ImageSavingControlId::Codec));
    Select(&dialog, ImageSavingControlId::Codec, ImageCodec::Jpeg);
    EXPECT_TRUE(Shown(&dialog, ImageSavingControlId::JpgQuality));
    Select(&dialog, ImageSavingControlId::Format, ImageFormat::Pdf);
    // Quality and codec are set again after the change of format, so that PDF alone can be the
    // reason for the hidden slider.
    Select(&dialog, ImageSavingControlId::Quality, ImageQuality::Custom);
    Select(&dialog, ImageSavingControlId::Codec, ImageCodec::Jpeg);
    EXPECT_FALSE(Shown(&dialog, ImageSavingControlId::JpgQuality));

    // Single-page formats save documents as folders.
    Control<QRadioButton>(&dialog, ImageSavingControlId::AsMultipageFile)->setChecked(true);
    // The multipage button was checked just before, so the move to the folder button must come
    // from the change of format.
    Select(&dialog, ImageSavingControlId::Format, ImageFormat::Png);
    EXPECT_TRUE(Control<QRadioButton>(&dialog, ImageSavingControlId::AsFolder)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(&dialog, ImageSavingControlId::AsMultipageFile)->isEnabled());
    EXPECT_EQ(Offered(&dialog, ImageSavingControlId::Quality), QList<int32_t>{ImageQuality::Best});
    // With a single quality on offer there is nothing to choose, and the list is disabled.
    EXPECT_FALSE(Control<QComboBox>(&dialog, ImageSavingControlId::Quality)->isEnabled());
}

TEST(ImageSavingOptionsDlgTest, TheServerFormAsksBeforeItTakesALossyFormat)
{
    const struct
    {
        int32_t format;
        int32_t quality;
        // What the callback returns if it is called. It is false in the rows that expect no
        // question, so a needless question would also make the dialog refuse.
        bool answer;
        bool asked;
        bool accepted;
    } cases[] = {
        {ImageFormat::Tif, ImageQuality::Best, false, false, true},
        {ImageFormat::Tif, ImageQuality::Custom, false, false, true},
        {ImageFormat::Tif, ImageQuality::Normal, true, true, true},
        {ImageFormat::Tif, ImageQuality::Normal, false, true, false},
        {ImageFormat::Jpg, ImageQuality::Best, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.quality << " " << c.answer);
        CImageSavingOptions record;
        // Grey is offered for both TIFF and JPEG, so the change of format leaves it alone.
        record.Color = ImageColor::Gray;
        QStringList questions;
        // The callback takes the place of the question to the user and notes each text, so the
        // test can count them.
        CImageSavingOptionsDlg dialog(&record, true, nullptr, [&](const CUnicodeString& text) {
            questions << text;
            return c.answer;
        });
        // The server form has no choice between folder and multipage file.
        EXPECT_EQ(dialog.findChildren<QRadioButton*>().size(), 0);
        Select(&dialog, ImageSavingControlId::Format, c.format);
        Select(&dialog, ImageSavingControlId::Quality, c.quality);
        dialog.accept();
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(questions[0], Messages::Format(u"MSG_PY_SEND_TO_QV_IMAGE_FORMAT_WARNING"_s, {}));
        }
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        CImageSavingOptions unchanged;
        unchanged.Color = ImageColor::Gray;
        // After acceptance only format and quality are compared, since the dialog derives other
        // members from them. After a refusal the whole record must be as it was.
        if (c.accepted) {
            EXPECT_EQ(std::pair(record.Format, record.Quality), std::pair(c.format, c.quality));
        } else {
            EXPECT_EQ(Fields(record), Fields(unchanged));
        }
    }
}
