/*
 * Shows a line number in an edit field and takes the changed number back when the dialog is
 * accepted; the same range check serves both directions.
 */
#include "ScriptEditor/GoToLineDlg.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <climits>

using namespace Qt::StringLiterals;

CScriptEditorGoToLineDlg::CScriptEditorGoToLineDlg(int32_t line, QWidget* parent)
    : QDialog(parent), m_line(line), m_edit(new QLineEdit(this))
{
    setWindowTitle(Messages::Text(u"MSG_PY_GO_TO_LINE_TITLE"_s));
    // The id must be set before UpdateData, which addresses the field by it.
    SetControlId(m_edit, LineControl);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow(Messages::Text(u"MSG_PY_GO_TO_LINE_LABEL"_s), m_edit);
    layout->addRow(buttons);
    CDataExchange::UpdateData(this, false, [this](CDataExchange& dx) { dx.IntValue(LineControl, m_line, 1, INT_MAX); });
    // Selected after the number is filled in, so that typing replaces it.
    m_edit->selectAll();
}

void CScriptEditorGoToLineDlg::accept()
{
    // When the exchange fails, the base accept is not called and the dialog stays open.
    if (CDataExchange::UpdateData(this, true,
                                  [this](CDataExchange& dx) { dx.IntValue(LineControl, m_line, 1, INT_MAX); }))
        QDialog::accept();
}
