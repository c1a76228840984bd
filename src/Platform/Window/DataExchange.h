#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstdint>
#include <functional>

class QWidget;

// Gives a dialog's control the identifier by which the data exchange finds it.
void SetControlId(QWidget* control, int controlId);

// The context of one pass of a dialog's data exchange. The dialog's exchange function names each
// control and the variable it shows; the pass decides the direction: load the controls from the data,
// validate the controls, or save the controls into the data. A validation that fails shows its message,
// focuses the control and stops the pass.
class CDataExchange
{
public:
    enum Status : int
    {
        LoadControls = 0,
        ValidateControls = 1,
        SaveControls = 2,
    };
    using ExchangeFunction = std::function<void(CDataExchange&)>;

    CDataExchange(QWidget* dialog, int status) : m_dialog(dialog), m_status(status) {}

    QWidget* GetDialog() const { return m_dialog; }
    int GetStatus() const { return m_status; }

    // The dialog's control with the identifier; a missing control is an internal error.
    QWidget* PrepareCtrl(int controlId) const;

    // Shows the message, focuses the control and stops the pass.
    [[noreturn]] void Fail(const CUnicodeString& messageId, const QStringList& params, int controlId) const;
    // The same with a text already made.
    [[noreturn]] void FailWithText(const CUnicodeString& text, int controlId) const;

    // A whole number in a line edit, within minimum..maximum (the smallest and largest 32-bit numbers
    // leave that side open).
    void IntValue(int controlId, int32_t& value, int32_t minimum, int32_t maximum) const;

    // A text in a line edit, trimmed at both ends when trim is set; at least minimumLength characters.
    void Text(int controlId, CUnicodeString& value, int minimumLength = 0, bool trim = true) const;
    // A check box, checked for true.
    void Check(int controlId, bool& value) const;
    // A group of radio buttons: the button of identifier controlIds[i] stands for values[i].
    void Radio(const QList<int>& controlIds, const QList<int32_t>& values, int32_t& value) const;
    // A combo box by the value its entries carry as their data; saving without a selection keeps the value.
    void ItemValue(int controlId, int32_t& value) const;
    // A slider's position.
    void SliderPosition(int controlId, int32_t& value) const;

    // Runs one pass; false when it was stopped by a failed validation.
    static bool RunPass(QWidget* dialog, int status, const ExchangeFunction& exchange);
    // Loads the controls, or validates them and, when every value is accepted, saves them.
    static bool UpdateData(QWidget* dialog, bool save, const ExchangeFunction& exchange);

private:
    QWidget* m_dialog;
    int m_status;
};
