/*
 * Edits registration values in a fill list and writes them back to the caller's object only when
 * OK passes the check for required values. The caller's object must therefore outlive the dialog.
 */
#include "Dialogs/BatchRegParamsDlg.h"

#include "Dialogs/ItemPropertiesControls.h"
#include "Dialogs/RegistrationParamsFillCtrl.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"

#include <QDialogButtonBox>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CBatchRegParamsDlg::CBatchRegParamsDlg(QWidget* parent, CRegistrationParams* values, bool confirmOnShow)
    : QDialog(parent), m_values(values), m_confirmOnShow(confirmOnShow)
{
    PY_ASSERT(values);
    setWindowTitle(Messages::Text(u"MSG_PY_BATCH_REG_PARAMS_STRING"_s));
    auto* layout = new QVBoxLayout(this);
    m_list = AddFillList(layout, this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBatchRegParamsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 360);
    m_list->SetParams(*m_values);
}

void CBatchRegParamsDlg::accept()
{
    try {
        // A missing required value ends here as a cancel exception; returning leaves both the
        // caller's values and the open dialog as they were.
        m_list->CheckRequiredValues();
    } catch (const CUserCancelException&) {
        return;
    }
    *m_values = m_list->GetParams();
    QDialog::accept();
}

void CBatchRegParamsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_confirmOnShow) {
        // Cleared before the timer is set, so showing the dialog again does not press OK a second
        // time.
        m_confirmOnShow = false;
        // OK runs once the dialog is up, from the event loop.
        QTimer::singleShot(0, this, [this] { accept(); });
    }
}
