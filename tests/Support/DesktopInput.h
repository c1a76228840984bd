#pragma once

#include <QPoint>
#include <QString>

#include <initializer_list>

class QWidget;

// The X library's connection, whose header defines names that clash with Qt's.
struct _XDisplay;

// A point of a widget as the display knows it: the window the widget lies in, and the point in that window. The
// window manager places and moves the windows, and the program learns where a window stands only after the
// display has moved it, so a point of the screen worked out by the program can miss the window; the operator
// clicks on what the display shows.
struct CWindowPoint
{
    unsigned long window = 0;
    QPoint inWindow;
};

// On the window's thread: the point of the widget, its centre without one.
CWindowPoint PointOf(const QWidget& widget);
CWindowPoint PointOf(const QWidget& widget, QPoint point);

// On the window's thread: whether the window is the active one and the display has given it the keyboard. The
// program counts a window active as soon as it asks the window manager to activate it, while the display still
// gives the keys to the window that had them: a person answers a box once it is there, and the window manager
// has long given it the keyboard by then.
bool HasTheKeyboard(const QWidget& window);

// The operator's mouse and keyboard on the test's display: the X server receives them as from real devices and
// delivers them to the window that has the pointer or the keyboard focus, which the window manager decides.
// Each call returns once the server has taken the input. One object belongs to one thread.
class CDesktopInput
{
public:
    CDesktopInput();
    CDesktopInput(const CDesktopInput&) = delete;
    CDesktopInput& operator=(const CDesktopInput&) = delete;
    ~CDesktopInput();

    bool IsConnected() const { return m_display != nullptr; }
    // A left click at the point, where the display shows its window.
    void Click(const CWindowPoint& point);
    // The characters, each pressed and let go, with Shift where the keyboard needs it.
    void Type(const QString& text);
    // A key by its X name ("Return", "Tab", "space", "Left"), with the keys named in held held down
    // ("Shift_L", "Alt_L").
    void Press(const char* keyName, std::initializer_list<const char*> held = {});

private:
    void PressKeySym(unsigned long keySym, std::initializer_list<unsigned long> held);

    _XDisplay* m_display = nullptr;
};
