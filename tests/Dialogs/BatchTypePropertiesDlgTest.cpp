#include "Dialogs/BatchTypePropertiesDlg.h"

#include "Dialogs/BatchExportOptionsPage.h"
#include "Dialogs/BatchRegParamsPage.h"
#include "Dialogs/BatchSeparationOptionsPage.h"
#include "Dialogs/BatchTypeGeneralPage.h"
#include "Dialogs/DestinationOptionsControls.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/FolderExportOptionsControls.h"
#include "Dialogs/ImageProcessingOptionsPage.h"
#include "Dialogs/PageSizeCheckingOptionsPage.h"
#include "Dialogs/RegistrationParamsEditCtrl.h"
#include "Dialogs/ScriptsOptionsPage.h"
#include "Platform/Objects/Messages.h"
#include "Shell/RegParamsRules.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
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

    CBatchType Reread(const CUnicodeString& uid) { return SaveAndReread(m_list, FilePath(), uid); }

    // Opens the sheet over the type, lets the case edit it, confirms, and checks the type and what the
    // batch-types file gives back.
    void ExpectRoundTrip(CBatchType& edited, const std::function<void(CBatchTypePropertiesDlg&)>& edit,
                         const std::function<void(const CBatchType&)>& expect)
    {
        CBatchTypePropertiesDlg dialog(edited, m_list, [] {});
        edit(dialog);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join('\n').toStdString();
        expect(edited);
        expect(Reread(edited.UID));
    }

    static void SetEdit(QWidget* dialog, int id, const QString& text)
    {
        DialogControl<QLineEdit>(dialog, id)->setText(text);
    }
    static void SetCheck(QWidget* dialog, int id, bool on) { DialogControl<QCheckBox>(dialog, id)->setChecked(on); }
    static void SetCombo(QWidget* dialog, int id, int value)
    {
        auto* combo = DialogControl<QComboBox>(dialog, id);
        combo->setCurrentIndex(combo->findData(value));
        ASSERT_GE(combo->currentIndex(), 0);
    }

    // A control of one destination's area on the export page.
    template <class T>
    static T* ExportControl(CBatchTypePropertiesDlg& dialog, int32_t destination, int id)
    {
        auto* page = dialog.findChild<CBatchExportOptionsPage*>();
        return page ? DialogControl<T>(page->GetDestinationArea(destination), id) : nullptr;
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
        DialogControl<QPlainTextEdit>(dialog.findChild<CBatchTypeGeneralPage*>(), CBatchTypeGeneralPage::DescriptionId)
            ->setPlainText(QStringLiteral("Paid\n"));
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
         [](QWidget* d) {
             SetCheck(d, IP::RotateId, true);
             SetCombo(d, IP::RotationId, ImageRotation::CounterClockwise);
         },
         [](const CBatchType& t) {
             EXPECT_TRUE(t.ImageProcessing.RotateImages);
             EXPECT_EQ(t.ImageProcessing.ImageRotationType, ImageRotation::CounterClockwise);
         }},
        {"rotation off keeps the stored turn",
         [](QWidget* d) {
             SetCombo(d, IP::RotationId, ImageRotation::Clockwise);
             SetCheck(d, IP::RotateId, false);
         },
         [](const CBatchType& t) {
             EXPECT_FALSE(t.ImageProcessing.RotateImages);
             EXPECT_EQ(t.ImageProcessing.ImageRotationType, ImageRotation::CounterClockwise);
         }},
        {"deskew with its ways, despeckle, black and white",
         [](QWidget* d) {
             for (int id :
                  {IP::DeskewId, IP::DeskewBySeparatorsId, IP::DeskewBySquaresId, IP::DespeckleId, IP::ConvertToBWId})
                 SetCheck(d, id, true);
         },
         [](const CBatchType& t) {
             const CImageProcessingOptions& o = t.ImageProcessing;
             EXPECT_TRUE(o.Deskew && o.DeskewBySeparators && o.DeskewBySquares && o.Despeckle && o.ConvertToBW);
         }},
        {"deskew off keeps its ways",
         [](QWidget* d) {
             SetCheck(d, IP::DeskewBySquaresId, false);
             SetCheck(d, IP::DeskewId, false);
         },
         [](const CBatchType& t) {
             EXPECT_FALSE(t.ImageProcessing.Deskew);
             EXPECT_TRUE(t.ImageProcessing.DeskewBySquares);
         }},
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
         [](QWidget* d) {
             SetCheck(d, PS::CheckHeightId, false);
             SetEdit(d, PS::MinHeightId, "x");
             SetEdit(d, PS::MaxHeightId, "0");
         },
         [](const CBatchType& t) {
             EXPECT_FALSE(t.PageSizeChecking.CheckHeight);
             EXPECT_EQ(t.PageSizeChecking.MinHeight, 10);
             EXPECT_EQ(t.PageSizeChecking.MaxHeight, 65535);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoundTrip(
            edited, [&c](CBatchTypePropertiesDlg& d) { c.edit(&d); }, c.expect);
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
         [](QWidget* d) {
             SetCheck(d, PS::CheckResolutionId, true);
             SetCombo(d, PS::MinResolutionId, 600);
             SetCombo(d, PS::MaxResolutionId, 300);
         },
         PS::MinResolutionId, reversed},
        {"height reversed",
         [](QWidget* d) {
             SetCheck(d, PS::CheckHeightId, true);
             SetEdit(d, PS::MinHeightId, "20");
             SetEdit(d, PS::MaxHeightId, "19");
         },
         PS::MinHeightId, reversed},
        {"width reversed",
         [](QWidget* d) {
             SetCheck(d, PS::CheckWidthId, true);
             SetEdit(d, PS::MinWidthId, "20");
             SetEdit(d, PS::MaxWidthId, "19");
         },
         PS::MinWidthId, reversed},
        {"height zero",
         [](QWidget* d) {
             SetCheck(d, PS::CheckHeightId, true);
             SetEdit(d, PS::MaxHeightId, "0");
         },
         PS::MaxHeightId, Messages::Format(QStringLiteral("MSG_ZEPH_VALUE_OUT_OF_RANGE"), {"1", "65535"})},
        {"width empty",
         [](QWidget* d) {
             SetCheck(d, PS::CheckWidthId, true);
             SetEdit(d, PS::MinWidthId, "");
         },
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
        DialogControl<QPlainTextEdit>(dialog.findChild<CBatchTypeGeneralPage*>(), CBatchTypeGeneralPage::DescriptionId)
            ->setPlainText(QStringLiteral("x"));
        if (c.cancel) {
            dialog.reject();
            EXPECT_TRUE(m_warnings.warnings.isEmpty());
        } else {
            dialog.accept();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(m_warnings.warnings,
                      QStringList{Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPE_NAME_IS_BAD"))});
        }
        EXPECT_EQ(dialog.GetWorkingCopy().Name, QStringLiteral("Invoices"));
    }
    EXPECT_EQ(m_updates, 0);
    EXPECT_EQ(m_list.Types[1]->Name, QStringLiteral("Invoices"));
    EXPECT_FALSE(m_list.Types[1]->Modified);
    m_list.Save(FilePath(), nullptr, {}, true);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(BatchTypePropertiesDlgTest, ExportPageValuesReachTheFileAndBack)
{
    using EP = CBatchExportOptionsPage;
    const QString folder = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case
    {
        const char* name;
        int32_t storedType;
        std::function<void(CBatchTypePropertiesDlg&)> edit;
        std::function<void(const CBatchType&)> expect;
    };
    const Case cases[] = {
        {"own options, folder", ExportDestination::Script,
         [&](CBatchTypePropertiesDlg& d) {
             SetCombo(&d, EP::DestinationId, ExportDestination::Folder);
             ExportControl<QLineEdit>(d, ExportDestination::Folder, FolderExportControlId::Path)->setText(" " + folder);
             ExportControl<QCheckBox>(d, ExportDestination::Folder, ShowBeforeExportControlId)->setChecked(false);
         },
         [&](const CBatchType& t) {
             EXPECT_TRUE(t.UseTypeExportOptions);
             EXPECT_EQ(t.ExportType, ExportDestination::Folder);
             EXPECT_EQ(t.ExportOptions.ToFolder.Path, folder);
             EXPECT_FALSE(t.ExportOptions.ToFolder.ShowBeforeExport);
         }},
        {"own options, anonymous FTP", ExportDestination::Folder,
         [](CBatchTypePropertiesDlg& d) {
             SetCombo(&d, EP::DestinationId, ExportDestination::FTP);
             ExportControl<QLineEdit>(d, ExportDestination::FTP, FtpExportControlId::Address)->setText("host/in");
             ExportControl<QCheckBox>(d, ExportDestination::FTP, FtpExportControlId::Anonymous)->setChecked(true);
             ExportControl<QCheckBox>(d, ExportDestination::FTP, ShowBeforeExportControlId)->setChecked(false);
         },
         [](const CBatchType& t) {
             EXPECT_EQ(t.ExportType, ExportDestination::FTP);
             EXPECT_EQ(t.ExportOptions.ToFTP.URL, QStringLiteral("ftp://host/in"));
             EXPECT_EQ(t.ExportOptions.ToFTP.LoginType, FtpLoginType::Anonymous);
             EXPECT_EQ(t.ExportOptions.ToFTP.Password, QStringLiteral("secret"));
         }},
        {"no own options: nothing of the destinations is checked", ExportDestination::Folder,
         [](CBatchTypePropertiesDlg& d) {
             SetCheck(&d, EP::UseTypeOptionsId, false);
             SetCombo(&d, EP::DestinationId, ExportDestination::FTP);
             ExportControl<QLineEdit>(d, ExportDestination::FTP, FtpExportControlId::Address)->clear();
             ExportControl<QCheckBox>(d, ExportDestination::FTP, ShowBeforeExportControlId)->setChecked(false);
         },
         [](const CBatchType& t) {
             EXPECT_FALSE(t.UseTypeExportOptions);
             EXPECT_EQ(t.ExportType, ExportDestination::FTP);
         }},
        {"a Halvern type opens on the folder and stores it", ExportDestination::HV,
         [](CBatchTypePropertiesDlg& d) {
             EXPECT_EQ(DialogControl<QComboBox>(&d, EP::DestinationId)->currentData(), ExportDestination::Folder);
         },
         [](const CBatchType& t) {
             EXPECT_EQ(t.ExportType, ExportDestination::Folder);
             EXPECT_EQ(t.ExportOptions.ToHalvern.Workflow, QStringLiteral("Mail"));
         }},
    };
    CBatchType& edited = *m_list.Types[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edited.ExportType = c.storedType;
        edited.UseTypeExportOptions = true;
        ExpectRoundTrip(edited, c.edit, c.expect);
    }
}

TEST_F(BatchTypePropertiesDlgTest, TheExportPageChecksOnlyTheShownDestination)
{
    using EP = CBatchExportOptionsPage;
    const QString empty = Messages::Text(QStringLiteral("MSG_ZEPH_NEED_NOT_EMPTY_TEXT"));
    struct Case
    {
        const char* name;
        int32_t destination;
        bool showBeforeExport;
        QString path;
        QString message;
    };
    const Case cases[] = {
        {"folder missing", ExportDestination::Folder, false, Path(QStringLiteral("none")),
         Messages::Format(QStringLiteral("MSG_PY_DIRECTORY_NAME_DOESNOT_EXISTS"), {Path(QStringLiteral("none"))})},
        {"folder empty", ExportDestination::Folder, false, QString(), empty},
        {"folder empty but asked before export", ExportDestination::Folder, true, QString(), QString()},
        {"FTP without an address", ExportDestination::FTP, false, QString(), empty},
        {"FTP shown, the folder's empty path not checked", ExportDestination::FTP, true, QString(), QString()},
    };
    const CBatchType original = *m_list.Types[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        m_updates = 0;
        CBatchTypePropertiesDlg dialog(*m_list.Types[1], m_list, [this] { ++m_updates; });
        dialog.show();
        SetCombo(&dialog, EP::DestinationId, c.destination);
        ExportControl<QLineEdit>(dialog, ExportDestination::Folder, FolderExportControlId::Path)->setText(c.path);
        ExportControl<QLineEdit>(dialog, ExportDestination::FTP, FtpExportControlId::Address)->clear();
        ExportControl<QCheckBox>(dialog, c.destination, ShowBeforeExportControlId)->setChecked(c.showBeforeExport);
        dialog.accept();
        EXPECT_EQ(m_warnings.warnings, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(dialog.isVisible(), !c.message.isEmpty());
        EXPECT_EQ(m_updates, c.message.isEmpty() ? 1 : 0);
        if (c.message.isEmpty()) {
            EXPECT_EQ(m_list.Types[1]->ExportType, c.destination);
        } else {
            // Refused: the export page stays in front and the type keeps every value.
            EXPECT_EQ(dialog.GetActivePage(), dialog.findChild<EP*>());
            EXPECT_EQ(m_list.Types[1]->ExportType, original.ExportType);
            EXPECT_EQ(m_list.Types[1]->ExportOptions.ToFolder.Path, original.ExportOptions.ToFolder.Path);
            EXPECT_EQ(m_list.Types[1]->ExportOptions.ToFTP.ShowBeforeExport,
                      original.ExportOptions.ToFTP.ShowBeforeExport);
        }
        *m_list.Types[1] = original;
    }
}

TEST_F(BatchTypePropertiesDlgTest, TheExportPageFollowsTheOwnOptionsAndTheDestination)
{
    using EP = CBatchExportOptionsPage;
    CBatchTypePropertiesDlg dialog(*m_list.Types[1], m_list, [] {});
    auto* page = dialog.findChild<EP*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetDestinationArea(ExportDestination::Script)->findChild<QPlainTextEdit*>()->toPlainText(),
              QStringLiteral("Export();"));
    const struct
    {
        bool own;
        int32_t destination;
        bool imageSavingShown;
    } cases[] = {
        {true, ExportDestination::Script, false},
        {true, ExportDestination::Folder, true},
        {false, ExportDestination::FTP, true},
        // The server's area has an image-saving button of its own.
        {true, ExportDestination::QV, false},
    };
    QPushButton* imageSaving = nullptr;
    for (auto* button : page->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->property("pellaryControlId").toInt() == EP::ImageSavingId)
            imageSaving = button;
    }
    ASSERT_NE(imageSaving, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        SetCheck(&dialog, EP::UseTypeOptionsId, c.own);
        SetCombo(&dialog, EP::DestinationId, c.destination);
        EXPECT_EQ(DialogControl<QComboBox>(&dialog, EP::DestinationId)->isEnabled(), c.own);
        QWidget* area = page->GetDestinationArea(c.destination);
        EXPECT_TRUE(area->isVisibleTo(page));
        EXPECT_EQ(area->isEnabled(), c.own);
        EXPECT_EQ(imageSaving->isVisibleTo(page), c.imageSavingShown);
    }
}

TEST_F(BatchTypePropertiesDlgTest, SeparationValuesReachTheFileAndBack)
{
    using SP = CBatchSeparationOptionsPage;
    const auto radio = [](QWidget* d, int id) { DialogControl<QRadioButton>(d, id)->setChecked(true); };
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> edit;
        std::function<void(const CSeparationOptions&)> expect;
    };
    const Case cases[] = {
        {"every so many pages, priorities",
         [&](QWidget* d) {
             SetCombo(d, SP::BatchPriorityId, ItemPriority::High);
             SetCombo(d, SP::DocumentPriorityId, ItemPriority::Lowest);
             radio(d, SP::BatchEveryNId);
             SetEdit(d, SP::PagesInBatchId, "7");
             radio(d, SP::DocumentEveryNId);
             SetEdit(d, SP::PagesInDocumentId, "2147483647");
             // Not counted while documents go by pages.
             SetCheck(d, SP::DeleteSeparatorsId, true);
             SetCombo(d, SP::DocumentEventId, 1);
         },
         [](const CSeparationOptions& o) {
             EXPECT_EQ(o.BatchPriority, ItemPriority::High);
             EXPECT_EQ(o.DocumentPriority, ItemPriority::Lowest);
             EXPECT_EQ(o.BatchSeparationType, BatchSeparation::EveryNPages);
             EXPECT_EQ(o.PagesInBatchCount, 7);
             EXPECT_EQ(o.DocSeparationType, DocSeparation::EveryNPages);
             EXPECT_EQ(o.PagesInDocCount, 2147483647);
             EXPECT_FALSE(o.DeleteSeparationPages);
             EXPECT_EQ(o.DocSeparationEvent, DocSeparationOn::NewDocument);
         }},
        {"documents on an empty separator page, deleted",
         [&](QWidget* d) {
             radio(d, SP::BatchNeverId);
             SetEdit(d, SP::PagesInBatchId, "x");
             radio(d, SP::DocumentOnEventId);
             SetCombo(d, SP::DocumentEventId, 1);
             SetCheck(d, SP::DeleteSeparatorsId, true);
         },
         [](const CSeparationOptions& o) {
             EXPECT_EQ(o.BatchSeparationType, BatchSeparation::Never);
             EXPECT_EQ(o.PagesInBatchCount, 7);
             EXPECT_EQ(o.DocSeparationType, DocSeparation::Event);
             EXPECT_EQ(o.DocSeparationEvent, 1);
             EXPECT_TRUE(o.DeleteSeparationPages);
             EXPECT_EQ(o.PagesInDocCount, 2147483647);
         }},
    };
    CBatchType& edited = *m_list.Types[1];
    edited.Separation.DocSeparationEvent = DocSeparationOn::NewDocument;
    edited.Separation.DeleteSeparationPages = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBatchTypePropertiesDlg dialog(edited, m_list, [] {});
        c.edit(&dialog);
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join('\n').toStdString();
        c.expect(edited.Separation);
        c.expect(Reread(edited.UID).Separation);
    }

    // Counts are whole numbers from one; a refused count keeps the separation page in front.
    const struct
    {
        int radio;
        int edit;
        QString typed;
        QString warning;
    } refused[] = {
        {SP::BatchEveryNId, SP::PagesInBatchId, "0",
         Messages::Format(QStringLiteral("MSG_ZEPH_VALUE_OUT_OF_RANGE_MIN"), {"1"})},
        {SP::DocumentEveryNId, SP::PagesInDocumentId, "",
         Messages::Text(QStringLiteral("MSG_ZEPH_NEED_NOT_EMPTY_TEXT"))},
    };
    const CSeparationOptions before = edited.Separation;
    for (const auto& c : refused) {
        m_warnings.warnings.clear();
        CBatchTypePropertiesDlg dialog(edited, m_list, [] {});
        dialog.show();
        radio(&dialog, c.radio);
        SetEdit(&dialog, c.edit, c.typed);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_warnings.warnings, QStringList{c.warning});
        EXPECT_EQ(dialog.GetActivePage(), dialog.findChild<SP*>());
        EXPECT_EQ(edited.Separation.BatchSeparationType, before.BatchSeparationType);
        EXPECT_EQ(edited.Separation.DocSeparationType, before.DocSeparationType);
    }
}

// The batch parameters' page comes before the documents'.
CBatchRegParamsPage* BatchParamsPage(CBatchTypePropertiesDlg& dialog)
{
    for (CPropertyPage* page : dialog.GetPages()) {
        if (auto* params = qobject_cast<CBatchRegParamsPage*>(page))
            return params;
    }
    return nullptr;
}

TEST_F(BatchTypePropertiesDlgTest, RegistrationParameterCommentsReachTheFileAndBack)
{
    CBatchType& edited = *m_list.Types[1];
    ASSERT_GT(edited.RegistrationParameters.GetSize(), 0);
    ExpectRoundTrip(
        edited,
        [](CBatchTypePropertiesDlg& d) {
            CBatchRegParamsPage* batchPage = BatchParamsPage(d);
            ASSERT_NE(batchPage, nullptr);
            batchPage->GetList()->SelectParam(0);
            DialogControl<QPlainTextEdit>(batchPage, CBatchRegParamsPage::CommentId)
                ->setPlainText(QStringLiteral("checked"));
        },
        [](const CBatchType& t) { EXPECT_EQ(t.RegistrationParameters[0].Comment, QStringLiteral("checked")); });
}

// Names and default values edited in the list reach the type and the file on OK, whether the editor was
// closed or still open; Cancel leaves both as they were.
TEST_F(BatchTypePropertiesDlgTest, ParametersEditedInTheListReachTheFileOnOkOnly)
{
    using namespace RegParamColumn;
    const struct
    {
        const char* name;
        std::function<void(CRegistrationParamsEditCtrl&)> edit;
        QString parameterName;
        QString value;
    } cases[] = {
        {"value chosen from the drop-down",
         [](CRegistrationParamsEditCtrl& list) {
             list.BeginEdit(0, Value);
             QListWidget* values = list.GetValuesList();
             ASSERT_NE(values, nullptr);
             values->setCurrentRow(2);
             QTest::keyClick(values, Qt::Key_Return);
         },
         QStringLiteral("Branch"), QStringLiteral("South")},
        {"name typed and confirmed",
         [](CRegistrationParamsEditCtrl& list) {
             list.BeginEdit(0, Name);
             ASSERT_NE(list.GetInPlaceEdit(), nullptr);
             list.GetInPlaceEdit()->setText(QStringLiteral("Office"));
             QTest::keyClick(list.GetInPlaceEdit(), Qt::Key_Return);
         },
         QStringLiteral("Office"), QStringLiteral("North")},
        {"name typed, editor still open",
         [](CRegistrationParamsEditCtrl& list) {
             list.BeginEdit(0, Name);
             ASSERT_NE(list.GetInPlaceEdit(), nullptr);
             list.GetInPlaceEdit()->setText(QStringLiteral("Office"));
         },
         QStringLiteral("Office"), QStringLiteral("North")},
    };
    CBatchType& edited = *m_list.Types[1];
    for (const auto& c : cases) {
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (ok ? ", OK" : ", Cancel"));
            m_list.Save(FilePath(), nullptr, {}, true);
            const QByteArray before = FileBytes();
            const CRegistrationParam old = edited.RegistrationParameters[0];
            {
                CBatchTypePropertiesDlg dialog(edited, m_list, [] {});
                CBatchRegParamsPage* page = BatchParamsPage(dialog);
                ASSERT_NE(page, nullptr);
                c.edit(*page->GetList());
                if (ok)
                    dialog.accept();
                else
                    dialog.reject();
            }
            if (!ok) {
                EXPECT_EQ(edited.RegistrationParameters[0].Name, old.Name);
                EXPECT_EQ(edited.RegistrationParameters[0].Value, old.Value);
                m_list.Save(FilePath(), nullptr, {}, true);
                EXPECT_EQ(FileBytes(), before);
                continue;
            }
            ASSERT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join('\n').toStdString();
            for (const CBatchType& type : {CBatchType(edited), Reread(edited.UID)}) {
                EXPECT_EQ(type.RegistrationParameters[0].Name, c.parameterName);
                EXPECT_EQ(type.RegistrationParameters[0].Value, c.value);
            }
            edited.RegistrationParameters[0] = old;
        }
    }
}

TEST_F(BatchTypePropertiesDlgTest, ScriptsAndTheirToolbarReachTheFileAndBack)
{
    CBatchType& edited = *m_list.Types[1];
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        int32_t pageBitmap = -1;
        {
            CBatchTypePropertiesDlg dialog(edited, m_list, [] {});
            auto* page = dialog.findChild<CScriptsOptionsPage*>();
            ASSERT_NE(page, nullptr);
            pageBitmap = page->GetBitmapId();
            CScriptListCtrl* list = page->GetList();
            ASSERT_EQ(list->topLevelItemCount(), 1);
            list->topLevelItem(0)->setText(0, QStringLiteral("Seal"));
            list->SetEvent(0, ScriptEvent::OnBatchCreated);
            if (ok)
                dialog.accept();
            else
                dialog.reject();
        }
        // The page's bitmap copy goes on Cancel; on OK the type takes it and its former one goes.
        EXPECT_EQ(m_host.freedToolbarBitmapIds.last(), ok ? 7 : pageBitmap);
        EXPECT_EQ(edited.ScriptToolbar.BitmapID, ok ? pageBitmap : 7);
        const CBatchType back = ok ? Reread(edited.UID) : edited;
        EXPECT_EQ(back.Scripts[1].Name, ok ? QStringLiteral("Seal") : QStringLiteral("Stamp"));
        EXPECT_EQ(back.Scripts[1].Event, ok ? ScriptEvent::OnBatchCreated : 4);
        EXPECT_EQ(back.ScriptToolbar.Buttons[0].Script, ok ? QStringLiteral("Seal") : QStringLiteral("Stamp"));
        EXPECT_EQ(back.Scripts[0].Script, QStringLiteral("var shared = 1;"));
    }
}
} // namespace
