/*
 * Checks how the scanning page of the properties sheet treats a batch type's scan source, with the
 * SANE test device as the scanner. A type refers to its scanner settings by the number of a
 * profile file; the sheet works on a copy of that file, and closing it decides which of the two
 * remains. Another test takes the virtual scanner, which needs a folder instead of a profile, and
 * the last one switches the source off. SetUp provides a type with profile 5 on disk, and Sheet()
 * opens a fresh sheet and remembers its page for the helpers.
 */
#include "Dialogs/BatchScanningOptionsPage.h"
#include "Dialogs/BatchTypePropertiesDlg.h"
#include "Dialogs/ScanSourceControls.h"
#include "Platform/Objects/FileSystem.h"
#include "ProfileHost.h"
#include "SaneScanSupportTest.h"
#include "ScanSupport/ScanProfiles.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SaneTestDevice.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace Imbrel;
using namespace SaneTestDevice;
using namespace Qt::StringLiterals;

namespace
{
class BatchScanningOptionsPageTest : public SaneScanSupportTest
{
protected:
    void SetUp() override
    {
        SaneScanSupportTest::SetUp();
        KeepTestBackendLoaded();
        m_list.Types.Add(new CBatchType);
        m_type = new CBatchType;
        m_type->Name = u"Invoices"_s;
        // The number has to match the profile file written further down, or the sheet would find
        // no profile to copy.
        m_type->ScanSource.ScanID = 5;
        m_type->ScanSource.SourceType = ScanSourceType::Twain;
        m_type->ScanSource.SourceName = DeviceName;
        m_list.Add(m_type, false);
        CPtr<IScanSettings> settings = m_scanSupport->LoadScanSettings(-1, DeviceName, ScanSourceType::Twain);
        settings->GetSourceSettings()->SetResolution(300);
        // Puts a real profile 5 on disk, so the tests can follow by the file's existence which
        // profile is kept and which is deleted.
        WriteScanSourceSettings(GetScanProfilePath(5, 0), *settings->GetSourceSettings());
        m_folder = Path(u"Images"_s);
        // This folder is the one usable answer in the folder test, so it has to exist before any
        // case runs.
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // Points m_page at the page of the sheet made last. UseSource() and Controls() go through
    // m_page, so they may be used just as long as that sheet lives.
    std::unique_ptr<CBatchTypePropertiesDlg> Sheet()
    {
        auto sheet = std::make_unique<CBatchTypePropertiesDlg>(
            *m_type, m_list, [] {}, nullptr, m_scanSupport.get());
        m_page = sheet->findChild<CBatchScanningOptionsPage*>();
        return sheet;
    }
    // Takes the first check box found in the page, so the switch for the source must be the one
    // that the search meets first.
    QCheckBox* UseSource() const { return m_page->findChild<QCheckBox*>(); }
    CScanSourceControls* Controls() const { return m_page->GetSourceControls(); }

    CProfileHost m_host;
    CBatchTypes m_list{m_host};
    CBatchType* m_type = nullptr;
    CBatchScanningOptionsPage* m_page = nullptr;
    QString m_folder;
    RecordingWarningSink m_warnings;
};
} // namespace

// The type moves to a copy of its profile on OK, even when the settings were not opened; Cancel keeps it.
TEST_F(BatchScanningOptionsPageTest, TheTypeTakesACopyOfItsProfileOnlyOnOk)
{
    // Cancel comes first because it leaves the type on profile 5, which the OK pass then needs as
    // its starting point.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // Kept outside the block, since the file of the copy is looked up after the sheet is gone.
        int32_t copy = -1;
        {
            // The block ends the sheet's life before the files are checked. In the first pass
            // neither OK nor Cancel is pressed: destroying the sheet has to count as Cancel.
            auto sheet = Sheet();
            ASSERT_NE(m_page, nullptr);
            EXPECT_EQ(sheet->GetActivePage(), sheet->GetPages()[0]) << "a type with a source opens on the general page";
            EXPECT_TRUE(UseSource()->isChecked());
            // The copy exists as soon as the sheet has been made, under a number of its own.
            copy = Controls()->GetTemporaryProfileId();
            EXPECT_TRUE(FileSystem::Exists(GetScanProfilePath(copy, 0)));
            EXPECT_TRUE(Controls()->SourceList()->currentText().startsWith(DeviceName));
            EXPECT_TRUE(Controls()->OwnDialogButton()->isChecked());
            if (ok) {
                sheet->accept();
                ASSERT_EQ(sheet->result(), QDialog::Accepted);
            }
        }
        EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(u'\n').toStdString();
        if (ok) {
            EXPECT_EQ(m_type->ScanSource.ScanID, copy);
            EXPECT_TRUE(FileSystem::Exists(GetScanProfilePath(copy, 0)));
            EXPECT_FALSE(FileSystem::Exists(GetScanProfilePath(5, 0))) << "the former profile goes with the sheet";
        } else {
            EXPECT_EQ(m_type->ScanSource.ScanID, 5);
            EXPECT_TRUE(FileSystem::Exists(GetScanProfilePath(5, 0)));
            EXPECT_FALSE(FileSystem::Exists(GetScanProfilePath(copy, 0))) << "the copy is deleted";
        }
    }
    // Of the numbers handed out by the host just the type's own remains, so the one for the
    // cancelled copy was given back.
    EXPECT_EQ(m_host.allocated, (std::set<int32_t>{m_type->ScanSource.ScanID}));
}

// Without a scan source the virtual scanner keeps no folder; with one, its folder must be usable.
TEST_F(BatchScanningOptionsPageTest, TheVirtualScannerNeedsAUsableFolderOnlyWhileASourceIsUsed)
{
    // The first three folders are refused with a source in use. The fourth case repeats the
    // relative folder without a source, and there it is accepted. The last has a leading blank,
    // which must be gone from the stored path.
    const struct
    {
        const char* name;
        bool use;
        QString folder;
        bool accepted;
        QString stored;
    } cases[] = {
        {"relative folder", true, u"Images"_s, false, QString()},
        {"missing folder", true, m_folder + u"/missing"_s, false, QString()},
        {"empty folder", true, QString(), false, QString()},
        {"no source: the folder is not looked at", false, u"Images"_s, true, QString()},
        {"usable folder", true, u" "_s + m_folder, true, m_folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        auto sheet = Sheet();
        sheet->show();
        // The first entry of the source list is the virtual scanner. Setting the index from code
        // does not send the signal of an operator's choice, so the handler is called directly.
        Controls()->SourceList()->setCurrentIndex(0);
        Controls()->OnSourceChanged();
        UseSource()->setChecked(c.use);
        EXPECT_EQ(Controls()->SourceList()->isEnabled(), c.use);
        EXPECT_EQ(Controls()->FolderEdit()->isEnabled(), c.use);
        // The text is set even when the field is disabled, to show that a bad folder is ignored
        // without a source.
        Controls()->FolderEdit()->setText(c.folder);
        sheet->accept();
        // A refused OK leaves the sheet open with one warning; an accepted one closes it without
        // any.
        EXPECT_EQ(sheet->isVisible(), !c.accepted);
        EXPECT_EQ(m_warnings.warnings.size(), c.accepted ? 0 : 1);
        if (c.accepted) {
            EXPECT_EQ(m_type->ScanSource.SourceType, ScanSourceType::VirtualScan);
            EXPECT_EQ(m_type->ScanSource.SourceName, c.stored);
            EXPECT_EQ(m_type->ScanSource.ScanID, -1);
            // A type without a source opens on the scanning page with the source switched off.
            if (c.stored.isEmpty()) {
                // From here on m_page belongs to this second sheet, so the checks below speak of
                // the newly opened one.
                auto again = Sheet();
                EXPECT_EQ(again->GetActivePage(), m_page);
                EXPECT_FALSE(UseSource()->isChecked());
            }
        } else {
            // The refusal leads the operator to the page with the fault, and the type still has
            // its scanner.
            EXPECT_EQ(sheet->GetActivePage(), m_page);
            EXPECT_EQ(m_type->ScanSource.SourceType, ScanSourceType::Twain);
        }
        // Back to the scanner for the next case.
        m_type->ScanSource.SourceType = ScanSourceType::Twain;
        // The profile number is not put back: after the case without a source it stays -1, and the
        // last case starts without a profile.
        m_type->ScanSource.SourceName = DeviceName;
    }
}

// Switching the source off for a scanner stores no source and gives the profile back at once.
TEST_F(BatchScanningOptionsPageTest, NoSourceForAScannerDropsItsProfile)
{
    auto sheet = Sheet();
    UseSource()->setChecked(false);
    EXPECT_FALSE(Controls()->SettingsButton()->isEnabled());
    EXPECT_FALSE(Controls()->OwnDialogButton()->isEnabled());
    EXPECT_TRUE(Controls()->ShowOptionsBox()->isChecked());
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    // Having no source is stored as a virtual scanner with an empty name and the profile number
    // -1; there is no separate value for it.
    EXPECT_EQ(m_type->ScanSource.SourceType, ScanSourceType::VirtualScan);
    EXPECT_TRUE(m_type->ScanSource.SourceName.isEmpty());
    EXPECT_EQ(m_type->ScanSource.ScanID, -1);
    EXPECT_FALSE(FileSystem::Exists(GetScanProfilePath(5, 0)));
}
