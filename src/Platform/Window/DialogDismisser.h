#pragma once

#include <QObject>

// While it lives, every modal dialog or message box that opens is closed at once unanswered, as Escape
// closes it: an end that nobody watches never waits for an answer.
class CDialogDismisser : public QObject
{
public:
    CDialogDismisser();
    ~CDialogDismisser() override;
    CDialogDismisser(const CDialogDismisser&) = delete;
    CDialogDismisser& operator=(const CDialogDismisser&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
