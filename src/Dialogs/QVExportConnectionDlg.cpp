/*
 * Lets the operator enter a server, connect to it and choose one of its projects. The address is
 * reduced to a server root, ListProjects asks that server's session for the projects under the
 * current login, and accept turns the chosen row into a path that GetProjectPath joins with the
 * login. The list rows and m_projectPaths are parallel and are filled and cleared together. A
 * changed address or login empties both, because the listed projects belong to the server and
 * login they were read with.
 */
#include "Dialogs/QVExportConnectionDlg.h"

#include "Dialogs/QVExportSecurityDlg.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/DataExchange.h"
#include "Platform/Window/WaitCursor.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/ServerOptions.h"
#include "Services/Server/ServerProjectPath.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

CQVExportConnectionDlg::CQVExportConnectionDlg(const CUnicodeString& projectPath, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Messages::Text(u"MSG_PY_QV_EXPORT_CONNECTION_TITLE"_s));
    // The login is held apart from the path while the dialog is open, so that it can change
    // without touching the address.
    const CProjectPathParts parts = SplitProjectPath(projectPath);
    m_path = parts.Address;
    m_user = parts.UserName;
    m_password = parts.Password;
    m_logServerRoot = GetServerRootFromUrl(CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Get());
    m_history = LoadRecentServers();
    // The log server is offered even when it is not a recent one; the check avoids a second row
    // for it.
    if (!m_logServerRoot.isEmpty() && !m_history.contains(m_logServerRoot))
        m_history.prepend(m_logServerRoot);
    m_address = GetServerRootFromUrl(m_path);

    m_server = new QComboBox(this);
    m_server->setEditable(true);
    m_connect = new QPushButton(Messages::Text(u"MSG_PY_QV_EXPORT_CONNECT"_s), this);
    m_projects = new QListWidget(this);
    m_login = new QPushButton(Messages::Text(u"MSG_PY_QV_EXPORT_LOGIN"_s), this);
    SetControlId(m_server, QVConnectionControlId::Server);
    SetControlId(m_connect, QVConnectionControlId::Connect);
    SetControlId(m_projects, QVConnectionControlId::Projects);
    SetControlId(m_login, QVConnectionControlId::Login);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Buttons in a QDialog are auto-default, so without this Enter could press Connect or Login
    // and not OK.
    m_connect->setAutoDefault(false);
    m_login->setAutoDefault(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(Messages::Text(u"MSG_PY_QV_EXPORT_SERVER_LABEL"_s), this), 0, 0);
    layout->addWidget(m_server, 0, 1);
    layout->addWidget(m_connect, 0, 2);
    layout->addWidget(new QLabel(Messages::Text(u"MSG_PY_QV_EXPORT_PROJECTS_LABEL"_s), this), 1, 0, 1, 3);
    layout->addWidget(m_projects, 2, 0, 1, 3);
    layout->addWidget(m_login, 3, 0);
    layout->addWidget(buttons, 3, 1, 1, 2);

    FillServers();
    // A given project makes the constructor contact the server, so a warning can appear before the
    // dialog does. After a failure m_projectPaths is empty, indexOf gives -1 and no row is chosen.
    if (!m_address.isEmpty()) {
        ListProjects();
        const int selected = int(m_projectPaths.indexOf(m_path));
        if (selected >= 0)
            m_projects->setCurrentRow(selected);
    }
    connect(m_connect, &QPushButton::clicked, this, &CQVExportConnectionDlg::ListProjects);
    connect(m_login, &QPushButton::clicked, this, &CQVExportConnectionDlg::ChangeLogin);
    connect(m_server, &QComboBox::editTextChanged, this, [this] {
        ClearProjects();
        UpdateUI();
    });
    UpdateUI();
}

void CQVExportConnectionDlg::FillServers()
{
    // Without the blocker the refill would emit editTextChanged, whose handler would clear the
    // projects that ListProjects has just added.
    const QSignalBlocker quiet(m_server);
    m_server->clear();
    m_server->addItems(m_history);
    int index = m_address.isEmpty() ? -1 : int(m_history.indexOf(m_address));
    // An address missing from the history gets a row in the box but not in m_history: with history
    // A, B and address C the box shows C, A, B and row 0 is chosen.
    if (!m_address.isEmpty() && index < 0) {
        m_server->insertItem(0, m_address);
        index = 0;
    }
    m_server->setCurrentIndex(index);
    m_server->setEditText(index >= 0 ? m_server->itemText(index) : QString());
}

void CQVExportConnectionDlg::ClearProjects()
{
    m_projects->clear();
    m_projectPaths.clear();
}

void CQVExportConnectionDlg::UpdateUI()
{
    const CUnicodeString root = GetServerRootFromUrl(m_server->currentText());
    m_connect->setEnabled(!root.isEmpty());
    // Both sides are server roots, so a longer URL typed for the log server still switches the
    // login button off.
    m_login->setEnabled(m_logServerRoot.isEmpty() || m_logServerRoot != root);
}

void CQVExportConnectionDlg::ListProjects()
{
    // Clearing comes before the checks, so an unusable address or a failed connection leaves an
    // empty list and not another server's projects.
    ClearProjects();
    const CUnicodeString root = GetServerRootFromUrl(m_server->currentText());
    if (root.isEmpty())
        return;
    CArray<CStringPair> projects;
    {
        const CWaitCursor wait;
        try {
            CServerSession* session = GetServerSession(root, m_user, m_password);
            PY_ASSERT(session);
            session->GetProjects(projects);
        } catch (const CException& failure) {
            Warning(failure);
            return;
        }
    }
    // Set after the listing has succeeded and before FillServers, which selects the row of
    // m_address.
    m_address = root;
    const QSignalBlocker quiet(m_projects);
    for (int32_t i = 0; i < projects.GetSize(); ++i) {
        auto* item = new QListWidgetItem(projects[i].first, m_projects);
        item->setData(Qt::UserRole, i);
        // Paths are appended in row order, because accept uses the row number as the index.
        m_projectPaths << MakeServerProjectPath(root, projects[i].second, projects[i].first);
    }
    AddRecentServer(m_history, root);
    FillServers();
    UpdateUI();
}

void CQVExportConnectionDlg::ChangeLogin()
{
    CQVExportSecurityDlg dialog(m_user, m_password, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A refused password leaves the former login and the project list as they were.
    if (const std::optional<CCheckException> refusal = GetPasswordStoreRefusal(dialog.GetPassword())) {
        Warning(*refusal);
        return;
    }
    // An unchanged login keeps the list. Otherwise the list goes, and the operator has to connect
    // again to see the projects of the new login.
    if (dialog.GetUserName() != m_user || dialog.GetPassword() != m_password) {
        m_user = dialog.GetUserName();
        m_password = dialog.GetPassword();
        ClearProjects();
    }
}

void CQVExportConnectionDlg::accept()
{
    const int row = m_projects->currentRow();
    // With no row chosen the path becomes empty, even if the dialog was opened with one. The
    // history is saved on this way out; Cancel does not pass here.
    m_path = row >= 0 && row < m_projectPaths.size() ? m_projectPaths[row] : CUnicodeString();
    SaveRecentServers(m_history);
    QDialog::accept();
}

CUnicodeString CQVExportConnectionDlg::GetProjectPath() const
{
    return JoinProjectPathLogin(m_path, m_user, m_password);
}
