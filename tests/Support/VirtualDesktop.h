#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>

#include <sys/types.h>

// A display of the test program's own with a window manager on it, as the operator's desktop is: an X server
// in memory (Xvfb) and openbox, which gives the focus to the window clicked and to new windows as a desktop
// does. Start sets DISPLAY for the program and returns once the window manager manages windows; both
// processes end with the object, or with the program. One desktop at a time.
class CVirtualDesktop
{
public:
    CVirtualDesktop() = default;
    CVirtualDesktop(const CVirtualDesktop&) = delete;
    CVirtualDesktop& operator=(const CVirtualDesktop&) = delete;
    ~CVirtualDesktop();

    // False, with the reason in error, when the display or its window manager did not come up.
    bool Start(QString& error);

    // Of the desktop started: how long a step of the operator may take before it counts as failed. Ten times
    // what the desktop took to come up, so that it grows with the load of the machine, and at least ten
    // seconds.
    static std::chrono::milliseconds StepBound();
    // Whether the window manager of the desktop started still runs (true without one).
    static bool IsWindowManagerRunning();

    // Whether the window manager took the window (an X window's id) under its care.
    static bool IsManaged(unsigned long window);
    // Where the display shows the window, on the screen; empty while it does not show it.
    static QRect Shown(unsigned long window);
    // Has the window manager move the window by the offset, as it moves windows of its own accord, and returns
    // once the display shows it there (false when it does not within the step bound); the program learns of it
    // from the window manager's notice only when it next reads its events.
    static bool MoveOnTheDisplay(unsigned long window, QPoint by);

    // The desktop started; null before.
    static CVirtualDesktop* Started();
    // Holds the window manager still, as a window manager busy elsewhere, until GoOnWindowManager or at most for
    // the time given: a program that waits on the display meanwhile (a window manager held while it grabs the
    // display holds every program) does not hang the test.
    void HoldWindowManager(std::chrono::milliseconds atMost);
    void GoOnWindowManager();
    // Ends the window manager, as when it fails under the program; RestartWindowManager brings it back.
    void EndWindowManager();
    bool RestartWindowManager(QString& error);

private:
    // Whether a window manager has announced itself on the display.
    static bool HasWindowManager(const QByteArray& display);
    // Whether the window manager took a window of ours under its care (put it into a frame of its own): then
    // it has ended its start and handles windows as they come.
    static bool ManagesWindows(const QByteArray& display, std::chrono::steady_clock::time_point bound);
    bool StartWindowManager(std::chrono::steady_clock::time_point bound, QString& error);

    QByteArray m_display;
    pid_t m_server = -1;
    pid_t m_manager = -1;
    // Lets a held window manager go on once its time is up.
    pid_t m_release = -1;
    std::chrono::milliseconds m_startTime{0};
};
