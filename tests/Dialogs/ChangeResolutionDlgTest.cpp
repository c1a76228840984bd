#include "Dialogs/ChangeResolutionDlg.h"

#include "DialogTestSupport.h"

#include "Support/RecordingWarningSink.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The eight usual resolutions in order, each with its number as the entry's data.
TEST(ChangeResolutionDlgTest, OffersTheUsualResolutions)
{
    int32_t resolution = 300;
    CChangeResolutionDlg dialog(nullptr, &resolution);
    QComboBox* list = dialog.GetResolutionList();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->itemText(i);
        EXPECT_EQ(list->itemData(i).toInt(), list->itemText(i).toInt());
    }
    EXPECT_EQ(texts, (QStringList{u"96"_s, u"150"_s, u"200"_s, u"300"_s, u"400"_s, u"600"_s, u"1200"_s, u"2400"_s}));
    EXPECT_EQ(Control<QLineEdit>(&dialog, CChangeResolutionDlg::ResolutionControlId)->text(), u"300"_s);
}

// What the operator types is taken within the bounds, between the offered values too; outside them, or an
// empty field, keeps the dialog open with the resolution unchanged.
TEST(ChangeResolutionDlgTest, TypedResolutionsAreChecked)
{
    const struct
    {
        int32_t start;
        QString typed;
        bool accepted;
        int32_t result;
    } cases[] = {
        {-1, {}, false, -1},        {-1, u"2401"_s, false, -1}, {300, u"2400"_s, true, 2400}, {300, u"96"_s, true, 96},
        {300, u"250"_s, true, 250}, {300, u"95"_s, false, 300}, {300, u"abc"_s, false, 300},
    };
    for (const auto& c : cases) {
        RecordingWarningSink warnings;
        int32_t resolution = c.start;
        CChangeResolutionDlg dialog(nullptr, &resolution);
        QLineEdit* edit = Control<QLineEdit>(&dialog, CChangeResolutionDlg::ResolutionControlId);
        if (c.start == -1) {
            EXPECT_TRUE(edit->text().isEmpty());
        }
        edit->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed.toStdString();
        EXPECT_EQ(resolution, c.result) << c.typed.toStdString();
        EXPECT_EQ(warnings.warnings.isEmpty(), c.accepted) << c.typed.toStdString();
    }
}
