/*
 * Moves values between a dialog's controls and the caller's variables, in one direction per pass.
 * The same exchange function runs in each pass; the methods it calls find their control by
 * identifier and act on m_status. UpdateData loads in one pass, or validates in a first pass and
 * saves in a second, so a refused value stops it before these methods have written to a variable.
 * The refusal travels as a CUserCancelException from FailWithText through the exchange function to
 * RunPass, which turns it into false.
 */
#include "Platform/Window/DataExchange.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/IntTextCheck.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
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
    // The search is recursive, so controls inside group boxes or nested pages are found too. If
    // two controls share an identifier, the first one found is taken.
    for (QWidget* control : m_dialog->findChildren<QWidget*>()) {
        const QVariant id = control->property(kControlIdProperty);
        // A control that was never given an identifier returns an invalid QVariant, whose toInt()
        // is 0. Without the isValid() test, a search for identifier 0 would match it.
        if (id.isValid() && id.toInt() == controlId)
            return control;
    }
    PY_INTERNAL_ERROR();
}

void CDataExchange::Fail(const CUnicodeString& messageId, const QStringList& params, int controlId) const
{
    FailWithText(Messages::Format(messageId, params), controlId);
}

void CDataExchange::FailWithText(const CUnicodeString& text, int controlId) const
{
    QWidget* control = PrepareCtrl(controlId);
    Warning(text);
    control->setFocus(Qt::OtherFocusReason);
    // With the refused text selected, the next key typed replaces it.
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

void CDataExchange::Text(int controlId, CUnicodeString& value, int minimumLength, bool trim) const
{
    auto* edit = qobject_cast<QLineEdit*>(PrepareCtrl(controlId));
    PY_ASSERT(edit);
    // The length check and the save use the same text. With trim set and a minimumLength of 1, two
    // blanks become a text of length 0 and are refused; without trim their length is 2 and they
    // pass.
    const CUnicodeString text = trim ? edit->text().trimmed() : edit->text();
    switch (m_status) {
    case LoadControls:
        edit->setText(value);
        break;
    case ValidateControls:
        if (text.size() < minimumLength)
            Fail(QStringLiteral("MSG_ZEPH_NEED_NOT_EMPTY_TEXT"), {}, controlId);
        break;
    case SaveControls:
        value = text;
        break;
    default:
        PY_INTERNAL_ERROR();
    }
}

void CDataExchange::Check(int controlId, bool& value) const
{
    auto* box = qobject_cast<QAbstractButton*>(PrepareCtrl(controlId));
    PY_ASSERT(box && box->isCheckable());
    // The validating pass does nothing here, since either state of the box is acceptable.
    if (m_status == LoadControls)
        box->setChecked(value);
    else if (m_status == SaveControls)
        value = box->isChecked();
}

void CDataExchange::Radio(const QList<int>& controlIds, const QList<int32_t>& values, int32_t& value) const
{
    PY_ASSERT(controlIds.size() == values.size());
    for (qsizetype i = 0; i < controlIds.size(); ++i) {
        auto* button = qobject_cast<QAbstractButton*>(PrepareCtrl(controlIds[i]));
        PY_ASSERT(button);
        // With values {10, 20, 30} and value 20, loading checks the second button, and saving with
        // the third checked writes 30. When no button is checked, value stays as it was.
        if (m_status == LoadControls)
            button->setChecked(values[i] == value);
        else if (m_status == SaveControls && button->isChecked())
            value = values[i];
    }
}

void CDataExchange::ItemValue(int controlId, int32_t& value) const
{
    auto* list = qobject_cast<QComboBox*>(PrepareCtrl(controlId));
    PY_ASSERT(list);
    // findData gives -1 for a value that no entry carries, and that index clears the selection.
    // The save pass then skips the assignment, so such a value survives loading and saving.
    if (m_status == LoadControls)
        list->setCurrentIndex(list->findData(value));
    else if (m_status == SaveControls && list->currentIndex() >= 0)
        value = list->currentData().toInt();
}

void CDataExchange::SliderPosition(int controlId, int32_t& value) const
{
    auto* slider = qobject_cast<QAbstractSlider*>(PrepareCtrl(controlId));
    PY_ASSERT(slider);
    // The slider limits the value to its own range: with a range of 0 to 100, a value of 150 is
    // shown as 100 and saved as 100.
    if (m_status == LoadControls)
        slider->setValue(value);
    else if (m_status == SaveControls)
        value = slider->value();
}

bool CDataExchange::RunPass(QWidget* dialog, int status, const ExchangeFunction& exchange)
{
    CDataExchange context(dialog, status);
    // Only the cancel exception counts as a refusal; other exceptions pass on to the caller.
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
