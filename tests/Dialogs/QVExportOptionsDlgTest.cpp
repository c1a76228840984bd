/*
 * Tests the capture server's export page, its login and connection dialogs and the export sheet
 * against a test server whose projects, batch types and rights are loaded as JSON. Data runs from
 * the server and the export record into the controls, and back into the record only when a page is
 * saved or a sheet accepted. A project path carries address, project key and login in one string,
 * so many checks split it first. Server content and record must be in place before a page is
 * built, since the checks expect its lists filled on construction.
 */
#include "Dialogs/QVExportOptionsControls.h"

#include "DialogControl.h"
#include "Dialogs/ExportOptionsDlg.h"
#include "Dialogs/QVExportConnectionDlg.h"
#include "Dialogs/QVExportSecurityDlg.h"
#include "Dialogs/RegistrationValuesTable.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerOptions.h"
#include "Services/Server/ServerProjectPath.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/CaptureServerTest.h"
#include "Support/RecordingWarningSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Builds one batch type as the server describes it. Without definitions the type has no
// registration values, so the page's grid stays empty for it.
QJsonObject BatchType(int id, const QString& name, const QJsonArray& definitions = {})
{
    return {{u"Id"_s, id}, {u"Name"_s, name}, {u"PropertyDefs"_s, definitions}};
}

// The server has the projects "Sales" (g-2) and "A/B" (g-3) and the batch types "invoices" (9, with a
// required "Customer" and a "Region") and "Archive" (7); the user may use both, and the default type.
class QVExportOptionsDlgTest : public CaptureServerFixture<TempHomeTest>
{
protected:
    void SetUp() override
    {
        CaptureServerFixture::SetUp();
        LoadServer(true);
        // The login is joined into the path, so the dialogs and the page get user and password
        // from the record alone.
        record.LocalProjectPath = JoinProjectPathLogin(Server().Root() + u"/g-2/Sales"_s, u"ann"_s, u"secret"_s);
        record.BatchTypeID = 9;
    }
    void TearDown() override
    {
        // The session is no member of the fixture and would otherwise outlast the test; it is
        // reset before the base class tears down.
        ResetServerSession();
        CaptureServerFixture::TearDown();
    }

    // Replaces the server's content. Type 0 in the rights stands for the default type, so leaving
    // it out takes that entry from the batch type box.
    static void LoadServer(bool defaultAllowed)
    {
        QJsonArray rights{9, 7};
        if (defaultAllowed)
            rights.append(0);
        Server().Load(
            {{u"projects"_s, QJsonArray{QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}},
                                        QJsonObject{{u"Id"_s, 3}, {u"Name"_s, u"A/B"_s}, {u"Guid"_s, u"g-3"_s}}}},
             {u"batchTypes"_s,
              QJsonArray{
                  BatchType(9, u"invoices"_s,
                            QJsonArray{QJsonObject{{u"Id"_s, 1}, {u"Name"_s, u"Customer"_s}, {u"IsRequired"_s, true}},
                                       QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Region"_s}, {u"IsRequired"_s, false}}}),
                  BatchType(7, u"Archive"_s)}},
             {u"rights"_s, rights}});
    }

    static QStringList Entries(QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // Chooses an entry as a user would. Setting the index from code does not emit activated(), so
    // the signal is sent by hand for the page to react.
    static void Choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        box->activated(index);
    }

    // Runs the action while the next modal dialog of the type is handled by the answer.
    template <class Dialog>
    static void WithDialog(const std::function<void()>& action, const std::function<void(Dialog&)>& answer)
    {
        // The timer is set before the action, which blocks in the dialog's own event loop; that
        // loop fires it while the dialog is open. The answer has to close the dialog, or the
        // action does not return.
        QTimer::singleShot(0, [answer] {
            // The cast gives null when no modal dialog is open and also when it is of another
            // type.
            auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            answer(*dialog);
        });
        action();
    }

    // What the sheet's OK does to the page once it validated.
    static void Commit(COptionsPage& page)
    {
        page.Save();
        page.OnApply();
    }

    // Gives the position of the active page in the sheet, or the number of pages if it is not
    // among them.
    static int ActivePage(const CPropertySheet& sheet)
    {
        const auto& pages = sheet.GetPages();
        return int(std::find(pages.begin(), pages.end(), sheet.GetActivePage()) - pages.begin());
    }

    RecordingWarningSink warnings;
    CQVExportOptions record;
};
} // namespace

TEST_F(QVExportOptionsDlgTest, ThePageListsTheProjectsBatchTypesAndKeepsValuesPerType)
{
    CQVExportOptionsPage page(&record);
    auto* projects = DialogControl<QComboBox>(&page, QVExportControlId::Project);
    auto* types = DialogControl<QComboBox>(&page, QVExportControlId::BatchType);
    auto* grid = DialogControl<CRegistrationValuesTable>(&page, QVExportControlId::RegParams);
    // The box leaves out the project key: "/g-2/Sales" is shown as "/Sales".
    EXPECT_EQ(Entries(projects), QStringList{Server().Root() + u"/Sales"_s});
    // The default type comes first and the others follow by name, although the server sends
    // "invoices" before "Archive". The stored type 9 is therefore at index 2.
    EXPECT_EQ(Entries(types),
              (QStringList{Messages::Text(u"MSG_PY_DEFAULT_BATCH_TYPE_NAME"_s), u"Archive"_s, u"invoices"_s}));
    EXPECT_EQ(types->currentIndex(), 2);
    ASSERT_EQ(grid->rowCount(), 2);

    // Values typed for one type stay with it while another is tried.
    grid->item(0, 1)->setText(u"42"_s);
    Choose(types, 1);
    // "Archive" has no definitions, so its grid is empty, and coming back to "invoices" must
    // restore the "42".
    EXPECT_EQ(grid->rowCount(), 0);
    Choose(types, 2);
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), u"42"_s);

    DialogControl<QCheckBox>(&page, QVExportControlId::SpecifyRegParams)->setChecked(true);
    DialogControl<QCheckBox>(&page, ShowBeforeExportControlId)->setChecked(false);
    ASSERT_TRUE(page.Validate());
    Commit(page);
    EXPECT_EQ(record.BatchTypeID, 9);
    // Both definitions are saved, including "Region", for which nothing was typed.
    ASSERT_EQ(record.RegistrationValues.GetSize(), 2);
    EXPECT_EQ(record.RegistrationValues[0].Value, u"42"_s);
    EXPECT_TRUE(record.SpecifyRegistrationParameters);
    EXPECT_FALSE(record.ShowBeforeExport);
    // The password stays in the record, never in the history.
    EXPECT_EQ(SplitProjectPath(record.LocalProjectPath).Password, u"secret"_s);
    // The history entry ends with the user name after a semicolon, so the login can be offered
    // again without its password.
    EXPECT_EQ(LoadProjectHistory(), QStringList{Server().Root() + u"/g-2/Sales;ann"_s});
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
}

TEST_F(QVExportOptionsDlgTest, WhatTheServerOffersDecidesTheSelection)
{
    // Type 5 does not exist on the server. It gives way to the default type if the user may use
    // that, otherwise to the first type in the box, "Archive".
    const struct
    {
        const char* name;
        bool defaultAllowed;
        int32_t stored;
        QString selected;
    } cases[] = {
        {"stored type offered", false, 9, u"invoices"_s},
        {"stored type gone", true, 5, Messages::Text(u"MSG_PY_DEFAULT_BATCH_TYPE_NAME"_s)},
        {"no default, stored type gone", false, 5, u"Archive"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is loaded again before the page is built, replacing the content from the
        // set-up or from the case before.
        LoadServer(c.defaultAllowed);
        record.BatchTypeID = c.stored;
        CQVExportOptionsPage page(&record);
        EXPECT_EQ(DialogControl<QComboBox>(&page, QVExportControlId::BatchType)->currentText(), c.selected);
    }
}

TEST_F(QVExportOptionsDlgTest, ValidationNeedsAProjectUnlessShownBeforeExport)
{
    record.LocalProjectPath.clear();
    CQVExportOptionsPage page(&record);
    EXPECT_EQ(DialogControl<QComboBox>(&page, QVExportControlId::BatchType)->count(), 1);
    // A project can still be chosen when the page is shown before the export, so a missing one is
    // accepted here and refused once the box is cleared.
    DialogControl<QCheckBox>(&page, ShowBeforeExportControlId)->setChecked(true);
    EXPECT_TRUE(page.Validate());
    DialogControl<QCheckBox>(&page, ShowBeforeExportControlId)->setChecked(false);
    EXPECT_FALSE(page.Validate());
    ASSERT_FALSE(warnings.warnings.isEmpty());
    EXPECT_EQ(warnings.warnings.last(), Messages::Text(u"MSG_PY_BAD_PROJECT_PATH"_s));

    // A project the server does not answer for is dropped from the history.
    record.LocalProjectPath = Server().Root() + u"/g-9/Gone"_s;
    warnings.warnings.clear();
    CQVExportOptionsPage gone(&record);
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(DialogControl<QComboBox>(&gone, QVExportControlId::Project)->count(), 0);
}

TEST_F(QVExportOptionsDlgTest, TheHistoryHoldsSixteenProjectsNewestFirst)
{
    QStringList history;
    for (int i = 0; i < 16; ++i)
        history << Server().Root() + u"/g-%1/P%1"_s.arg(i);
    SaveProjectHistory(history);
    CQVExportOptionsPage page(&record);
    Commit(page);
    const QStringList stored = LoadProjectHistory();
    ASSERT_EQ(stored.size(), 16);
    // Committing puts the record's project in front. That makes 17 entries, so the oldest, P15, is
    // dropped and P14 becomes the last.
    EXPECT_EQ(stored.first(), Server().Root() + u"/g-2/Sales;ann"_s);
    EXPECT_EQ(stored.last(), Server().Root() + u"/g-14/P14"_s);
}

TEST_F(QVExportOptionsDlgTest, TheLoginDialog)
{
    // With no user name given, the dialog starts on the no-login choice.
    CQVExportSecurityDlg none({}, {}, nullptr);
    EXPECT_TRUE(DialogControl<QRadioButton>(&none, QVSecurityControlId::NoLogin)->isChecked());
    DialogControl<QRadioButton>(&none, QVSecurityControlId::ThisLogin)->setChecked(true);
    QPushButton* ok = none.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Choosing a login without a user name keeps OK disabled; any text enables it, and the name
    // itself is checked only on accept.
    EXPECT_FALSE(ok->isEnabled());
    // A semicolon separates the user name from the address in a stored project path, so a name
    // containing one has to be refused.
    DialogControl<QLineEdit>(&none, QVSecurityControlId::User)->setText(u"a;b"_s);
    EXPECT_TRUE(ok->isEnabled());
    none.accept();
    EXPECT_NE(none.result(), QDialog::Accepted);
    EXPECT_EQ(warnings.warnings.last(), Messages::Text(u"MSG_PY_USERNAME_INVALID"_s));
    DialogControl<QLineEdit>(&none, QVSecurityControlId::User)->setText(u"ann"_s);
    none.accept();
    EXPECT_EQ(none.GetUserName(), u"ann"_s);

    CQVExportSecurityDlg some(u"ann"_s, u"pw"_s, nullptr);
    EXPECT_TRUE(DialogControl<QRadioButton>(&some, QVSecurityControlId::ThisLogin)->isChecked());
    DialogControl<QRadioButton>(&some, QVSecurityControlId::NoLogin)->setChecked(true);
    some.accept();
    // The choice counts, not the fields: the dialog was opened with "ann" and "pw", yet both come
    // back empty.
    EXPECT_EQ(some.GetUserName(), QString());
    EXPECT_EQ(some.GetPassword(), QString());
}

TEST_F(QVExportOptionsDlgTest, TheConnectionDialogListsTheServersProjects)
{
    CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(u"http://log.example/x"_s);
    CQVExportConnectionDlg dialog(record.LocalProjectPath, nullptr);
    // The record's server comes first, then the log server from the settings, shortened to its
    // address without "/x".
    EXPECT_EQ(Entries(dialog.ServerBox()), (QStringList{Server().Root(), u"http://log.example"_s}));
    ASSERT_EQ(dialog.ProjectList()->count(), 2);
    // Row 0 is "Sales", the project the record already points to.
    EXPECT_EQ(dialog.ProjectList()->currentRow(), 0);
    EXPECT_TRUE(dialog.LoginButton()->isEnabled());
    dialog.ProjectList()->setCurrentRow(1);
    dialog.accept();
    // A "/" in the name does not reach the project key.
    const CProjectPathParts parts = SplitProjectPath(dialog.GetProjectPath());
    // The "/" of "A/B" would look like one more path level, so the name is written as "A_B"; the
    // key "g-3" identifies the project.
    EXPECT_EQ(parts.Address, Server().Root() + u"/g-3/A_B"_s);
    EXPECT_EQ(parts.RelativeProjectPath, u"g-3"_s);
    // The login from the path given at the start is carried over to the newly chosen project.
    EXPECT_EQ(parts.UserName, u"ann"_s);
    EXPECT_EQ(parts.Password, u"secret"_s);
    EXPECT_EQ(LoadRecentServers().first(), Server().Root());

    // The log server's login is the stored one; a server that fails lists nothing.
    dialog.ServerBox()->setEditText(u"http://log.example"_s);
    // Typing another address must also clear the list, so that no project of the previous server
    // can be picked for it.
    EXPECT_FALSE(dialog.LoginButton()->isEnabled());
    EXPECT_EQ(dialog.ProjectList()->count(), 0);
    // From here on the server answers the project query with an error, whose text must reach the
    // user in the warning.
    Server().Fault({{u"match"_s, u"GetProjects"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"no projects"_s}});
    dialog.ServerBox()->setEditText(Server().Root());
    dialog.ListProjects();
    EXPECT_EQ(dialog.ProjectList()->count(), 0);
    ASSERT_FALSE(warnings.warnings.isEmpty());
    EXPECT_TRUE(warnings.warnings.last().contains(u"no projects"_s));
}

TEST_F(QVExportOptionsDlgTest, ThePageTakesAProjectChosenOnTheServer)
{
    // Without a project the connection dialog has no address to start from, so the answer below
    // types the server and lists its projects itself.
    record.LocalProjectPath.clear();
    CQVExportOptionsPage page(&record);
    WithDialog<CQVExportConnectionDlg>(
        [&] { DialogControl<QPushButton>(&page, QVExportControlId::Connection)->click(); },
        [this](CQVExportConnectionDlg& dialog) {
            dialog.ServerBox()->setEditText(Server().Root());
            dialog.ListProjects();
            dialog.ProjectList()->setCurrentRow(0);
            dialog.accept();
        });
    auto* types = DialogControl<QComboBox>(&page, QVExportControlId::BatchType);
    EXPECT_EQ(types->count(), 3);
    // The types of the new project are now listed, the default one and two others. The default is
    // selected, although the fixture put type 9 into the record.
    EXPECT_EQ(types->currentIndex(), 0);
    DialogControl<QCheckBox>(&page, ShowBeforeExportControlId)->setChecked(false);
    ASSERT_TRUE(page.Validate());
    Commit(page);
    // Compares the address alone: server, key and name, without any login part.
    EXPECT_EQ(SplitProjectPath(record.LocalProjectPath).Address, Server().Root() + u"/g-2/Sales"_s);
}

TEST_F(QVExportOptionsDlgTest, TheExportSheetAsksForRequiredValuesAndAValidBatchName)
{
    CQVExportOptionsDlg sheet(&record, nullptr, u"Mail"_s, true);
    ASSERT_EQ(sheet.GetPages().size(), 3u);
    // The sheet opens on the registration page, index 1, not on the first one.
    EXPECT_EQ(ActivePage(sheet), 1);
    auto* grid = DialogControl<CRegistrationValuesTable>(&sheet, QVExportControlId::RegParams);
    ASSERT_EQ(grid->rowCount(), 2);
    auto* name = DialogControl<QLineEdit>(&sheet, QVExportControlId::BatchName);
    EXPECT_EQ(name->text(), u"Mail"_s);

    // The required "Customer" is empty: the registration page stays.
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(ActivePage(sheet), 1);
    grid->item(0, 1)->setText(u"42"_s);
    // The required value is filled in now, so the sheet gets past the registration page and stops
    // at the batch name on page 2 because of the "/".
    name->setText(u"bad/name"_s);
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(ActivePage(sheet), 2);
    // A refused sheet must not have written a part of its values into the record.
    EXPECT_TRUE(record.BatchName.isEmpty());

    name->setText(u"Mail 2"_s);
    DialogControl<QLineEdit>(&sheet, QVExportControlId::BatchDescription)->setText(u"from the test"_s);
    // The same sheet is accepted after two refusals, so a refusal must leave it usable with the
    // typed values intact.
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(record.BatchName, u"Mail 2"_s);
    EXPECT_EQ(record.BatchDescription, u"from the test"_s);
    EXPECT_EQ(record.BatchTypeID, 9);
    ASSERT_EQ(record.RegistrationValues.GetSize(), 2);
    EXPECT_EQ(record.RegistrationValues[0].Value, u"42"_s);
}

TEST_F(QVExportOptionsDlgTest, TheSheetOfAllDestinationsHasTheServersPage)
{
    CExportOptions options;
    CExportOptionsDlg sheet(&options, ExportDestination::QV);
    // The destination passed in selects the page shown first, here the one at index 2.
    EXPECT_EQ(ActivePage(sheet), 2);
    EXPECT_EQ(sheet.GetPages()[2]->GetTitle(), Messages::Text(u"MSG_PY_QV_EXPORT_OPTIONS_PAGE_TITLE"_s));
}

// The values grid opens with room for several rows in both forms, though the sheet's other pages are short.
TEST_F(QVExportOptionsDlgTest, TheValuesGridOpensWithSixValuesInSight)
{
    QJsonArray definitions;
    for (const QString& name : {u"Customer"_s, u"Region"_s, u"Invoice"_s, u"Date"_s, u"Department"_s, u"Cost centre"_s})
        definitions.append(QJsonObject{{u"Id"_s, definitions.size() + 1}, {u"Name"_s, name}});
    Server().Load(
        {{u"projects"_s, QJsonArray{QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}}}},
         {u"batchTypes"_s, QJsonArray{BatchType(9, u"invoices"_s, definitions)}},
         {u"rights"_s, QJsonArray{9}}});
    // The forms are stored as functions, so each window is built only when its turn comes, after
    // the session of the one before was reset.
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open;
    } forms[] = {
        {"export sheet", [this] { return std::make_unique<CQVExportOptionsDlg>(&record, nullptr, u"Mail"_s, true); }},
        {"page alone", [this] { return std::make_unique<CQVExportOptionsPage>(&record); }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const std::unique_ptr<QWidget> window = form.open();
        window->show();
        // The grid has its real size only once the window is on the screen, so the geometry must
        // not be read earlier.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* grid = DialogControl<CRegistrationValuesTable>(window.get(), QVExportControlId::RegParams);
        ASSERT_EQ(grid->rowCount(), 6);
        // Row 5 is the last of the six; its value cell must lie wholly inside the visible area,
        // not just touch it.
        EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualItemRect(grid->item(5, 1))));
        // Makes the next form start with a new session, as the first one did.
        ResetServerSession();
    }
}
