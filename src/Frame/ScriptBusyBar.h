#pragma once

#include "Platform/Scripting/ScriptWatchdog.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The small window over the main window while a script has run for a while on the window's thread: it
// tells that a script is running and stops it on the operator's word, as the script's time-out would.
// While it shows, the scripts' polls keep the windows painted; it is modal, so the rest of the program
// takes no input until the script has ended. It keeps its place on the window when the window moves or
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

protected:
    void reject() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    QWidget* m_window;
    QLabel* m_text;
    QPushButton* m_stop;
};
