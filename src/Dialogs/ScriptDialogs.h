#pragma once

#include "Platform/Scripting/ScriptDialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;

// The windows that scripts open (MsgBox, InputBox), shown over the main window; each runs through the
// window's dialog runner.
class CScriptDialogs : public IScriptDialogs
{
public:
    CScriptDialogs(QWidget* parent, std::function<int(QDialog&)> run) : m_parent(parent), m_run(std::move(run)) {}

    int32_t MessageBox(const CUnicodeString& text, int32_t buttons, const CUnicodeString& title) override;
    std::optional<CUnicodeString> InputBox(const CUnicodeString& prompt, const CUnicodeString& title,
                                           const CUnicodeString& defaultText) override;

private:
    QPointer<QWidget> m_parent;
    std::function<int(QDialog&)> m_run;
};
