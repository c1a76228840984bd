#include "Dialogs/BatchTypePropertiesDlg.h"

#include "Dialogs/BatchTypeGeneralPage.h"
#include "Dialogs/ImageProcessingOptionsPage.h"
#include "Dialogs/PageSizeCheckingOptionsPage.h"
#include "Platform/Objects/Messages.h"
#include "Dialogs/DialogControl.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace
{
class BatchTypePropertiesDlgTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_list.Add(new CBatchType, false);
        m_list.Add(new CBatchType(NonDefaultBatchType(QStringLiteral("Invoices"))), true);
        m_list.Add(new CBatchType(NonDefaultBatchType(QStringLiteral("Letters"))), false);
        m_list.Save(FilePath(), nullptr, {}, true);
        m_list.Types[1]->Modified = false;
    }

    QString FilePath() const { return Path(QStringLiteral("types.xml")); }
    QByteArray FileBytes() const
    {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CBatchType Reread(const CUnicodeString& uid)
    {
        m_list.Save(FilePath(), nullptr, {}, true);
        CFakeBatchTypesHost host;
        CBatchTypes reread(host);
        EXPECT_TRUE(reread.Load(FilePath()));
        const CBatchType* back = reread.FindByUID(uid);
        EXPECT_NE(back, nullptr);
        return back ? *back : CBatchType();
    }

    static void SetEdit(QWidget* dialog, int id, const QString& text) { DialogControl<QLineEdit>(dialog, id)->setText(text); }
    static void SetCheck(QWidget* dialog, int id, bool on) { DialogControl<QCheckBox>(dialog, id)->setChecked(on); }
    static void SetCombo(QWidget* dialog, int id, int value)
    {
        auto* combo = DialogControl<QComboBox>(dialog, id);
        combo->setCurrentIndex(combo->findData(value));
        ASSERT_GE(combo->currentIndex(), 0);
    }

    CFakeBatchTypesHost m_host;
    CBatchTypes m_list{m_host};
    RecordingWarningSink m_warnings;
    int m_updates = 0;
};

TEST_F(BatchTypePropertiesDlgTest, OkReachesTheBatchTypesFileAndBack)
{
    CBatchType& edited = *m_list.Types[1];
    {
        CBatchTypePropertiesDlg dialog(edited, m_list, [this] { ++m_updates; });
        EXPECT_EQ(dialog.windowTitle(), Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPE_PROPERTIES_STRING")));
        EXPECT_EQ(DialogControl<QLineEdit>(&dialog, CBatchTypeGeneralPage::NameId)->text(), QStringLiteral("Invoices"));
        DialogControl<QLineEdit>(&dialog, CBatchTypeGeneralPage::NameId)->setText(QStringLiteral(" Receipts "));
        DialogControl<QPlainTextEdit>(&dialog, CBatchTypeGeneralPage::DescriptionId)->setPlainText(QStringLiteral("Paid\n"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
    EXPECT_EQ(m_updates, 1);
    EXPECT_TRUE(edited.Modified);
    EXPECT_EQ(edited.Name, QStringLiteral("Receipts"));
    EXPECT_EQ(edited.Description, QStringLiteral("Paid"));

    m_list.Save(FilePath(), nullptr, {}, true);
    CFakeBatchTypesHost host;
    CBatchTypes reread(host);
    ASSERT_TRUE(reread.Load(FilePath()));
    const CBatchType* back = reread.FindByUID(edited.UID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Name, QStringLiteral("Receipts"));
    EXPECT_EQ(back->Description, QStringLiteral("Paid"));
    // What the page does not show comes back as it was.
    EXPECT_EQ(back->Separation.BatchNamingSchema, edited.Separation.BatchNamingSchema);
    EXPECT_EQ(back->ScanSource.SourceName, edited.ScanSource.SourceName);
}

TEST_F(BatchTypePropertiesDlgTest, ImageProcessingAndPageSizeValuesReachTheFileAndBack)
{
    using IP = CImageProcessingOptionsPage;
    using PS = CPageSizeCheckingOptionsPage;
    CBatchType& edited = *m_list.Types[1];
    edited.ImageProcessing = {};
    edited.ImageProcessing.ImageRotationType = ImageRotation::UpsideDown;
    edited.PageSizeChecking = {};
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> edit;
        std::function<void(const CBatchType&)> expect;
    };
    const Case cases[] = {
        {"rotation counter-clockwise",
         [](QWidget* d) { SetCheck(d, IP::RotateId, true); SetCombo(d, IP::RotationId, ImageRotation::CounterClockwise); },
         [](const CBatchType& t) {
             EXPECT_TRUE(t.ImageProcessing.RotateImages);
             EXPECT_EQ(t.ImageProcessing.ImageRotationType, ImageRotation::CounterClockwise);
         }},
        {"rotation off keeps the stored turn",
         [](QWidget* d) { SetCombo(d, IP::RotationId, ImageRotation::Clockwise); SetCheck(d, IP::RotateId, false); },
         [](const CBatchType& t) {
             EXPECT_FALSE(t.ImageProcessing.RotateImages);
             EXPECT_EQ(t.ImageProcessing.ImageRotationType, ImageRotation::CounterClockwise);
         }},
        {"deskew with its ways, despeckle, black and white",
         [](QWidget* d) {
             for (int id : {IP::DeskewId, IP::DeskewBySeparatorsId, IP::DeskewBySquaresId, IP::DespeckleId, IP::ConvertToBWId})
                 SetCheck(d, id, true);
         },
         [](const CBatchType& t) {
             const CImageProcessingOptions& o = t.ImageProcessing;
             EXPECT_TRUE(o.Deskew && o.DeskewBySeparators && o.DeskewBySquares && o.Despeckle && o.ConvertToBW);
         }},
        {"deskew off keeps its ways",
         [](QWidget* d) { SetCheck(d, IP::DeskewBySquaresId, false); SetCheck(d, IP::DeskewId, false); },
         [](const CBatchType& t) { EXPECT_FALSE(t.ImageProcessing.Deskew); EXPECT_TRUE(t.ImageProcessing.DeskewBySquares); }},
        {"every bound",
         [](QWidget* d) {
             SetCheck(d, PS::CheckResolutionId, true);
             SetCombo(d, PS::MinResolutionId, 150);
             SetCombo(d, PS::MaxResolutionId, 1200);
             SetCheck(d, PS::CheckHeightId, true);
             SetEdit(d, PS::MinHeightId, "10");
             SetEdit(d, PS::MaxHeightId, "65535");
             SetCheck(d, PS::CheckWidthId, true);
             SetEdit(d, PS::MinWidthId, "1");
             SetEdit(d, PS::MaxWidthId, "1");
         },
         [](const CBatchType& t) {
             const CPageSizeCheckingOptions& o = t.PageSizeChecking;
             EXPECT_TRUE(o.CheckResolution && o.CheckHeight && o.CheckWidth);
             EXPECT_EQ(o.MinResolution, 150);
             EXPECT_EQ(o.MaxResolution, 1200);
             EXPECT_EQ(o.MinHeight, 10);
             EXPECT_EQ(o.MaxHeight, 65535);
             EXPECT_EQ(o.MinWidth, 1);
             EXPECT_EQ(o.MaxWidth, 1);
         }},
        {"height off: its fields are neither checked nor stored",
         [](QWidget* d) { SetCheck(d, PS::CheckHeightId, false); SetEdit(d, PS::MinHeightId, "x"); SetEdit(d, PS::MaxHeightId, "0"); },
         [](const CBatchType& t) {
             EXPECT_FALSE(t.PageSizeChecking.CheckHeight);
             EXPECT_EQ(t.PageSizeChecking.MinHeight, 10);
             EXPECT_EQ(t.PageSizeChecking.MaxHeight, 65535);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBatchTypePropertiesDlg dialog(edited, m_list, [] {});
        c.edit(&dialog);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join('\n').toStdString();
        c.expect(edited);
        c.expect(Reread(edited.UID));
    }
}

TEST_F(BatchTypePropertiesDlgTest, PageSizeBoundsAreRefusedOnTheirMinimum)
{
    using PS = CPageSizeCheckingOptionsPage;
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> edit;
        int focused;
        QString message;
    };
    const QString reversed = Messages::Text(QStringLiteral("MSG_PY_MIN_VALUE_GREATER"));
    const Case cases[] = {
        {"resolution 600 to 300",
         [](QWidget* d) { SetCheck(d, PS::CheckResolutionId, true); SetCombo(d, PS::MinResolutionId, 600); SetCombo(d, PS::MaxResolutionId, 300); },
         PS::MinResolutionId, reversed},
        {"height reversed",
         [](QWidget* d) { SetCheck(d, PS::CheckHeightId, true); SetEdit(d, PS::MinHeightId, "20"); SetEdit(d, PS::MaxHeightId, "19"); },
         PS::MinHeightId, reversed},
        {"width reversed",
         [](QWidget* d) { SetCheck(d, PS::CheckWidthId, true); SetEdit(d, PS::MinWidthId, "20"); SetEdit(d, PS::MaxWidthId, "19"); },
         PS::MinWidthId, reversed},
        {"height zero",
         [](QWidget* d) { SetCheck(d, PS::CheckHeightId, true); SetEdit(d, PS::MaxHeightId, "0"); },
         PS::MaxHeightId, Messages::Format(QStringLiteral("MSG_ZEPH_VALUE_OUT_OF_RANGE"), {"1", "65535"})},
        {"width empty",
         [](QWidget* d) { SetCheck(d, PS::CheckWidthId, true); SetEdit(d, PS::MinWidthId, ""); },
         PS::MinWidthId, Messages::Text(QStringLiteral("MSG_ZEPH_NEED_NOT_EMPTY_TEXT"))},
    };
    const CPageSizeCheckingOptions before = m_list.Types[1]->PageSizeChecking;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        CBatchTypePropertiesDlg dialog(*m_list.Types[1], m_list, [this] { ++m_updates; });
        dialog.show();
        c.edit(&dialog);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_warnings.warnings, QStringList{c.message});
        auto* focused = DialogControl<QWidget>(&dialog, c.focused);
        EXPECT_EQ(dialog.GetActivePage(), focused->parentWidget());
    }
    EXPECT_EQ(m_updates, 0);
    EXPECT_EQ(m_list.Types[1]->PageSizeChecking.MinHeight, before.MinHeight);
    EXPECT_EQ(m_list.Types[1]->PageSizeChecking.CheckResolution, before.CheckResolution);
}

TEST_F(BatchTypePropertiesDlgTest, UnchangedOkStillMarksTheTypeAndUpdatesTheBatches)
{
    CBatchTypePropertiesDlg dialog(*m_list.Types[1], m_list, [this] { ++m_updates; });
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_list.Types[1]->Modified);
    EXPECT_EQ(m_updates, 1);
}

TEST_F(BatchTypePropertiesDlgTest, RefusedNamesAndCancelChangeNothing)
{
    const QByteArray before = FileBytes();
    struct Case
    {
        const char* name;
        QString typed;
        bool cancel;
    };
    const Case cases[] = {
        {"another type's name", "Letters", false},
        {"unsorted type's name", GetUnsortedBatchTypeName(), false},
        {"blanks only", "   ", false},
        {"cancel after a good change", "Receipts", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        CBatchTypePropertiesDlg dialog(*m_list.Types[1], m_list, [this] { ++m_updates; });
        dialog.show();
        DialogControl<QLineEdit>(&dialog, CBatchTypeGeneralPage::NameId)->setText(c.typed);
        DialogControl<QPlainTextEdit>(&dialog, CBatchTypeGeneralPage::DescriptionId)->setPlainText(QStringLiteral("x"));
        if (c.cancel) {
            dialog.reject();
            EXPECT_TRUE(m_warnings.warnings.isEmpty());
        } else {
            dialog.accept();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPE_NAME_IS_BAD"))});
        }
        EXPECT_EQ(dialog.GetWorkingCopy().Name, QStringLiteral("Invoices"));
    }
    EXPECT_EQ(m_updates, 0);
    EXPECT_EQ(m_list.Types[1]->Name, QStringLiteral("Invoices"));
    EXPECT_FALSE(m_list.Types[1]->Modified);
    m_list.Save(FilePath(), nullptr, {}, true);
    EXPECT_EQ(FileBytes(), before);
}
} // namespace
