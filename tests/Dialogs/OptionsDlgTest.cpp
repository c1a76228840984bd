/*
 * Checks the options sheet against a temporary home: each test sets controls by identifier, ends
 * the sheet with OK or Cancel, and then reads back the settings object, the settings file or the
 * option loaders. The tests share one pattern, that nothing may reach the settings before OK and
 * that one refused value holds back the values of the other pages too. Dialogs opened from a page,
 * for login and colour, are replaced by callbacks, so no test waits for a user.
 */
#include "Dialogs/OptionsDlg.h"

#include "Dialogs/BatchSeparationOptionsPage.h"
#include "Dialogs/ColorButtonEx.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/ExportOptionPage.h"
#include "Dialogs/GeneralOptionPage.h"
#include "Dialogs/ImageProcessingOptionsPage.h"
#include "Dialogs/LoginDialogAnswer.h"
#include "Dialogs/ServerOptionPage.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportTaskOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/ServerOptions.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

namespace
{
class OptionsDlgTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The settings are loaded only after the base class has set up, and a test that changes
        // them in memory does so on this copy.
        m_settings.Load();
    }

    // Reads one stored entry as text. The default "<absent>" lets a test tell an entry that was
    // never written from one that holds an empty text.
    static CUnicodeString Setting(QLatin1String section, QLatin1String name)
    {
        return CSetup<CUnicodeString>(section, name, QStringLiteral("<absent>")).Get();
    }

    // Returns the raw bytes of the settings file, so a comparison before and after notices a
    // change to any entry. A file that cannot be opened gives an empty array, so "no file before,
    // no file after" also counts as unchanged.
    static QByteArray SettingsFile()
    {
        QFile file(CSetupBase::GetSettingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CAppSettings m_settings;
    RecordingWarningSink m_warnings;
};

TEST_F(OptionsDlgTest, PagesInOrderAndStationIdOnlyWhileUnlocked)
{
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        COptionsDlg dialog(m_settings, locked);
        EXPECT_EQ(dialog.windowTitle(), Messages::Text(QStringLiteral("MSG_PY_OPTIONS_TITLE")));
        ASSERT_EQ(dialog.GetPages().size(), 3u);
        EXPECT_EQ(dialog.GetPages()[0], dialog.GetGeneralPage());
        EXPECT_EQ(dialog.GetPages()[1], dialog.GetExportPage());
        EXPECT_EQ(dialog.GetPages()[2], dialog.GetServerPage());
        // The station identifier is the one control whose state follows the lock; the page list
        // above must be the same in both passes.
        EXPECT_EQ(DialogControl<QLineEdit>(dialog.GetGeneralPage(), CGeneralOptionPage::StationIdId)->isEnabled(),
                  !locked);
    }
}

TEST_F(OptionsDlgTest, OkStoresEveryPageAndCancelChangesNothing)
{
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // The set-up runs again for each pass, and the pass uses its own settings object, so that
        // it does not start from what the previous one loaded.
        TempHomeTest::SetUp();
        CAppSettings settings;
        settings.Load();
        // Both flags start as false, so ticking their boxes below is a real change that Cancel
        // must discard and OK must store.
        settings.DeleteBatchAfterExport = false;
        settings.UpdateBatchTypes = false;
        // Taken before the dialog exists, so anything written while it is built, edited or
        // cancelled would show as a difference.
        const QByteArray fileBefore = SettingsFile();
        {
            // The sheet lives only in this block. The checks below run after its destruction, so
            // they would also catch a write made at that point.
            COptionsDlg dialog(settings, false);
            QWidget* general = dialog.GetGeneralPage();
            QWidget* exportPage = dialog.GetExportPage();
            QWidget* servers = dialog.GetServerPage();
            // The blanks around the identifier must go: "  ST-7 " is read back as "ST-7".
            DialogControl<QLineEdit>(general, CGeneralOptionPage::StationIdId)->setText(QStringLiteral("  ST-7 "));
            DialogControl<QCheckBox>(general, CGeneralOptionPage::DeleteBatchId)->setChecked(true);
            DialogControl<QCheckBox>(exportPage, CExportOptionPage::RemoveCompletedId)->setChecked(false);
            DialogControl<QCheckBox>(exportPage, CExportOptionPage::RepeatId)->setChecked(true);
            // 40000 lies above 32767, so the count must not be squeezed into a signed 16-bit
            // number on its way to the file.
            DialogControl<QLineEdit>(exportPage, CExportOptionPage::RepeatCountId)->setText(QStringLiteral("40000"));
            DialogControl<QComboBox>(servers, CServerOptionPage::ServerId)
                ->setEditText(QStringLiteral("https://cap.example/x"));
            DialogControl<QCheckBox>(servers, CServerOptionPage::UpdateBatchTypesId)->setChecked(true);
            DialogControl<QLineEdit>(servers, CServerOptionPage::BatchTypesSourceId)
                ->setText(QStringLiteral("Types.xml"));
            if (ok)
                dialog.accept();
            else
                dialog.reject();
            EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        }
        EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join('\n').toStdString();
        if (!ok) {
            EXPECT_EQ(SettingsFile(), fileBefore);
            EXPECT_FALSE(settings.DeleteBatchAfterExport);
            EXPECT_FALSE(settings.UpdateBatchTypes);
            // The remaining checks describe what OK stores and would fail after Cancel.
            continue;
        }
        EXPECT_EQ(Setting(SettingsSectionShell, SettingStationId), QStringLiteral("ST-7"));
        EXPECT_TRUE(settings.DeleteBatchAfterExport);
        // A fresh load shows that the export page's values reached the storage and not just the
        // page.
        const CExportTaskOptions exportOptions = CExportTaskOptions::Load();
        EXPECT_FALSE(exportOptions.RemoveCompletedTasks);
        EXPECT_EQ(exportOptions.RepeatCount, 40000);
        EXPECT_EQ(Setting(SettingsSectionShell, SettingLogServer), QStringLiteral("https://cap.example"));
        EXPECT_TRUE(settings.UpdateBatchTypes);
        EXPECT_EQ(settings.BatchTypesSource, QStringLiteral("Types.xml"));
        // The list must hold this one entry: the shortened address, without a second entry for the
        // form that was typed.
        EXPECT_EQ(CServerOptions::Load(settings).RecentServers, QStringList{QStringLiteral("https://cap.example")});
    }
}

TEST_F(OptionsDlgTest, RefusedValueKeepsTheSheetOpenOnItsPageAndSavesNothing)
{
    // One refused value: the index of the page that holds it, the control, the text to enter, and
    // the message expected as the only warning.
    struct Case
    {
        const char* name;
        int page;
        int controlId;
        QString text;
        QString messageId;
    };
    const Case cases[] = {
        {"server without scheme", 2, CServerOptionPage::ServerId, "capture.example", "MSG_PY_INVALID_SERVER"},
        {"empty repeat count", 1, CExportOptionPage::RepeatCountId, "", "MSG_ZEPH_NEED_NOT_EMPTY_TEXT"},
        {"letters in repeat delay", 1, CExportOptionPage::RepeatDelayId, "3s", "MSG_ZEPH_INVALID_VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        // Read anew for each case, so a case is compared with the state just before its own
        // dialog.
        const QByteArray fileBefore = SettingsFile();
        COptionsDlg dialog(m_settings, false);
        // The sheet must be shown here, or the check below that it is still visible after the
        // refused OK could not pass.
        dialog.show();
        // A valid change on the first page. It must not be saved either, since a later page
        // refuses its value.
        DialogControl<QLineEdit>(dialog.GetGeneralPage(), CGeneralOptionPage::StationIdId)
            ->setText(QStringLiteral("X"));
        // The repeat fields are checked only while repeating is on; without this tick the two
        // export cases would pass without a warning.
        DialogControl<QCheckBox>(dialog.GetExportPage(), CExportOptionPage::RepeatId)->setChecked(true);
        // The index follows the page order that the first test pins down: 1 is the export page, 2
        // the server page.
        CPropertyPage* page = dialog.GetPages()[size_t(c.page)];
        // The server is an editable combo box, the other two controls are line edits, so the text
        // is entered by different calls.
        if (c.page == 2)
            DialogControl<QComboBox>(page, c.controlId)->setEditText(c.text);
        else
            DialogControl<QLineEdit>(page, c.controlId)->setText(c.text);

        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        // The general page was not the one at fault, so the sheet must have switched to the page
        // with the refused value.
        EXPECT_EQ(dialog.GetActivePage(), page);
        ASSERT_EQ(m_warnings.warnings.size(), 1);
        EXPECT_EQ(m_warnings.warnings[0], Messages::Text(c.messageId));
        EXPECT_EQ(SettingsFile(), fileBefore);
    }
}

TEST_F(OptionsDlgTest, SwitchedOffFieldsAreNeitherCheckedNorUsed)
{
    {
        COptionsDlg dialog(m_settings, false);
        QWidget* page = dialog.GetExportPage();
        auto* repeat = DialogControl<QCheckBox>(page, CExportOptionPage::RepeatId);
        // Clearing the box disables the count field at once, before OK; the next check relies on
        // that.
        repeat->setChecked(false);
        EXPECT_FALSE(DialogControl<QLineEdit>(page, CExportOptionPage::RepeatCountId)->isEnabled());
        // "many" is no number and would be refused if the field were checked. As repeating is off,
        // it must be ignored and the count stored as 0.
        DialogControl<QLineEdit>(page, CExportOptionPage::RepeatCountId)->setText(QStringLiteral("many"));
        // The delay is a valid number and is kept even though repeating is off, unlike the count.
        DialogControl<QLineEdit>(page, CExportOptionPage::RepeatDelayId)->setText(QStringLiteral("9"));
        DialogControl<QCheckBox>(page, CExportOptionPage::TimeWindowId)->setChecked(false);
        QWidget* servers = dialog.GetServerPage();
        DialogControl<QCheckBox>(servers, CServerOptionPage::UpdateBatchTypesId)->setChecked(false);
        EXPECT_FALSE(DialogControl<QLineEdit>(servers, CServerOptionPage::BatchTypesSourceId)->isEnabled());
        // The field is disabled, so this text must not replace the source held in the settings.
        DialogControl<QLineEdit>(servers, CServerOptionPage::BatchTypesSourceId)->setText(QStringLiteral("no server"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
    const CExportTaskOptions stored = CExportTaskOptions::Load();
    EXPECT_EQ(stored.RepeatCount, 0);
    EXPECT_EQ(stored.RepeatDelay, 9);
    EXPECT_FALSE(stored.TimeWindow);
    EXPECT_NE(m_settings.BatchTypesSource, QStringLiteral("no server"));
}

TEST_F(OptionsDlgTest, ServerBoxSelectsTheEqualEntryOrPutsTheStoredOneFirst)
{
    struct Case
    {
        const char* name;
        QString stored;
        int index;
        QString text;
    };
    const Case cases[] = {
        {"equal entry, not the longer one before it", "http://host", 1, "http://HOST"},
        {"missing entry goes first", "https://other/path", 0, "https://other"},
        {"no server", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // List and stored server are written before the sheet is built, because the checks look at
        // what the box shows right after construction.
        CSetupArray<CArray<CUnicodeString>>(QStringLiteral("Shell/URLs_List"), QStringLiteral("URLStrs"))
            .Set(CArray<CUnicodeString>{QStringLiteral("http://hostname"), QStringLiteral("http://HOST")});
        CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(c.stored);
        COptionsDlg dialog(m_settings, false);
        auto* combo = DialogControl<QComboBox>(dialog.GetServerPage(), CServerOptionPage::ServerId);
        EXPECT_EQ(combo->currentIndex(), c.index);
        EXPECT_EQ(combo->currentText(), c.text);
        // Testing needs an address, but logging in does not, so the login button stays enabled in
        // the case without a server too.
        EXPECT_EQ(DialogControl<QPushButton>(dialog.GetServerPage(), CServerOptionPage::TestConnectionId)->isEnabled(),
                  !c.text.isEmpty());
        EXPECT_TRUE(DialogControl<QPushButton>(dialog.GetServerPage(), CServerOptionPage::LoginId)->isEnabled());
    }
}

// Login… opens the login dialog over the page's login; its OK is kept in the page and stored with the
// sheet's OK (the no-login choice as an empty login); Cancel in either keeps the stored login.
TEST_F(OptionsDlgTest, LoginButtonEditsTheStoredLogin)
{
    using enum LoginAnswer;
    // Each case pairs the answer in the login dialog with the end of the sheet; user and password
    // are what must be stored afterwards. Only an accepted login followed by OK on the sheet may
    // replace "anna" and "old".
    const struct
    {
        const char* name;
        LoginAnswer answer;
        bool sheetOk;
        QString user;
        QString password;
    } cases[] = {
        {"login typed", TypeLogin, true, "bert", "new"},
        {"no login chosen", NoLogin, true, "", ""},
        {"login dialog cancelled", Cancel, true, "anna", "old"},
        {"sheet cancelled", TypeLogin, false, "anna", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for every case, since a case that ends with OK may have replaced the
        // login.
        SaveServersAuth(QStringLiteral("anna"), QStringLiteral("old"));
        COptionsDlg dialog(m_settings, false);
        CServerOptionPage* page = dialog.GetServerPage();
        QStringList offered;
        // The runner takes the place of showing the dialog. It notes the login on offer before the
        // answer types over it, and its return value tells the page whether the login was
        // accepted.
        page->SetDialogRunner([&](QDialog& login) {
            offered << DialogControl<QLineEdit>(&login, QVSecurityControlId::User)->text()
                    << DialogControl<QLineEdit>(&login, QVSecurityControlId::Password)->text();
            return AnswerLoginDialog(login, c.answer);
        });
        DialogControl<QPushButton>(page, CServerOptionPage::LoginId)->click();
        // Two entries in the list mean that the runner was called exactly once, with the stored
        // login filled in.
        EXPECT_EQ(offered, (QStringList{"anna", "old"}));
        c.sheetOk ? dialog.accept() : dialog.reject();
        CUnicodeString user;
        CUnicodeString password;
        LoadServersAuth(user, password);
        // Read from the storage, not from the page: after "sheet cancelled" the page had already
        // taken "bert", yet "anna" must come back.
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
        // A missing entry would be read as "<absent>", so this comparison shows that the entry
        // exists and is empty rather than removed.
        if (c.answer == NoLogin) {
            EXPECT_EQ(Setting(QLatin1String("Shell"), QLatin1String("ServersAuth")), QString());
        }
    }
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
}

TEST_F(OptionsDlgTest, ColourButtonsTakeTheChosenColourOnlyOnOk)
{
    // An empty optional stands for a cancelled colour choice. The chooser refers to both
    // variables, so assigning the answer later changes what the same page receives.
    std::optional<QColor> answer;
    QColor offered;
    auto chooser = [&](const QColor& initial, QWidget*) {
        offered = initial;
        return answer;
    };
    // The settings keep red in the lowest byte: 0x00332211 is red 0x11, green 0x22, blue 0x33,
    // which is the colour the chooser must be offered.
    m_settings.EraserColor = 0x00332211;
    CGeneralOptionPage page(m_settings, false, nullptr, chooser);
    auto* eraser = DialogControl<CColorButtonEx>(&page, CGeneralOptionPage::EraserColorId);
    page.show();

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // A press and a release of Space together make one click, so this covers the keyboard way; the
    // second choice below uses click().
    QApplication::sendEvent(eraser, &press);
    QApplication::sendEvent(eraser, &release);
    EXPECT_EQ(offered, QColor(0x11, 0x22, 0x33));
    // The chooser returned no colour, so the button keeps the one it had.
    EXPECT_EQ(eraser->GetColor(), 0x00332211u);

    answer = QColor(0x0A, 0x0B, 0x0C);
    eraser->click();
    // Red 0x0A, green 0x0B and blue 0x0C are packed with red lowest, giving 0x000C0B0A.
    EXPECT_EQ(eraser->GetColor(), 0x000C0B0Au);
    // The button has the new colour already, but the settings follow only with OnApply().
    EXPECT_EQ(m_settings.EraserColor, 0x00332211u);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(m_settings.EraserColor, 0x000C0B0Au);
}

// With a batch-type list the unsorted type's pages come between the general and the export pages; the
// type takes their values only on OK.
TEST_F(OptionsDlgTest, TheUnsortedTypesPagesEditACopy)
{
    // The host is declared before the list that refers to it, so it is destroyed after it.
    CFakeBatchTypesHost host;
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    // Cancel comes first: it must leave the type as it was, so the OK pass starts from the same
    // values.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        int updates = 0;
        // Cleared before the sheet opens, so the flag seen at the end can only come from this
        // pass.
        list.Types[0]->Modified = false;
        COptionsDlg dialog(m_settings, false, nullptr, &list, [&updates] { ++updates; });
        QStringList titles;
        for (CPropertyPage* page : dialog.GetPages())
            titles << page->GetTitle();
        // The general page is at 0, the type's four pages take 1 to 4, and the export page moves
        // to 5 with one page behind it.
        ASSERT_EQ(titles.size(), 7);
        EXPECT_EQ(titles[0], dialog.GetGeneralPage()->GetTitle());
        EXPECT_EQ(titles[5], dialog.GetExportPage()->GetTitle());
        // The controls are looked up from the sheet as a whole, so the test needs no pointer to
        // the type's pages.
        DialogControl<QCheckBox>(&dialog, CImageProcessingOptionsPage::DespeckleId)->setChecked(true);
        DialogControl<QRadioButton>(&dialog, CBatchSeparationOptionsPage::DocumentPerBatchId)->setChecked(true);
        if (ok)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_EQ(list.Types[0]->ImageProcessing.Despeckle, ok);
        EXPECT_EQ(list.Types[0]->Separation.DocSeparationType, ok ? DocSeparation::OnePerBatch : DocSeparation::Never);
        EXPECT_EQ(list.Types[0]->Modified, ok);
        // The callback must run once for OK, not once for each changed page, and not at all for
        // Cancel.
        EXPECT_EQ(updates, ok ? 1 : 0);
    }
}
} // namespace
