#include "Platform/Window/DataExchange.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/IntTextCheck.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"

#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace
{
constexpr char kControlIdProperty[] = "pellaryControlId";
}

void SetControlId(QWidget* control, int controlId)
{
    PY_ASSERT(control);
    control->setProperty(kControlIdProperty, controlId);
}

QWidget* CDataExchange::PrepareCtrl(int controlId) const
{
    PY_ASSERT(m_dialog);
    for (QWidget* control : m_dialog->findChildren<QWidget*>()) {
        const QVariant id = control->property(kControlIdProperty);
        if (id.isValid() && id.toInt() == controlId)
            return control;
    }
    PY_INTERNAL_ERROR();
}

void CDataExchange::Fail(const CUnicodeString& messageId, const QStringList& params, int controlId) const
{
    QWidget* control = PrepareCtrl(controlId);
    Warning(Messages::Format(messageId, params));
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    // The operator has been told; the pass ends like a cancelled command.
    ThrowUserCancel();
}

void CDataExchange::IntValue(int controlId, int32_t& value, int32_t minimum, int32_t maximum) const
{
    auto* edit = qobject_cast<QLineEdit*>(PrepareCtrl(controlId));
    PY_ASSERT(edit);
    switch (m_status) {
    case LoadControls:
        edit->setText(QString::number(value));
        break;
    case ValidateControls: {
        const CIntTextCheck check = CheckIntText(edit->text(), minimum, maximum);
        if (!check.IsAccepted())
            Fail(check.MessageId, check.Params, controlId);
        break;
    }
    case SaveControls:
        // Without a range check; a text that is no number leaves the value as it was.
        ParseIntText(edit->text(), value);
        break;
    default:
        PY_INTERNAL_ERROR();
    }
}

bool CDataExchange::RunPass(QWidget* dialog, int status, const ExchangeFunction& exchange)
{
    CDataExchange context(dialog, status);
    try {
        exchange(context);
    } catch (const CUserCancelException&) {
        return false;
    }
    return true;
}

bool CDataExchange::UpdateData(QWidget* dialog, bool save, const ExchangeFunction& exchange)
{
    if (!save)
        return RunPass(dialog, LoadControls, exchange);
    return RunPass(dialog, ValidateControls, exchange) && RunPass(dialog, SaveControls, exchange);
}
