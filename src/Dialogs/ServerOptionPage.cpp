/*
 * Edits a working copy of the server options, m_options, loaded from the settings when the page is
 * built. The data exchange and the login dialog change that copy, and OnApply() writes it back as
 * a whole. The connection test uses the address now in the combo box with the login held in the
 * copy, so a server can be tried before anything is stored.
 */
#include "Dialogs/ServerOptionPage.h"

#include "Dialogs/QVExportSecurityDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/ServerSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

CServerOptionPage::CServerOptionPage(CAppSettings& settings, QWidget* parent)
    : CPropertyPage(tr("Servers"), parent), m_settings(settings), m_options(CServerOptions::Load(settings)),
      m_server(new QComboBox(this)), m_testConnection(new QPushButton(tr("Test connection"), this)),
      m_updateBatchTypes(new QCheckBox(tr("Update batch types at start-up from:"), this)), m_source(new QLineEdit(this))
{
    auto* login = new QPushButton(tr("Login..."), this);
    auto* smallThumbnails = new QCheckBox(tr("Load rescan pages with small thumbnails"), this);
    SetControlId(m_server, ServerId);
    SetControlId(login, LoginId);
    SetControlId(m_testConnection, TestConnectionId);
    SetControlId(m_updateBatchTypes, UpdateBatchTypesId);
    SetControlId(m_source, BatchTypesSourceId);
    SetControlId(smallThumbnails, SmallThumbnailsId);

    m_server->setEditable(true);
    m_server->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_server->setMinimumContentsLength(30);
    // Pressing Enter on a typed address must not add it to the list; the recent servers come from
    // the options alone.
    m_server->setInsertPolicy(QComboBox::NoInsert);
    m_server->addItems(m_options.RecentServers);
    const CUnicodeString root = m_options.Server;
    if (!root.isEmpty()) {
        // A current server that is not among the recent ones is put on top, so that the combo box
        // can select it like the others.
        int index = FindRecentServer(m_options.RecentServers, root);
        if (index < 0) {
            m_server->insertItem(0, root);
            index = 0;
        }
        m_server->setCurrentIndex(index);
    } else {
        // Filling an empty combo box selects its first item, so the selection is removed to show
        // that no server is set.
        m_server->setCurrentIndex(-1);
    }

    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(login);
    serverRow->addWidget(m_testConnection);
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Data-capture server:"), serverRow);
    layout->addRow(m_updateBatchTypes, m_source);
    layout->addRow(smallThumbnails);

    // Connected after the combo box is filled, so that filling it does not run UpdateControls().
    connect(m_server, &QComboBox::editTextChanged, this, &CServerOptionPage::UpdateControls);
    connect(m_updateBatchTypes, &QCheckBox::toggled, this, &CServerOptionPage::UpdateControls);
    connect(login, &QPushButton::clicked, this, &CServerOptionPage::OnLogin);
    connect(m_testConnection, &QPushButton::clicked, this, &CServerOptionPage::OnTestConnection);
}

void CServerOptionPage::DoDataExchange(CDataExchange& exchange)
{
    exchange.Check(SmallThumbnailsId, m_options.LoadRescanPagesWithSmallThumbnails);
    exchange.Check(UpdateBatchTypesId, m_options.UpdateBatchTypes);
    // While the update is unticked its source field is disabled, and validating or saving skips
    // it, so the source already in m_options is kept.
    if (exchange.GetStatus() == CDataExchange::LoadControls || m_updateBatchTypes->isChecked())
        exchange.Text(BatchTypesSourceId, m_options.BatchTypesSource);
    // Loading ends here because the constructor has already filled the server combo box.
    if (exchange.GetStatus() == CDataExchange::LoadControls)
        return;

    // The checks run on a copy with trimmed texts, so a rejected server address never reaches
    // m_options.
    CServerOptions typed = m_options;
    typed.Server = m_server->currentText().trimmed();
    typed.UpdateBatchTypes = m_updateBatchTypes->isChecked();
    typed.BatchTypesSource = m_source->text().trimmed();
    if (exchange.GetStatus() == CDataExchange::ValidateControls) {
        if (const std::optional<CServerOptions::CFailure> failure = typed.Validate()) {
            exchange.Fail(failure->MessageId, {},
                          failure->Where == CServerOptions::Field::Server ? ServerId : BatchTypesSourceId);
        }
        return;
    }
    // The combo box is not handled by the exchange calls above, so the server is taken over by
    // hand, trimmed.
    m_options.Server = typed.Server;
}

void CServerOptionPage::UpdateControls()
{
    m_source->setEnabled(m_updateBatchTypes->isChecked());
    // The test needs an address from which a server root can be derived; other text disables the
    // button.
    m_testConnection->setEnabled(!GetServerRootFromUrl(m_server->currentText().trimmed()).isEmpty());
}

bool CServerOptionPage::OnApply()
{
    m_options.Save(m_settings);
    return true;
}

void CServerOptionPage::OnLogin()
{
    CQVExportSecurityDlg dialog(m_options.UserName, m_options.Password, this);
    if ((m_runDialog ? m_runDialog(dialog) : dialog.exec()) != QDialog::Accepted)
        return;
    // A password that the store refuses is reported before either value is taken, so the user name
    // and the password change together or not at all.
    if (const std::optional<CCheckException> refusal = GetPasswordStoreRefusal(dialog.GetPassword())) {
        Warning(*refusal);
        return;
    }
    m_options.UserName = dialog.GetUserName();
    m_options.Password = dialog.GetPassword();
}

// A CException thrown while the session is set up or closed means failure and is shown as a
// warning; getting past the block means success.
void CServerOptionPage::OnTestConnection()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        {
            // The inner block closes the session before success is reported, while the wait cursor
            // is still shown.
            CServerSession session(GetServerRootFromUrl(m_server->currentText().trimmed()), m_options.UserName,
                                   m_options.Password, true);
        }
        QApplication::restoreOverrideCursor();
        Information(Messages::Text(QStringLiteral("MSG_PY_CONNECTION_TEST_SUCCEEDED")));
    } catch (const CException& error) {
        // The cursor is restored before the message, which would otherwise wait for an answer
        // under the wait cursor.
        QApplication::restoreOverrideCursor();
        Warning(error);
    }
}
