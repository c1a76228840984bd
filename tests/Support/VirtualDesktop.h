#pragma once

#include <QString>

#include <sys/types.h>

// A display of the test program's own with a window manager on it, as the operator's desktop is: an X server
// in memory (Xvfb) and openbox, which gives the focus to the window clicked and to new windows as a desktop
// does. Start sets DISPLAY for the program; both processes end with the object, or with the program.
class CVirtualDesktop
{
public:
    CVirtualDesktop() = default;
    CVirtualDesktop(const CVirtualDesktop&) = delete;
    CVirtualDesktop& operator=(const CVirtualDesktop&) = delete;
    ~CVirtualDesktop();

    // False, with the reason in error, when the display or its window manager did not come up.
    bool Start(QString& error);

private:
    // Whether a window manager has announced itself on the display.
    static bool HasWindowManager(const QByteArray& display);

    pid_t m_server = -1;
    pid_t m_manager = -1;
};
