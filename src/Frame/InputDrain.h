#pragma once

#include <QObject>

// Lets the events that are waiting run while a long operation of the window goes on (notifications,
// repaints, timers), and throws the operator's input away instead of delivering it, so that no command
// starts in the middle of the operation. Run tells whether Esc was among the keys thrown away.
class CInputDrain : public QObject
{
public:
    // Processes the waiting events once; true when Esc was pressed meanwhile.
    static bool Run();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_escape = false;
};
