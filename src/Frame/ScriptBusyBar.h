#pragma once

#include "Platform/Scripting/ScriptWatchdog.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;

// The small window over the main window while a script has run for a while on the window's thread: it
// tells that a script is running and stops it on the operator's word, as the script's time-out would.
// While it shows, the scripts' polls serve the window's events, and the program's other windows take no input,
// as under a modal window, until the script has ended or a box opens over it: a click or a key meant for them
// brings the bar to the front and makes it flash, each time, and the keyboard stays where it was. Input the
// operator gave before the bar appeared (typed while the script kept the window busy) still reaches where it was
// given. The bar's Stop is pressed only by a click or its access key, which works from the main window too (the
// bar says so): it is no text a field could take. A close request still reaches the main window, which says
// why it stays open. It keeps its place on the window when the window moves or
// changes its size, and like any tool window of the main window it goes behind other programs' windows with it.
class CScriptBusyBar : public QDialog, public IScriptBusyHandler
{
    Q_OBJECT

public:
    explicit CScriptBusyBar(QWidget* window);
    ~CScriptBusyBar() override;

    QPushButton* GetStopButton() const { return m_stop; }

    void WhileBusy() override;
    void BusyEnded() override;

signals:
    // The window appeared for a running script.
    void Shown();
    // A poll has served the window's events (what it held can be posted again).
    void PollEnded();
    // The operator's click or key for another window was kept from it: this one came to the front and flashed.
    void Alerted();

protected:
    void reject() override {}
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    // Whether the event is input the operator gave before the bar was shown, which is no attempt on a blocked
    // window.
    bool IsGivenBeforeTheBar(const QEvent* event);
    // Whether the event is the Stop button's access key, in whichever window the keyboard is.
    bool IsStopKey(const QEvent* event) const;
    // Whether the event is the operator's input for another window than this one, which it keeps from them.
    bool IsInputElsewhere(const QObject* receiver, const QEvent* event) const;
    // Whether the event is a key that reached this window other than as its button's access key: the operator
    // went to the bar, but only a click or the access key stops the script.
    bool IsKeyForTheBar(const QObject* receiver, const QEvent* event) const;
    // Whether the input is the start of one attempt (a press, not its release or a move).
    static bool IsAttempt(const QEvent* event);
    // Comes to the front and flashes, as a desktop does for a window that keeps the input of the others.
    void Alert();
    void ShowFlash(bool on);

    QWidget* m_window;
    QLabel* m_text;
    QPushButton* m_stop;
    // The display's time when the bar was shown, where the platform tells it.
    std::optional<uint32_t> m_shownAt;
    // Whether the key being handled was given before the bar was shown (a shortcut event does not carry its time).
    bool m_keyGivenBefore = false;
    // The steps of the flash still to show, one a poll, from the bar's coming forward on.
    int m_flashSteps = 0;
};
