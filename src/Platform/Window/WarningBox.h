#pragma once

#include "Platform/Objects/Warning.h"

class QWidget;

// The shell's warning sink: a modal message box over the main window.
class CWarningBox : public IWarningSink
{
public:
    explicit CWarningBox(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    void ShowWarning(const CUnicodeString& text) override;
    void ShowInformation(const CUnicodeString& text) override;

private:
    QWidget* m_parent;
};
