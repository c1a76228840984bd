/*
 * Wraps CScanSourceControls in a dialog with OK and Cancel. The controls do the work and the
 * header's accessors forward to them; the dialog adds only the buttons and the moment of saving,
 * which is accept().
 */
#include "Dialogs/SelectScanSourceDlg.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CSelectScanSourceDlg::CSelectScanSourceDlg(CScanSourceOptions* options, CScanSupport& scanSupport,
                                           IBatchTypesHost& host, QWidget* parent,
                                           const CUnicodeString& requestedSource)
    : QDialog(parent), m_controls(new CScanSourceControls(options, scanSupport, host, this, requestedSource))
{
    setWindowTitle(Messages::Text(u"MSG_PY_SCAN_SOURCE_TITLE"_s));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_controls);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(520);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// When the exchange fails, the base accept() is not reached, so the dialog stays open for the
// operator to correct the entry.
void CSelectScanSourceDlg::accept()
{
    // The options and the profiles change only once every value has been accepted.
    if (CDataExchange::UpdateData(this, true, [this](CDataExchange& dx) { m_controls->DoDataExchange(dx, true); }))
        QDialog::accept();
}
