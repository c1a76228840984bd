/*
 * Edits one string in a single-page dialog: the page exchanges its line edit with the caller's
 * string and, on validation, refuses a text that IsAcceptableRegParamValue rejects against the
 * other values. The macro buttons are attached to the same line edit.
 */
#include "Dialogs/RegParamValueDlg.h"

#include "Dialogs/RegParamMacros.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/RegistrationParamEdits.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kMaximumLength = 255;

class CRegParamValuePage : public CPropertyPage
{
public:
    CRegParamValuePage(CUnicodeString& value, const QSet<CUnicodeString>& others)
        : CPropertyPage(Messages::Text(u"MSG_PY_REG_PARAM_VALUE_TITLE"_s)), m_value(value), m_others(others),
          m_edit(new QLineEdit(this))
    {
        m_edit->setMaxLength(kMaximumLength);
        SetControlId(m_edit, CRegParamValueDlg::ValueId);
        auto* macros = new CTagButtons(m_edit, RegParamMacroButtons(), this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_edit);
        layout->addLayout(macros->GetLayout());
        m_edit->setFocus();
    }

    void DoDataExchange(CDataExchange& exchange) override
    {
        // The check reads the field itself, not m_value, and runs in the validation pass only.
        exchange.Text(CRegParamValueDlg::ValueId, m_value);
        if (exchange.GetStatus() == CDataExchange::ValidateControls &&
            !IsAcceptableRegParamValue(m_edit->text(), m_others))
            exchange.Fail(u"MSG_PY_REG_PARAM_VALUE_IS_BAD"_s, {}, CRegParamValueDlg::ValueId);
    }

private:
    // The caller's own string, held by reference: it has to outlive the dialog.
    CUnicodeString& m_value;
    QSet<CUnicodeString> m_others;
    QLineEdit* m_edit;
};
} // namespace

CRegParamValueDlg::CRegParamValueDlg(QWidget* parent, CUnicodeString& value, const QSet<CUnicodeString>& others)
    : CPageDialog(new CRegParamValuePage(value, others), parent)
{
}
