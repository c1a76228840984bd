#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QPointer>

#include <cstdint>

class QLabel;
class QProgressBar;
class QStatusBar;

// The progress of page processing in the main window's status bar: a text pane and, while pages are
// counted, a progress bar beside it. The main window forwards the page-process and workspace progress
// operations to it.
class CPageProcessProgress
{
public:
    explicit CPageProcessProgress(QStatusBar* statusBar);
    ~CPageProcessProgress();

    // Pages done and still to come; their sum is at least 1.
    void ShowProgress(int32_t done, int32_t remaining);
    // The text alone, without a bar.
    void ShowText(const CUnicodeString& text);
    void Hide();

    QLabel* TextPane() const { return m_text; }
    QProgressBar* ProgressBar() const { return m_bar; }

private:
    void SetText(const CUnicodeString& text);
    void RemoveText();
    void RemoveBar();
    void Redraw();

    QPointer<QStatusBar> m_statusBar;
    QPointer<QLabel> m_text;
    QPointer<QProgressBar> m_bar;
};
