/*
 * Builds a one-page dialog around a password field and a helper that runs it modally. The page
 * keeps the expected text and refuses validation while the field differs from it, so an accepted
 * result already means a match. The helper relies on that and unlocks the workspace's batch types
 * only after acceptance.
 */
#include "Dialogs/BatchTypePasswordDlg.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchTypesExchange.h"
#include "Workspace/Workspace.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace
{
class CBatchTypePasswordPage : public CPropertyPage
{
public:
    explicit CBatchTypePasswordPage(const CUnicodeString& expected)
        : CPropertyPage(Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPES_PASSWORD_TITLE"))), m_expected(expected),
          m_edit(new QLineEdit(this))
    {
        m_edit->setEchoMode(QLineEdit::Password);
        SetControlId(m_edit, CBatchTypePasswordDlg::PasswordId);
        auto* layout = new QFormLayout(this);
        layout->addRow(new QLabel(Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPES_PASSWORD_PROMPT")), this));
        layout->addRow(m_edit);
    }

    // Acts only in the validating pass; nothing is loaded into the field or stored from it.
    // Passing the control id to Fail ties the error to the password field.
    void DoDataExchange(CDataExchange& exchange) override
    {
        // Compared exactly, case and blanks included.
        if (exchange.GetStatus() == CDataExchange::ValidateControls && m_edit->text() != m_expected)
            exchange.Fail(QStringLiteral("MSG_PY_WRONG_PASSWORD"), {}, CBatchTypePasswordDlg::PasswordId);
    }

private:
    CUnicodeString m_expected;
    QLineEdit* m_edit;
};
} // namespace

CBatchTypePasswordDlg::CBatchTypePasswordDlg(const CUnicodeString& expected, QWidget* parent)
    : CPageDialog(new CBatchTypePasswordPage(expected), parent)
{
}

bool AskBatchTypesPassword(QWidget* parent, CWorkspace& workspace)
{
    CBatchTypePasswordDlg dialog(workspace.BatchTypes.Password, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    UnlockBatchTypes(workspace);
    return true;
}
