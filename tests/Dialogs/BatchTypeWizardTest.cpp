/*
 * Drives the batch type wizard page by page and checks the suggested name, the refusals and what
 * reaches the target type. The fixture prepares a list in which the name numbered 1 is taken and
 * passes the wizard a separate target that is not in the list. Wizard() has to run before
 * ChooseVirtualScanner(), because it looks up the scanning page that the helper changes. Refusals
 * are read from the recorded warnings, and a successful Finish() is the step after which the
 * target holds the values.
 */
#include "Dialogs/BatchTypeWizard.h"
#include "Dialogs/BatchScanningOptionsPage.h"
#include "Dialogs/BatchTypeGeneralPage.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/ScanSourceControls.h"
#include "Platform/Objects/Messages.h"
#include "ProfileHost.h"
#include "SaneScanSupportTest.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SaneTestDevice.h"
#include "Workspace/BatchTypes/BatchTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace SaneTestDevice;

namespace
{
class BatchTypeWizardTest : public SaneScanSupportTest
{
protected:
    void SetUp() override
    {
        SaneScanSupportTest::SetUp();
        KeepTestBackendLoaded();
        // An unnamed type takes index 0, so the type with the taken name lands at index 1, where
        // the Finish test looks it up.
        m_list.Types.Add(new CBatchType);
        auto* taken = new CBatchType;
        taken->Name = Messages::Format(u"MSG_PY_BATCH_TYPE_NAME"_s, {u"1"_s});
        m_list.Add(taken, false);
        m_folder = Path(u"Images"_s);
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // Each call points m_scanning at a child of the returned wizard, so the pointer is good only
    // while that wizard lives.
    std::unique_ptr<CBatchTypeWizard> Wizard()
    {
        auto wizard = std::make_unique<CBatchTypeWizard>(m_target, m_list, nullptr, m_scanSupport.get());
        m_scanning = wizard->findChild<CBatchScanningOptionsPage*>();
        return wizard;
    }
    static QLineEdit* Name(QWidget* wizard) { return DialogControl<QLineEdit>(wizard, CBatchTypeGeneralPage::NameId); }
    // From the first page to the name page.
    static void ToTheEnd(CBatchTypeWizard& wizard)
    {
        // The assertion also ends the loop: if Next() refuses to leave a page, the index stays put
        // and the helper returns instead of spinning. It leaves only this helper, not the calling
        // test.
        while (wizard.GetPageIndex() + 1 < wizard.GetPages().size()) {
            const size_t before = wizard.GetPageIndex();
            wizard.Next();
            ASSERT_EQ(wizard.GetPageIndex(), before + 1);
        }
    }
    void ChooseVirtualScanner(bool use, const QString& folder)
    {
        m_scanning->findChild<QCheckBox*>()->setChecked(use);
        m_scanning->GetSourceControls()->SourceList()->setCurrentIndex(0);
        // Setting index 0 when it is already current emits no change signal in Qt, so the handler
        // is called directly. The folder is filled in last, after the source has been handled.
        m_scanning->GetSourceControls()->OnSourceChanged();
        m_scanning->GetSourceControls()->FolderEdit()->setText(folder);
    }

    CProfileHost m_host;
    // Built from m_host, so m_host must stay declared above it.
    CBatchTypes m_list{m_host};
    CBatchType m_target;
    CBatchScanningOptionsPage* m_scanning = nullptr;
    QString m_folder;
    RecordingWarningSink m_warnings;
};
} // namespace

// The name follows the chosen source until the operator types one; numbered while it is taken.
TEST_F(BatchTypeWizardTest, TheNamePageSuggestsANameFromTheSource)
{
    const QString second = Messages::Format(u"MSG_PY_BATCH_TYPE_NAME"_s, {u"2"_s});
    const QString images = Messages::Format(u"MSG_PY_DEFAULT_VIRTUAL_SCAN_PROFILE_NAME"_s, {m_folder});
    // The cases share one wizard and depend on their order: the third shows that the numbered name
    // returns after a folder name was suggested.
    const struct
    {
        const char* name;
        bool use;
        QString folder;
        QString suggested;
    } cases[] = {
        {"no source: the first free numbered name", false, QString(), second},
        {"a folder", true, m_folder, images},
        {"no source again", false, QString(), second},
    };
    auto wizard = Wizard();
    ASSERT_NE(m_scanning, nullptr);
    EXPECT_EQ(wizard->GetActivePage(), m_scanning) << "the wizard starts on the scanning page";
    // The wizard is not shown here, so isVisible() would be false for every child; isVisibleTo()
    // tells whether the bar would appear along with the wizard.
    EXPECT_FALSE(wizard->findChild<QTabBar*>()->isVisibleTo(wizard.get())) << "pages change by Next and Back only";
    EXPECT_EQ(wizard->GetHeaderText(), Messages::Text(u"MSG_PY_WIZ_BATCH_TYPE_SCANNER_SOURCE_OPTIONS"_s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (wizard->GetPageIndex() > 0)
            wizard->Back();
        ChooseVirtualScanner(c.use, c.folder);
        ToTheEnd(*wizard);
        EXPECT_EQ(Name(wizard.get())->text(), c.suggested);
    }
    // A name of the operator's own stays.
    Name(wizard.get())->setText(u"Mine"_s);
    wizard->Back();
    // The last case ended without a source, so choosing the folder is a real change that would
    // bring a new suggestion if the typed name did not block it.
    ChooseVirtualScanner(true, m_folder);
    wizard->Next();
    EXPECT_EQ(Name(wizard.get())->text(), u"Mine"_s);
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
}

// Next checks the page it leaves; Finish refuses a taken name on the name page, then the type takes every value.
TEST_F(BatchTypeWizardTest, FinishGivesTheTypeTheValuesOfThePages)
{
    auto wizard = Wizard();
    wizard->show();
    // A path that is not absolute is refused on the first page: one warning, and the index stays
    // 0.
    ChooseVirtualScanner(true, u"relative"_s);
    wizard->Next();
    EXPECT_EQ(wizard->GetPageIndex(), 0u);
    EXPECT_EQ(m_warnings.warnings.size(), 1);
    // Emptied so that the later comparison sees just the warning about the name.
    m_warnings.warnings.clear();
    ChooseVirtualScanner(true, m_folder);
    ToTheEnd(*wizard);
    Name(wizard.get())->setText(m_list.Types[1]->Name);
    EXPECT_FALSE(wizard->Finish());
    EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Text(u"MSG_PY_BATCH_TYPE_NAME_IS_BAD"_s)});
    EXPECT_EQ(wizard->GetPageIndex() + 1, wizard->GetPages().size());
    // A refused Finish() must not have written anything to the target, even though the earlier
    // pages were accepted.
    EXPECT_TRUE(m_target.Name.isEmpty());

    // The outer spaces are dropped on the way: " Mail " is stored as "Mail".
    Name(wizard.get())->setText(u" Mail "_s);
    DialogControl<QPlainTextEdit>(wizard->findChild<CBatchTypeGeneralPage*>(), CBatchTypeGeneralPage::DescriptionId)
        ->setPlainText(u"Post"_s);
    EXPECT_TRUE(wizard->Finish());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(m_target.Name, u"Mail"_s);
    EXPECT_EQ(m_target.Description, u"Post"_s);
    EXPECT_EQ(m_target.ScanSource.SourceType, ScanSourceType::VirtualScan);
    EXPECT_EQ(m_target.ScanSource.SourceName, m_folder);
}

TEST_F(BatchTypeWizardTest, CancelLeavesTheTypeAsPrepared)
{
    m_target.Name = u"Prepared"_s;
    {
        auto wizard = Wizard();
        ChooseVirtualScanner(true, m_folder);
        ToTheEnd(*wizard);
        Name(wizard.get())->setText(u"Other"_s);
        // Rejected from the last page, with every page filled in, and destroyed before the checks,
        // so a write from the destructor would be noticed too.
        wizard->reject();
    }
    EXPECT_EQ(m_target.Name, u"Prepared"_s);
    EXPECT_EQ(m_target.ScanSource.SourceName, QString());
}
