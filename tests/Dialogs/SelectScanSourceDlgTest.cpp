/*
 * Tests the dialog that chooses a batch type's scan source, using SANE's test device and the
 * virtual scanner that reads a folder. Opening the dialog copies the type's scan profile to a
 * temporary id, and the settings are edited there. Accepting moves the options to the new choice
 * and removes the old profile; leaving without accepting removes the temporary one. The tests
 * follow this through the options, the profile files and the ids the host has given out.
 */
#include "Dialogs/SelectScanSourceDlg.h"
#include "Dialogs/ScanDialog.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "ProfileHost.h"
#include "SaneScanSupportTest.h"
#include "ScanSupport/ScanProfiles.h"
#include "Support/CatalogueTexts.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SaneTestDevice.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Imbrel;
using namespace SaneTestDevice;

namespace
{
// Starts every test with profile 5 stored at 300 dpi and with options that point to it, so a
// change to either can be seen.
class SelectScanSourceDlgTest : public SaneScanSupportTest
{
protected:
    void SetUp() override
    {
        SaneScanSupportTest::SetUp();
        KeepTestBackendLoaded();
        // The batch type scans with the test device through the own dialog, with a profile of its own.
        m_options.ScanID = 5;
        m_options.SourceType = ScanSourceType::Twain;
        m_options.SourceName = DeviceName;
        // Settings loaded under id -1 serve as the start; they are set to 300 and written to the
        // file of profile 5.
        CPtr<IScanSettings> settings = m_scanSupport->LoadScanSettings(-1, DeviceName, ScanSourceType::Twain);
        settings->GetSourceSettings()->SetResolution(300);
        WriteScanSourceSettings(GetScanProfilePath(5, 0), *settings->GetSourceSettings());
        m_folder = Path(QStringLiteral("Images"));
        // The folder must really exist, as the virtual scanner test expects it to be accepted.
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // Reads the profile back from disk, or gives -1 when its file is missing. The file is checked
    // first so that a deleted profile is not mistaken for one with some loaded resolution.
    int32_t StoredResolution(int32_t id)
    {
        if (!FileSystem::Exists(GetScanProfilePath(id, 0)))
            return -1;
        CPtr<IScanSettings> settings = m_scanSupport->LoadScanSettings(id, DeviceName, ScanSourceType::Twain);
        return settings->GetSourceSettings()->GetResolution();
    }

    RecordingWarningSink m_warnings;
    CProfileHost m_host;
    CScanSourceOptions m_options;
    QString m_folder;
};
} // namespace

// The test device is listed and chosen; its settings are edited under a temporary profile, which Cancel
// deletes and OK hands to the options.
TEST_F(SelectScanSourceDlgTest, ScannerSettingsGoToTheOptionsOnlyOnOk)
{
    // The cancelled pass has to come first: it leaves profile 5 and the options as they were for
    // the second pass, while accepting deletes that profile.
    for (const bool ok : {false, true}) {
        int32_t temporary = -1;
        {
            CSelectScanSourceDlg dialog(&m_options, *m_scanSupport, m_host, nullptr);
            temporary = dialog.GetTemporaryProfileId();
            EXPECT_EQ(StoredResolution(temporary), 300) << "the profile is copied";
            ASSERT_GE(dialog.SourceList()->count(), 2);
            EXPECT_EQ(dialog.windowTitle(), Messages::Text(QStringLiteral("MSG_PY_SCAN_SOURCE_TITLE")));
            EXPECT_EQ(CatalogueTexts::FixedTexts(dialog), QStringList());
            // The names an operator knows, each said once.
            QStringList shown;
            for (int row = 0; row < dialog.SourceList()->count(); ++row)
                shown.append(dialog.SourceList()->itemText(row));
            EXPECT_EQ(shown, (QStringList{QStringLiteral("Virtual scanner (Import from folder)"), DeviceName,
                                          DeviceName + QStringLiteral(" (test:1)")}));
            EXPECT_EQ(dialog.SourceList()->currentText(), DeviceName);
            EXPECT_TRUE(dialog.OwnDialogButton()->isChecked());
            EXPECT_FALSE(dialog.NativeButton()->isEnabled()) << "SANE devices have no driver window";
            EXPECT_TRUE(dialog.SettingsButton()->isEnabled());
            // The dialog is never shown, so isVisible() would be false for all its controls;
            // isVisibleTo() tells whether the edit would appear along with the dialog.
            EXPECT_FALSE(dialog.FolderEdit()->isVisibleTo(&dialog));

            int runs = 0;
            // Replaces running the scan dialog: it picks 600 dpi and presses Close, so no window
            // waits for a user.
            dialog.SetScanDialogRunner([&](CScanDialog& scanDialog) {
                ++runs;
                EXPECT_TRUE(scanDialog.IsSettingsOnly());
                scanDialog.ResolutionList()->setCurrentIndex(scanDialog.ResolutionList()->findData(600));
                scanDialog.OnCloseButton();
            });
            dialog.SettingsButton()->click();
            EXPECT_EQ(runs, 1);
            // The new resolution is in the temporary profile at once, while the type's own profile
            // still has 300.
            EXPECT_EQ(StoredResolution(temporary), 600);
            EXPECT_EQ(StoredResolution(5), 300);
            if (ok)
                dialog.accept();
            EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        }
        EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(u'\n').toStdString();
        if (!ok) {
            EXPECT_EQ(m_options.ScanID, 5);
            EXPECT_EQ(StoredResolution(5), 300);
            EXPECT_EQ(StoredResolution(temporary), -1) << "the temporary profile is deleted";
        } else {
            EXPECT_EQ(m_options.ScanID, temporary);
            EXPECT_EQ(StoredResolution(temporary), 600);
            EXPECT_EQ(StoredResolution(5), -1) << "the old profile goes with the dialog";
            EXPECT_EQ(m_options.ScanUIType, ScanUI::Qantivo);
        }
    }
    // One id is left, the one the options now use, so the id of the cancelled pass was given back
    // to the host.
    EXPECT_EQ(m_host.allocated, (std::set<int32_t>{m_options.ScanID}));
}

// The virtual scanner needs a usable folder; until it has one, neither the options nor the profile change.
TEST_F(SelectScanSourceDlgTest, VirtualScannerTakesTheFolderOnlyWhenItIsUsable)
{
    CSelectScanSourceDlg dialog(&m_options, *m_scanSupport, m_host, nullptr);
    // Row 0 is the virtual scanner, as the list checked in the test above shows.
    dialog.SourceList()->setCurrentIndex(0);
    dialog.OnSourceChanged();
    EXPECT_TRUE(dialog.FolderEdit()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.SettingsButton()->isVisibleTo(&dialog));

    // An empty text, a relative name and a folder that does not exist: each is refused with one
    // warning, and the same dialog can be tried again.
    for (const QString& folder : {QString(), QStringLiteral("Images"), m_folder + QStringLiteral("/missing")}) {
        dialog.FolderEdit()->setText(folder);
        m_warnings.warnings.clear();
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << folder.toStdString();
        EXPECT_EQ(m_warnings.warnings.size(), 1) << folder.toStdString();
        EXPECT_EQ(m_options.ScanID, 5);
        EXPECT_EQ(m_options.SourceType, ScanSourceType::Twain);
        EXPECT_EQ(StoredResolution(5), 300) << "the profile stays until the folder is accepted";
    }
    // The leading space must be dropped, as the stored source name is compared with the plain path
    // below.
    dialog.FolderEdit()->setText(QStringLiteral(" ") + m_folder);
    dialog.RemoveLoadedFilesBox()->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The virtual scanner has no scan profile, so the options hold -1 instead of an id.
    EXPECT_EQ(m_options.ScanID, -1);
    EXPECT_EQ(m_options.SourceType, ScanSourceType::VirtualScan);
    EXPECT_EQ(m_options.SourceName, m_folder);
    EXPECT_TRUE(m_options.RemoveLoadedFiles);
    // Checked while the dialog still exists, unlike the scanner case, where the old profile is
    // checked after the dialog is gone.
    EXPECT_EQ(StoredResolution(5), -1) << "the old profile is deleted at once";
}

// A requested scanner is preselected; options whose scanner is gone preselect the virtual scanner.
TEST_F(SelectScanSourceDlgTest, Preselection)
{
    m_options.SourceName = QStringLiteral("Gone");
    {
        // No scanner is called "Gone", so the choice falls back to row 0.
        CSelectScanSourceDlg dialog(&m_options, *m_scanSupport, m_host, nullptr);
        EXPECT_EQ(dialog.SourceList()->currentIndex(), 0);
    }
    // The last argument names the wanted scanner and wins over the missing one in the options. The
    // device is listed under two names with the same beginning, so the check accepts either.
    CSelectScanSourceDlg dialog(&m_options, *m_scanSupport, m_host, nullptr, DeviceName);
    EXPECT_TRUE(dialog.SourceList()->currentText().startsWith(DeviceName));
}
