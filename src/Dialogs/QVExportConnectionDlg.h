#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QListWidget;
class QPushButton;

namespace QVConnectionControlId
{
enum : int
{
    Server = 1098,
    Connect = 1096,
    Projects = 1097,
    Login = 1154
};
}

// Chooses the data-capture server and one of its projects: the address from the recent ones (the log
// server first), the projects as the server lists them for the login, which the login button changes
// (not for the log server, whose login is the stored one).
class CQVExportConnectionDlg : public QDialog
{
public:
    // projectPath: path, ";" user, ";" scrambled password.
    CQVExportConnectionDlg(const CUnicodeString& projectPath, QWidget* parent);

    // The chosen project's path with the login.
    CUnicodeString GetProjectPath() const;
    // Lists the projects of the server in the address box; a failure is shown and lists none.
    void ListProjects();
    void ChangeLogin();
    void accept() override;

    QComboBox* ServerBox() const { return m_server; }
    QListWidget* ProjectList() const { return m_projects; }
    QPushButton* ConnectButton() const { return m_connect; }
    QPushButton* LoginButton() const { return m_login; }

private:
    void FillServers();
    void ClearProjects();
    void UpdateUI();

    CUnicodeString m_path;
    CUnicodeString m_address;
    CUnicodeString m_user;
    CUnicodeString m_password;
    CUnicodeString m_logServerRoot;
    QStringList m_history;
    QStringList m_projectPaths;
    QComboBox* m_server;
    QPushButton* m_connect;
    QListWidget* m_projects;
    QPushButton* m_login;
};
