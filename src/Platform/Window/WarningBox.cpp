/*
 * Shows warnings and notes as message boxes titled with the application's display name, each call
 * returning once its box is closed.
 */
#include "Platform/Window/WarningBox.h"

#include <QApplication>
#include <QMessageBox>

void CWarningBox::ShowWarning(const CUnicodeString& text)
{
    QMessageBox::warning(m_parent, QApplication::applicationDisplayName(), text);
}

void CWarningBox::ShowInformation(const CUnicodeString& text)
{
    QMessageBox::information(m_parent, QApplication::applicationDisplayName(), text);
}
