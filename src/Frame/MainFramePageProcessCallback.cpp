/*
 * Passes progress calls on to the progress display and drops them while there is none; notes go to
 * the status bar. PumpMessages handles waiting events, so other handlers may run before it
 * returns.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/PageProcessProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

void CMainFrame::ShowProgress(int32_t done, int32_t remaining)
{
    if (m_progress)
        m_progress->ShowProgress(done, remaining);
}

void CMainFrame::ShowText(const CUnicodeString& text)
{
    if (m_progress)
        m_progress->ShowText(text);
}

void CMainFrame::Hide()
{
    if (m_progress)
        m_progress->Hide();
}

void CMainFrame::ShowNote(const CUnicodeString& text)
{
    statusBar()->showMessage(text);
}

void CMainFrame::PumpMessages()
{
    QCoreApplication::processEvents();
}
