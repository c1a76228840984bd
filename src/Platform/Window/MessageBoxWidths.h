#pragma once

#include <QObject>

// While it lives, every message box of the program is wide enough for its title bar to show the title whole
// (TitleBarWidth), however short its text: a warning, an information, a question, a script's box. A message
// box fixes its size to its contents as it shows and each time it lays itself out again.
class CMessageBoxWidths : public QObject
{
public:
    CMessageBoxWidths();
    ~CMessageBoxWidths() override;
    CMessageBoxWidths(const CMessageBoxWidths&) = delete;
    CMessageBoxWidths& operator=(const CMessageBoxWidths&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
