/*
 * Asks what an export of batch types covers and whether a password protects it. One page, local to
 * this file, holds the controls and writes the answer straight into the m_result of the dialog
 * that owns it, where GetResult finds it after the save step. The protect box steers both
 * validation and saving: while it is clear, the two password edits are disabled and their text is
 * ignored.
 */
#include "Dialogs/ExportBatchTypeDlg.h"

#include "Platform/Objects/Messages.h"
#include "Services/Server/ServerLogin.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::StringLiterals;
using Id = CExportBatchTypeDlg;

namespace
{
class CExportChoicePage : public CPropertyPage
{
public:
    CExportChoicePage(bool hasSelection, Id::CResult& result)
        : CPropertyPage(Messages::Text(u"MSG_PY_EXPORT_BATCH_TYPES_TITLE"_s)), m_result(result),
          m_all(new QRadioButton(Messages::Text(u"MSG_PY_EXPORT_ALL_BATCH_TYPES"_s), this)),
          m_protect(new QCheckBox(Messages::Text(u"MSG_PY_PROTECT_BATCH_TYPES"_s), this)),
          m_password(new QLineEdit(this)), m_repeat(new QLineEdit(this))
    {
        auto* selected = new QRadioButton(Messages::Text(u"MSG_PY_EXPORT_SELECTED_BATCH_TYPES"_s), this);
        SetControlId(m_all, Id::AllId);
        SetControlId(selected, Id::SelectedId);
        SetControlId(m_protect, Id::ProtectId);
        SetControlId(m_password, Id::PasswordId);
        SetControlId(m_repeat, Id::RepeatId);
        m_password->setEchoMode(QLineEdit::Password);
        m_repeat->setEchoMode(QLineEdit::Password);
        m_all->setChecked(true);
        // With nothing selected, the button checked above is the one choice left, so ExportAll
        // stays true.
        selected->setEnabled(hasSelection);
        auto* layout = new QFormLayout(this);
        layout->addRow(m_all);
        layout->addRow(selected);
        layout->addRow(m_protect);
        layout->addRow(Messages::Text(u"MSG_PY_PASSWORD_LABEL"_s), m_password);
        layout->addRow(Messages::Text(u"MSG_PY_REPEAT_PASSWORD_LABEL"_s), m_repeat);
        connect(m_protect, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    }

    void DoDataExchange(CDataExchange& exchange) override
    {
        switch (exchange.GetStatus()) {
        case CDataExchange::ValidateControls:
            // Clearing the box disables the edits but does not empty them, so text left in them
            // must not be checked.
            if (!m_protect->isChecked())
                break;
            if (m_password->text().isEmpty())
                exchange.Fail(u"MSG_PY_EMPTY_PASSWORD"_s, {}, Id::PasswordId);
            if (m_repeat->text() != m_password->text())
                exchange.Fail(u"MSG_PY_WRONG_REPEAT_PASSWORD"_s, {}, Id::RepeatId);
            if (const std::optional<CCheckException> refusal = GetPasswordStoreRefusal(m_password->text()))
                exchange.FailWithText(refusal->GetMessage(), Id::PasswordId);
            break;
        case CDataExchange::SaveControls:
            // The two radio buttons share a parent and exclude each other, so the state of one
            // gives the whole answer.
            m_result.ExportAll = m_all->isChecked();
            // Without protection the password keeps the default set by the initialiser of CResult.
            if (m_protect->isChecked())
                m_result.Password = m_password->text();
            break;
        default:
            break;
        }
    }

    void UpdateControls() override
    {
        m_password->setEnabled(m_protect->isChecked());
        m_repeat->setEnabled(m_protect->isChecked());
    }

private:
    Id::CResult& m_result;
    QRadioButton* m_all;
    QCheckBox* m_protect;
    QLineEdit* m_password;
    QLineEdit* m_repeat;
};
} // namespace

// The base class is built before m_result, so the page gets a reference to a member not yet
// constructed. This holds only as long as the page's constructor just binds the reference and
// neither reads nor writes through it.
CExportBatchTypeDlg::CExportBatchTypeDlg(QWidget* parent, bool hasSelection)
    : CPageDialog(new CExportChoicePage(hasSelection, m_result), parent)
{
}
