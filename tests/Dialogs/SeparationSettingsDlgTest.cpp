/*
 * Drives the barcode dialog, the empty-page dialog and the batch separation page by setting their
 * child widgets through control ids, then compares the options record with what was set. The
 * dialogs write into the record they were built on, so the tests read their own record after
 * accept() or reject(). A refusal shows in two places: the record keeps its old values and
 * m_warnings holds the formatted message. The dialog tests build a fresh record and dialog per
 * case, while the page test keeps one page throughout, so a choice made by one case is still in
 * force for the next.
 */
#include "Dialogs/BarcodePageSettingsDialog.h"
#include "Dialogs/BatchSeparationOptionsPage.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/EmptyPageSettingsDialog.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/SeparationOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// The helpers are static so that the captureless lambdas in the case tables can call them without
// the fixture object.
class SeparationSettingsDlgTest : public ::testing::Test
{
protected:
    static void SetEdit(QWidget* dialog, int id, const QString& text)
    {
        // setText() works on a disabled field and runs no validator, so a case can enter 301 or
        // "ten" and leave the judgement to the dialog's OK.
        DialogControl<QLineEdit>(dialog, id)->setText(text);
    }
    static void SetCheck(QWidget* dialog, int id, bool on)
    {
        // Looking the control up as QAbstractButton lets one helper serve check boxes and radio
        // buttons. Ticking a radio button this way also unticks the others of its exclusive group.
        DialogControl<QAbstractButton>(dialog, id)->setChecked(on);
    }
    static void SetCombo(QWidget* dialog, int id, int value)
    {
        auto* combo = DialogControl<QComboBox>(dialog, id);
        // Entries are chosen by their data value, not by position. An unknown value gives index
        // -1, which clears the selection and trips the assertion below; that assertion leaves this
        // helper only, and the calling test runs on.
        combo->setCurrentIndex(combo->findData(value));
        ASSERT_GE(combo->currentIndex(), 0);
    }
    static QString Text(const char* id, const QStringList& params = {})
    {
        // Expected warnings are formatted from the message id and its parameters, so a case holds
        // whatever the wording of the message is.
        return Messages::Format(QString::fromLatin1(id), params);
    }

    // Each test gets a new fixture and so starts with an empty list; the loops that provoke
    // warnings clear it per case.
    RecordingWarningSink m_warnings;
};

TEST_F(SeparationSettingsDlgTest, TheBarcodeDialogStoresTheTypeAndTheValueOnlyOnOk)
{
    using D = CBarcodePageSettingsDialog;
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> edit;
        bool accept;
        // The message expected on OK; an empty string means that the dialog must accept without a
        // warning.
        QString warning;
        // The type and value expected in the record afterwards. Where the dialog is refused or
        // cancelled they are the starting values, BT_Code128 and "NEXT".
        uint32_t type;
        QString value;
    };
    const Case cases[] = {
        {"QR code, value as typed",
         [](QWidget* d) {
             SetCombo(d, D::TypeId, int32_t(VexaBarcodes::BT_QRCode));
             // The blanks around the text must survive into the record. In the third case blanks
             // alone count as no value and are refused, so the blank check must not trim what is
             // stored.
             SetEdit(d, D::ValueId, " SEP ");
         },
         true, QString(), VexaBarcodes::BT_QRCode, u" SEP "_s},
        {"detect the type, no value",
         [](QWidget* d) {
             SetCombo(d, D::TypeId, int32_t(VexaBarcodes::DefaultBarcodeTypes));
             // With the match no longer required the stored value becomes empty, although the
             // field held "NEXT" when the dialog opened.
             SetCheck(d, D::ValueMustMatchId, false);
         },
         true, QString(), VexaBarcodes::DefaultBarcodeTypes, QString()},
        {"value required but blank", [](QWidget* d) { SetEdit(d, D::ValueId, u"  "_s); }, true,
         Text("MSG_ZEPH_NEED_NOT_EMPTY_TEXT"), VexaBarcodes::BT_Code128, u"NEXT"_s},
        {"cancel",
         [](QWidget* d) {
             // Both controls are changed before the cancel, so a dialog that wrote to the record
             // while being edited would fail here.
             SetCombo(d, D::TypeId, int32_t(VexaBarcodes::BT_EAN8));
             SetCheck(d, D::ValueMustMatchId, false);
         },
         false, QString(), VexaBarcodes::BT_Code128, u"NEXT"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        CSeparationOptions options;
        // A known type and value let the checks tell "stored" from "left alone" in every case.
        options.BarcodeType = VexaBarcodes::BT_Code128;
        options.BarcodeValue = u"NEXT"_s;
        D dialog(options);
        EXPECT_EQ(DialogControl<QComboBox>(&dialog, D::TypeId)->count(), 24);
        EXPECT_EQ(DialogControl<QComboBox>(&dialog, D::TypeId)->currentData(), int32_t(VexaBarcodes::BT_Code128));
        EXPECT_TRUE(DialogControl<QCheckBox>(&dialog, D::ValueMustMatchId)->isChecked());
        EXPECT_EQ(DialogControl<QLineEdit>(&dialog, D::ValueId)->text(), u"NEXT"_s);
        c.edit(&dialog);
        // The value field follows the tick at once, before OK or Cancel.
        EXPECT_EQ(DialogControl<QLineEdit>(&dialog, D::ValueId)->isEnabled(),
                  DialogControl<QCheckBox>(&dialog, D::ValueMustMatchId)->isChecked());
        if (c.accept)
            dialog.accept();
        else
            dialog.reject();
        // A new QDialog has the result Rejected, so a refused OK reads the same as a cancel; the
        // warning list checked next tells the two apart.
        EXPECT_EQ(dialog.result(), c.accept && c.warning.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(m_warnings.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        EXPECT_EQ(options.BarcodeType, c.type);
        EXPECT_EQ(options.BarcodeValue, c.value);
    }
    // A record without a value opens with the value not required.
    CSeparationOptions blank;
    D dialog(blank);
    EXPECT_FALSE(DialogControl<QCheckBox>(&dialog, D::ValueMustMatchId)->isChecked());
    EXPECT_FALSE(DialogControl<QLineEdit>(&dialog, D::ValueId)->isEnabled());
    // BT_Patch is the type that a default record carries.
    EXPECT_EQ(DialogControl<QComboBox>(&dialog, D::TypeId)->currentData(), int32_t(VexaBarcodes::BT_Patch));
}

TEST_F(SeparationSettingsDlgTest, TheEmptyPageDialogShowsAndStoresMarginsAndLimits)
{
    using D = CEmptyPageSettingsDialog;
    CEmptyPageDetectionOptions stored;
    // The flag and the check box are opposites: false here shows as "margins by hand" ticked.
    stored.AutodetectKernelRect = false;
    stored.TopMargin = 1000;
    stored.BottomMargin = 1440;
    stored.LeftMargin = 14400;
    stored.RightMargin = 0;
    stored.MaxBlackSquaresCount = 3;
    // A limit of -1 means switched off: its box is unticked and its field shows 0 but is disabled.
    // A stored 0, as for the barcodes below, is a real limit and shows as ticked.
    stored.MaxTextObjectsCount = -1;
    stored.MaxBarcodesCount = 0;
    stored.MaxBlacknessPercentage = -1;
    {
        // The dialog works on a copy, so that the cases further down start from the same stored
        // values.
        CEmptyPageDetectionOptions options = stored;
        D dialog(options);
        const struct
        {
            int id;
            // The expected texts fit a ratio of 14400 stored to 253 shown, rounded to the nearest
            // whole number: 1000 * 253 / 14400 is 17.57 and shows as 18, 1440 gives 25.3 and shows
            // as 25.
            QString shown;
        } shown[] = {{D::TopMarginId, u"18"_s},  {D::BottomMarginId, u"25"_s}, {D::LeftMarginId, u"253"_s},
                     {D::RightMarginId, u"0"_s}, {D::BlackSquaresId, u"3"_s},  {D::TextObjectsId, u"0"_s}};
        for (const auto& s : shown)
            EXPECT_EQ(DialogControl<QLineEdit>(&dialog, s.id)->text(), s.shown) << s.id;
        EXPECT_TRUE(DialogControl<QCheckBox>(&dialog, D::MarginsByHandId)->isChecked());
        EXPECT_FALSE(DialogControl<QCheckBox>(&dialog, D::TextObjectsCheckId)->isChecked());
        EXPECT_FALSE(DialogControl<QLineEdit>(&dialog, D::TextObjectsId)->isEnabled());
        EXPECT_TRUE(DialogControl<QCheckBox>(&dialog, D::BarcodesCheckId)->isChecked());
    }
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> edit;
        std::function<void(const CEmptyPageDetectionOptions&)> expect;
    };
    const Case cases[] = {
        {"unchanged margins come back in shown units", [](QWidget* d) { SetEdit(d, D::RightMarginId, u"300"_s); },
         [](const CEmptyPageDetectionOptions& o) {
             EXPECT_FALSE(o.AutodetectKernelRect);
             // OK converts the shown number back, so rounding moves a margin nobody touched: 1000
             // shows as 18, and 18 * 14400 / 253 is 1024.5, stored as 1025. In the same way 1440
             // becomes 1423, while 14400 returns exactly because it shows as 253.
             EXPECT_EQ(o.TopMargin, 1025);
             EXPECT_EQ(o.BottomMargin, 1423);
             EXPECT_EQ(o.LeftMargin, 14400);
             EXPECT_EQ(o.RightMargin, 17075);
         }},
        {"margins found by themselves: all four zero, even when out of range",
         [](QWidget* d) {
             SetCheck(d, D::MarginsByHandId, false);
             // With the margins by hand 301 would be refused; once the box is unticked the field
             // is not checked at all.
             SetEdit(d, D::TopMarginId, u"301"_s);
         },
         [](const CEmptyPageDetectionOptions& o) {
             EXPECT_TRUE(o.AutodetectKernelRect);
             EXPECT_EQ(o.TopMargin + o.BottomMargin + o.LeftMargin + o.RightMargin, 0);
         }},
        {"limits switched on and off",
         [](QWidget* d) {
             SetCheck(d, D::TextObjectsCheckId, true);
             // A ticked box with 0 must be stored as 0, not as the -1 of a limit switched off.
             SetEdit(d, D::TextObjectsId, u"0"_s);
             SetCheck(d, D::BlackSquaresCheckId, false);
             SetCheck(d, D::BlacknessCheckId, true);
             // 100 is the highest percentage accepted; 101 is out of range for the limit tested in
             // the refusal cases.
             SetEdit(d, D::BlacknessId, u"100"_s);
         },
         [](const CEmptyPageDetectionOptions& o) {
             EXPECT_EQ(o.MaxTextObjectsCount, 0);
             EXPECT_EQ(o.MaxBlackSquaresCount, -1);
             EXPECT_EQ(o.MaxBarcodesCount, 0);
             EXPECT_EQ(o.MaxBlacknessPercentage, 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEmptyPageDetectionOptions options = stored;
        D dialog(options);
        c.edit(&dialog);
        dialog.accept();
        // The assertions end the test here, so the expectations below are not run on a record that
        // was never stored, and a leftover warning cannot reach the next case.
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join('\n').toStdString();
        c.expect(options);
    }
}

TEST_F(SeparationSettingsDlgTest, TheEmptyPageDialogRefusesValuesOutOfRangeAndKeepsTheRecord)
{
    using D = CEmptyPageSettingsDialog;
    const struct
    {
        const char* name;
        // The box that makes the field count. It is ticked first, since the field of an unticked
        // box is not checked on OK.
        int check;
        int edit;
        QString typed;
        QString warning;
    } cases[] = {
        {"margin above 300", D::MarginsByHandId, D::LeftMarginId, u"301"_s,
         Text("MSG_ZEPH_VALUE_OUT_OF_RANGE", {u"0"_s, u"300"_s})},
        {"margin empty", D::MarginsByHandId, D::BottomMarginId, QString(), Text("MSG_ZEPH_NEED_NOT_EMPTY_TEXT")},
        {"limit above 100", D::BarcodesCheckId, D::BarcodesId, u"101"_s,
         Text("MSG_ZEPH_VALUE_OUT_OF_RANGE", {u"0"_s, u"100"_s})},
        {"limit not a number", D::BlacknessCheckId, D::BlacknessId, u"ten"_s, Text("MSG_ZEPH_INVALID_VALUE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        CEmptyPageDetectionOptions options;
        const CEmptyPageDetectionOptions before = options;
        D dialog(options);
        // The dialog has to be shown, or isVisible() would be false after the refusal whatever
        // accept() did.
        dialog.show();
        SetCheck(&dialog, c.check, true);
        SetEdit(&dialog, c.edit, c.typed);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        // Exactly one message is expected per refused OK.
        EXPECT_EQ(m_warnings.warnings, QStringList{c.warning});
        EXPECT_EQ(options.AutodetectKernelRect, before.AutodetectKernelRect);
        EXPECT_EQ(options.MaxBarcodesCount, before.MaxBarcodesCount);
        EXPECT_EQ(options.MaxBlacknessPercentage, before.MaxBlacknessPercentage);
    }
}

TEST_F(SeparationSettingsDlgTest, TheSeparationPageEnablesByTheChosenSeparation)
{
    using P = CBatchSeparationOptionsPage;
    CSeparationOptions options;
    const CRegistrationParams parameters;
    std::vector<int32_t> opened;
    // The page opens separator dialogs through this callback, so the test records the event it is
    // asked for instead of showing a window. The address check proves that the page passes on the
    // caller's record and not a copy.
    P page(options, parameters, nullptr, [&](QWidget*, CSeparationOptions& edited, int32_t event) {
        EXPECT_EQ(&edited, &options);
        opened.push_back(event);
    });
    // UpdateData(false) carries the record into the controls; it is called again below after the
    // record is changed directly.
    page.UpdateData(false);
    // The defaults: batches when scanning starts, no documents, the counts shown but off.
    EXPECT_TRUE(DialogControl<QRadioButton>(&page, P::BatchOnScanId)->isChecked());
    EXPECT_TRUE(DialogControl<QRadioButton>(&page, P::DocumentNeverId)->isChecked());
    EXPECT_EQ(DialogControl<QLineEdit>(&page, P::PagesInBatchId)->text(), u"20"_s);
    EXPECT_EQ(DialogControl<QLineEdit>(&page, P::PagesInDocumentId)->text(), u"5"_s);
    const struct
    {
        int radio;
        std::vector<int> enabled;
        std::vector<int> disabled;
    } cases[] = {
        {P::BatchEveryNId, {P::PagesInBatchId}, {P::BatchEventId, P::BatchOnEventId}},
        {P::BatchNeverId, {}, {P::PagesInBatchId, P::BatchEventId}},
        {P::DocumentEveryNId,
         {P::PagesInDocumentId},
         {P::DocumentEventId, P::DeleteSeparatorsId, P::SeparatorSettingsId}},
        {P::DocumentOnEventId,
         {P::DocumentEventId, P::DeleteSeparatorsId, P::SeparatorSettingsId},
         {P::PagesInDocumentId}},
        {P::DocumentPerBatchId, {}, {P::PagesInDocumentId, P::DocumentEventId, P::SeparatorSettingsId}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        // The page is not reset between cases: the document cases run with BatchNeverId still
        // chosen from the second one.
        SetCheck(&page, c.radio, true);
        for (int id : c.enabled)
            EXPECT_TRUE(DialogControl<QWidget>(&page, id)->isEnabled()) << id;
        for (int id : c.disabled)
            EXPECT_FALSE(DialogControl<QWidget>(&page, id)->isEnabled()) << id;
    }
    // The settings button opens the dialog of the separator chosen at the moment of the click.
    SetCheck(&page, P::DocumentOnEventId, true);
    for (const int32_t event : {1, 0}) {
        SetCombo(&page, P::DocumentEventId, event);
        // click() does nothing on a disabled button, so DocumentOnEventId has to be chosen first.
        // Clicking for 1 and then 0 shows that the event is read at each click.
        DialogControl<QPushButton>(&page, P::SeparatorSettingsId)->click();
    }
    EXPECT_EQ(opened, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(options.DocSeparationEvent, DocSeparationOn::NewDocument);
    // A stored batch event shows with its button ticked but never offered.
    options.BatchSeparationType = BatchSeparation::Event;
    options.BatchSeparationEvent = BatchSeparationOn::EmptyFeeder;
    page.UpdateData(false);
    EXPECT_TRUE(DialogControl<QRadioButton>(&page, P::BatchOnEventId)->isChecked());
    // The button is ticked by the record yet disabled, so a user who picks another choice cannot
    // return to it; its combo box stays usable.
    EXPECT_FALSE(DialogControl<QRadioButton>(&page, P::BatchOnEventId)->isEnabled());
    EXPECT_TRUE(DialogControl<QComboBox>(&page, P::BatchEventId)->isEnabled());
    EXPECT_EQ(DialogControl<QComboBox>(&page, P::BatchEventId)->currentData(), BatchSeparationOn::EmptyFeeder);
}
} // namespace
