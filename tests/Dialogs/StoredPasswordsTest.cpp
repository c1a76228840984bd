#include "Dialogs/DialogControl.h"
#include "Dialogs/ExportBatchTypeDlg.h"
#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/LoginDialogAnswer.h"
#include "Dialogs/OptionsDlg.h"
#include "Dialogs/ServerOptionPage.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Text/Scrambler.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// The password the operator types in each case; it must never reach a file as typed.
const QString Typed = u"n3w-secret"_s;

class StoredPasswordsTest : public TempHomeTest
{
protected:
    static QString InstallationFile() { return CSetupBase::GetSystemSettingsFilePaths().value(0); }

    static CScrambleKeys Keys()
    {
        CScrambleKeys keys;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < CScrambleKeys::Length; ++i)
                keys.key[k][i] = char16_t(0x41 + 0x20 * k + i);
        return keys;
    }

    // A new home whose installation keys are damaged or good.
    void Installation(bool damaged)
    {
        TempHomeTest::SetUp();
        QDir().mkpath(FileSystem::GetDrivePath(InstallationFile()));
        QSettings(InstallationFile(), QSettings::IniFormat)
            .setValue(u"Installation/ScrambleKeys"_s, damaged ? u"0041 0042"_s : ScrambleKeysToText(Keys()));
    }

    static CSetup<CUnicodeString> ServersAuth() { return {SettingsSectionShell, SettingServersAuth, {}}; }

    static QByteArray Files()
    {
        QByteArray bytes;
        for (const QString& path : {CSetupBase::GetSettingsFilePath(), InstallationFile()}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }

    RecordingWarningSink m_warnings;
};
} // namespace

// A password typed while the installation's keys cannot be used would be stored as typed: each place where
// one is typed refuses it with a message that names the keys' setting, and what was stored stays (a stored
// password read back unchanged may be kept). With good keys the same steps take the password.
TEST_F(StoredPasswordsTest, APasswordTypedWhileTheKeysAreDamagedIsRefused)
{
    struct CCase
    {
        const char* name;
        // Stores a password as a station with good keys did.
        std::function<void()> storeOld;
        // Types the new password where the operator does and confirms with OK.
        std::function<void()> typeNew;
        // The value stored now.
        std::function<QString()> stored;
    };
    CAppSettings settings;
    CFTPExportOptions ftp;
    CExportBatchTypeDlg::CResult exported;
    const CCase cases[] = {
        {"server login", [] { ServersAuth().Set(u"anna;"_s + ScrambleText(u"old"_s, true, Keys())); },
         [&settings] {
             settings.Load();
             COptionsDlg dialog(settings, false);
             CServerOptionPage* page = dialog.GetServerPage();
             page->SetDialogRunner([](QDialog& login) {
                 AnswerLoginDialog(login, LoginAnswer::TypeLogin);
                 DialogControl<QLineEdit>(&login, QVSecurityControlId::Password)->setText(Typed);
                 login.accept();
                 return login.result();
             });
             DialogControl<QPushButton>(page, CServerOptionPage::LoginId)->click();
             dialog.accept();
         },
         [] {
             CUnicodeString login, password;
             LoadServersAuth(login, password);
             return ServersAuth().Get() + u'|' + login + u'|' + password;
         }},
        {"FTP destination",
         [&ftp] {
             ftp = CFTPExportOptions();
             ftp.URL = u"ftp://host/in"_s;
             ftp.LoginType = FtpLoginType::Authorized;
             ftp.Login = u"anna"_s;
             // As the batch type's options read it back.
             ftp.Password = ScrambleServerPassword(ScrambleText(u"old"_s, true, Keys()), false);
         },
         [&ftp] {
             CFTPExportOptionsDlg dialog(&ftp);
             DialogControl<QLineEdit>(&dialog, FtpExportControlId::Password)->setText(Typed);
             dialog.accept();
         },
         [&ftp] { return ftp.Password; }},
        {"batch-types file", [&exported] { exported = CExportBatchTypeDlg::CResult(); },
         [&exported] {
             CExportBatchTypeDlg dialog(nullptr, false);
             DialogControl<QCheckBox>(&dialog, CExportBatchTypeDlg::ProtectId)->setChecked(true);
             DialogControl<QLineEdit>(&dialog, CExportBatchTypeDlg::PasswordId)->setText(Typed);
             DialogControl<QLineEdit>(&dialog, CExportBatchTypeDlg::RepeatId)->setText(Typed);
             dialog.accept();
             if (dialog.result() == QDialog::Accepted)
                 exported = dialog.GetResult();
         },
         [&exported] { return exported.Password; }},
    };
    for (const CCase& c : cases) {
        for (const bool damaged : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (damaged ? ", damaged keys" : ", good keys"));
            Installation(damaged);
            c.storeOld();
            const QString before = c.stored();
            m_warnings.warnings.clear();
            c.typeNew();
            const QString refusal =
                Messages::Format(u"ERR_PY_PASSWORD_NOT_STORED"_s, {InstallationFile(), InstallationFile()});
            if (damaged) {
                EXPECT_EQ(c.stored(), before);
                ASSERT_FALSE(m_warnings.warnings.isEmpty());
                EXPECT_EQ(m_warnings.warnings.last(), refusal);
                EXPECT_TRUE(refusal.contains(u"ScrambleKeys"_s));
            } else {
                EXPECT_NE(c.stored(), before);
                EXPECT_TRUE(c.stored().endsWith(Typed));
                EXPECT_FALSE(m_warnings.warnings.contains(refusal));
            }
            EXPECT_FALSE(Files().contains(Typed.toUtf8()));
        }
    }
}

// The scrambler itself never hands back a typed password as its stored form: without usable keys it
// raises the refusal, while a text that was read back unchanged, or the empty one, is stored as it was.
TEST_F(StoredPasswordsTest, TheScramblerRefusesWhatItCannotScramble)
{
    Installation(true);
    const QString stored = ScrambleText(u"old"_s, true, Keys());
    EXPECT_EQ(ScrambleServerPassword(stored, false), stored);
    EXPECT_EQ(ScrambleServerPassword(stored, true), stored);
    EXPECT_EQ(ScrambleServerPassword({}, true), QString());
    EXPECT_FALSE(GetPasswordStoreRefusal(stored));
    try {
        ScrambleServerPassword(Typed, true);
        ADD_FAILURE() << "stored as typed";
    } catch (const CCheckException& refusal) {
        EXPECT_EQ(refusal.MessageId(), u"ERR_PY_PASSWORD_NOT_STORED"_s);
        EXPECT_EQ(refusal.Params(), (QStringList{InstallationFile(), InstallationFile()}));
    }
    // SaveServersAuth goes through it: the stored login stays.
    ServersAuth().Set(u"anna;"_s + stored);
    EXPECT_THROW(SaveServersAuth(u"bert"_s, Typed), CCheckException);
    EXPECT_EQ(ServersAuth().Get(), u"anna;"_s + stored);
}
