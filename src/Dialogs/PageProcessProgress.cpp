/*
 * Shows page processing as a label and a progress bar placed in the status bar, both created on
 * first use and deleted when no longer needed. The status bar is their parent, so guarded pointers
 * tell whether it or they are already gone.
 */
#include "Dialogs/PageProcessProgress.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kProgressBarWidth = 200;
}

CPageProcessProgress::CPageProcessProgress(QStatusBar* statusBar) : m_statusBar(statusBar)
{
    PY_ASSERT(statusBar);
}

CPageProcessProgress::~CPageProcessProgress()
{
    RemoveText();
    RemoveBar();
}

void CPageProcessProgress::ShowProgress(int32_t done, int32_t remaining)
{
    if (!m_statusBar)
        return;
    SetText(Messages::Format(u"MSG_PY_PAGE_PROCESS_PROGRESS"_s, {QString::number(done), QString::number(remaining)}));
    if (!m_bar) {
        m_bar = new QProgressBar(m_statusBar);
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        m_bar->setTextVisible(false);
        m_bar->setFixedWidth(kProgressBarWidth);
        m_statusBar->insertWidget(1, m_bar);
        m_bar->show();
    }
    const int32_t total = done + remaining;
    // The product is taken in double so that a large count cannot overflow, and the fraction is
    // dropped: 3 done and 5 remaining give 300 / 8 = 37.5, shown as 37. A total of 0 gives 0
    // instead of a division by zero.
    m_bar->setValue(total > 0 ? int(double(done) * 100 / total) : 0);
    Redraw();
}

void CPageProcessProgress::ShowText(const CUnicodeString& text)
{
    if (!m_statusBar)
        return;
    SetText(text);
    RemoveBar();
    Redraw();
}

void CPageProcessProgress::Hide()
{
    if (!m_statusBar)
        return;
    RemoveText();
    RemoveBar();
    Redraw();
}

void CPageProcessProgress::SetText(const CUnicodeString& text)
{
    // The progress takes the place of the status bar's texts: a command's help text shown there (from
    // pointing at the command that started the work) would hide it for as long as the work runs.
    m_statusBar->clearMessage();
    if (!m_text) {
        m_text = new QLabel(m_statusBar);
        m_statusBar->insertWidget(0, m_text, 1);
        m_text->show();
    }
    m_text->setText(text);
}

void CPageProcessProgress::RemoveText()
{
    // removeWidget just takes the label out of the bar and hides it; the delete frees it and
    // clears the guarded pointer, so SetText makes a new one next time.
    if (m_text && m_statusBar)
        m_statusBar->removeWidget(m_text);
    delete m_text;
}

void CPageProcessProgress::RemoveBar()
{
    if (m_bar && m_statusBar)
        m_statusBar->removeWidget(m_bar);
    delete m_bar;
}

void CPageProcessProgress::Redraw()
{
    // repaint draws at once, whereas update would wait for the event loop, which the running work
    // may be holding up.
    m_statusBar->repaint();
}
