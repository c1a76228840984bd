/*
 * Fills in the export option forms for folder, FTP and Halvern destinations and checks what each
 * writes to its record. Folder and FTP options come both as a dialog, committed by accept(), and
 * as a page, where Validate() must succeed before Save() and OnApply() are called. The tests start
 * from a record with known values, type through the fixture's helpers, then compare the record and
 * the recorded warnings. The last test puts the pages together in one sheet, where a refusal by
 * one page holds back all of them.
 */
#include "Dialogs/DialogTestSupport.h"
#include "Dialogs/ExportOptionsDlg.h"
#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/FolderExportOptionsControls.h"
#include "Dialogs/HVExportOptionsControls.h"
#include "Dialogs/ImageSavingOptionsControls.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class DestinationOptionsDlgTest : public TempHomeTest
{
protected:
    // setText() emits textChanged but not textEdited, which Qt keeps for input by the user. The
    // signal is therefore sent by hand, so that handlers waiting for typing run as well.
    static void Type(QWidget* form, int controlId, const QString& text)
    {
        auto* edit = Control<QLineEdit>(form, controlId);
        edit->setText(text);
        emit edit->textEdited(text);
    }

    static void SetChecked(QWidget* form, int controlId, bool checked)
    {
        Control<QCheckBox>(form, controlId)->setChecked(checked);
    }

    // Never handed to a form: it collects warnings simply by existing, so it must be alive
    // whenever a form may complain. Tests that make several attempts clear it in between.
    RecordingWarningSink warnings;
};
} // namespace

TEST_F(DestinationOptionsDlgTest, TheFolderFormsRoundTripAndCheckThePath)
{
    const QString existing = Path(u"out"_s);
    QDir().mkpath(existing);
    const QString tooShort = Messages::Format(u"MSG_ZEPH_NEED_NOT_EMPTY_TEXT"_s, {});
    const QString missing = Messages::Format(u"MSG_PY_DIRECTORY_NAME_DOESNOT_EXISTS"_s, {Path(u"none"_s)});
    // Page and dialog differ on an empty path: the page takes it when the options are shown before
    // export, since the path can be given then, while the dialog refuses it either way. A missing
    // folder is refused by both.
    const struct
    {
        const char* name;
        bool page;
        QString typed;
        bool showBeforeExport;
        QString warning;
    } cases[] = {
        {"dialog, existing folder", false, u"  "_s + existing + u' ', false, QString()},
        {"dialog, empty path", false, QString(), true, tooShort},
        {"page, empty path, asked before export", true, QString(), true, QString()},
        {"page, empty path, not asked", true, QString(), false, tooShort},
        {"dialog, missing folder", false, Path(u"none"_s), false, missing},
        {"page, missing folder, not asked", true, Path(u"none"_s), false, missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.warnings.clear();
        CFolderExportOptions record;
        // A value that no case types, so a record left untouched by a refusal can be recognised.
        record.Path = u"/previous"_s;
        record.ImageSavingOptions.Format = ImageFormat::Pdf;
        std::unique_ptr<QWidget> form;
        // Both forms use the same control identifiers, so the filling below is shared and only the
        // commit differs.
        if (c.page)
            form = std::make_unique<CFolderExportOptionsPage>(&record);
        else
            form = std::make_unique<CFolderExportOptionsDlg>(&record);
        EXPECT_EQ(Control<QLineEdit>(form.get(), FolderExportControlId::Path)->text(), u"/previous"_s);
        EXPECT_EQ(Control<QComboBox>(form.get(), ImageSavingControlId::Format)->currentData(), ImageFormat::Pdf);
        Type(form.get(), FolderExportControlId::Path, c.typed);
        SetChecked(form.get(), ShowBeforeExportControlId, c.showBeforeExport);
        bool accepted;
        if (c.page) {
            auto* page = static_cast<CFolderExportOptionsPage*>(form.get());
            accepted = page->Validate();
            if (accepted) {
                page->Save();
                page->OnApply();
            }
        } else {
            auto* dialog = static_cast<CFolderExportOptionsDlg*>(form.get());
            dialog->accept();
            accepted = dialog->result() == QDialog::Accepted;
        }
        EXPECT_EQ(accepted, c.warning.isEmpty());
        EXPECT_EQ(warnings.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        // Outer spaces are trimmed before the folder is looked up and stored, as the first case
        // shows with its padded path.
        EXPECT_EQ(record.Path, accepted ? c.typed.trimmed() : u"/previous"_s);
        // The record starts with ShowBeforeExport true. The refused cases that clear the box must
        // therefore still find true here.
        EXPECT_EQ(record.ShowBeforeExport, accepted ? c.showBeforeExport : true);
        EXPECT_EQ(record.ImageSavingOptions.Format, ImageFormat::Pdf);
    }
}

TEST_F(DestinationOptionsDlgTest, TheFtpFormsStoreAnAddressAndTheLogin)
{
    const struct
    {
        QString typed;
        bool anonymous;
        QString url;
        int32_t loginType;
        QString login;
        QString password;
    } cases[] = {
        {u"ftp:\\\\host/in"_s, false, u"ftp://host/in"_s, FtpLoginType::Authorized, u"ann"_s, u" pass "_s},
        {u"FTP://Host/in"_s, false, u"FTP://Host/in"_s, FtpLoginType::Authorized, u"ann"_s, u" pass "_s},
        // Anonymous access keeps the login and password that were stored.
        {u" host "_s, true, u"ftp://host"_s, FtpLoginType::Anonymous, u"old user"_s, u"old password"_s},
    };
    for (const bool page : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.toStdString() + (page ? " page" : " dialog"));
            CFTPExportOptions record;
            record.LoginType = FtpLoginType::Authorized;
            record.Login = u"old user"_s;
            record.Password = u"old password"_s;
            std::unique_ptr<QWidget> form;
            if (page)
                form = std::make_unique<CFTPExportOptionsPage>(&record);
            else
                form = std::make_unique<CFTPExportOptionsDlg>(&record);
            // The record starts as authorized, so the login fields must be open before the
            // anonymous box is touched.
            EXPECT_TRUE(Control<QLineEdit>(form.get(), FtpExportControlId::Login)->isEnabled());
            Type(form.get(), FtpExportControlId::Address, c.typed);
            SetChecked(form.get(), FtpExportControlId::Anonymous, c.anonymous);
            EXPECT_EQ(Control<QLineEdit>(form.get(), FtpExportControlId::Login)->isEnabled(), !c.anonymous);
            EXPECT_EQ(Control<QLineEdit>(form.get(), FtpExportControlId::Password)->isEnabled(), !c.anonymous);
            if (!c.anonymous) {
                Type(form.get(), FtpExportControlId::Login, c.login);
                Type(form.get(), FtpExportControlId::Password, c.password);
            }
            if (page) {
                // The calls go through the common base class of the pages, in the order a commit
                // needs: check, save, apply.
                auto* optionsPage = static_cast<COptionsPage*>(form.get());
                ASSERT_TRUE(optionsPage->Validate());
                optionsPage->Save();
                optionsPage->OnApply();
            } else {
                static_cast<QDialog*>(form.get())->accept();
            }
            EXPECT_EQ(record.URL, c.url);
            EXPECT_EQ(record.LoginType, c.loginType);
            EXPECT_EQ(record.Login, c.login);
            EXPECT_EQ(record.Password, c.password);
        }
    }
    // Authorized access needs a user name; the dialog refuses an empty one and keeps the record.
    CFTPExportOptions record;
    CFTPExportOptionsDlg dialog(&record);
    Type(&dialog, FtpExportControlId::Address, u"host"_s);
    SetChecked(&dialog, FtpExportControlId::Anonymous, false);
    dialog.accept();
    // Rejected is also the result of a dialog that has not been closed, so the warning and the
    // empty URL below are what prove the refusal.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Format(u"MSG_ZEPH_NEED_NOT_EMPTY_TEXT"_s, {})});
    EXPECT_TRUE(record.URL.isEmpty());
}

TEST_F(DestinationOptionsDlgTest, TheHalvernDialogListsTheServersWorkflows)
{
    const QString server = Path(u"halvern"_s);
    const QString other = Path(u"other"_s);
    for (const QString& folder : {server, other})
        QDir().mkpath(folder);
    QFile file(server + u"/workflows.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The folder plays the server, and each line of its workflow file becomes one entry in the
    // list.
    file.write("Invoices\nLetters\n");
    file.close();

    CHVExportOptions record;
    record.ServerLocation = server;
    record.Workflow = u"Letters"_s;
    {
        CHVExportOptionsDlg dialog(&record);
        auto* workflows = Control<QComboBox>(&dialog, HVExportControlId::Workflow);
        // The list is filled on opening, without a click, because the record already names a
        // server; the stored workflow is then selected.
        EXPECT_EQ(workflows->count(), 2);
        EXPECT_EQ(workflows->currentText(), u"Letters"_s);
        workflows->setCurrentIndex(0);
        // A server typed but not listed is not taken; the list empties.
        Type(&dialog, HVExportControlId::Server, other);
        EXPECT_EQ(workflows->count(), 0);
        // Going back to the first server does not refill the list by itself; the button has to be
        // pressed.
        Type(&dialog, HVExportControlId::Server, server);
        Control<QPushButton>(&dialog, HVExportControlId::ListWorkflows)->click();
        workflows->setCurrentIndex(0);
        // Typed last and never listed, so accept() meets a server whose workflows are unknown.
        Type(&dialog, HVExportControlId::Server, other);
        dialog.accept();
    }
    // The unlisted server is not stored, so the old location stays. The workflow is cleared,
    // because the list was empty when the dialog was accepted.
    EXPECT_EQ(record.ServerLocation, server);
    EXPECT_TRUE(record.Workflow.isEmpty());

    // A failure of the client is shown; the button needs a server.
    CHVExportOptionsDlg dialog(&record);
    Type(&dialog, HVExportControlId::Server, u""_s);
    // Checked before any click, since listing without a server is prevented by the disabled button
    // and not by a warning.
    EXPECT_FALSE(Control<QPushButton>(&dialog, HVExportControlId::ListWorkflows)->isEnabled());
    Type(&dialog, HVExportControlId::Server, u"/nowhere"_s);
    Control<QPushButton>(&dialog, HVExportControlId::ListWorkflows)->click();
    // Comparing the whole list also shows that none of the earlier steps, including the accept
    // with an unlisted server, gave a warning.
    EXPECT_EQ(warnings.warnings, QStringList{u"The Halvern server /nowhere cannot be reached."_s});
    dialog.accept();
    EXPECT_EQ(record.ServerLocation, server);

    // Without the client, listing tells so.
    warnings.warnings.clear();
    // The last argument leads to a client that does not exist. The record still names a server, so
    // the constructor tries to list at once and the single warning comes without a click.
    CHVExportOptionsDlg without(&record, nullptr, Path(u"no client"_s));
    ASSERT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(warnings.warnings[0].contains(u"libHalvernClient3PY.so"_s));
}

TEST_F(DestinationOptionsDlgTest, TheSheetOpensOnTheDestinationsPageAndCommitsOnlyWhenAllAccept)
{
    // The sheet has no page of its own for the Halvern destination, so that type opens the first
    // page, like Folder.
    const struct
    {
        int32_t type;
        int page;
    } opening[] = {{ExportDestination::Folder, 0}, {ExportDestination::FTP, 1}, {ExportDestination::HV, 0}};
    for (const auto& c : opening) {
        CExportOptions record;
        CExportOptionsDlg sheet(&record, c.type);
        EXPECT_EQ(sheet.findChild<QTabWidget*>()->currentIndex(), c.page) << c.type;
    }

    CExportOptions record;
    // With both flags off the pages insist on a path and an address; left on, an empty field could
    // pass and there would be no refusal to test.
    record.ToFolder.ShowBeforeExport = false;
    record.ToFTP.ShowBeforeExport = false;
    CExportOptionsDlg sheet(&record, ExportDestination::Folder);
    auto* tabs = sheet.findChild<QTabWidget*>();
    QWidget* folderPage = tabs->widget(0);
    QWidget* ftpPage = tabs->widget(1);
    EXPECT_EQ(tabs->tabText(0), Messages::Format(u"MSG_PY_FOLDER_EXPORT_OPTIONS_PAGE_TITLE"_s, {}));
    // A folder that exists, so the first page is valid and the refusal can only come from the FTP
    // page.
    Type(folderPage, FolderExportControlId::Path, Root());
    // The FTP page without an address refuses; nothing is committed and its page comes forward.
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The folder page was valid, yet its path is not in the record: every page has to agree before
    // the first one saves.
    EXPECT_TRUE(record.ToFolder.Path.isEmpty());
    Type(ftpPage, FtpExportControlId::Address, u"host"_s);
    // The refusal left the sheet usable with its typed values, so only the address had to be added
    // before both records are written.
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(record.ToFolder.Path, Root());
    EXPECT_EQ(record.ToFTP.URL, u"ftp://host"_s);
}
