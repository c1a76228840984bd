#pragma once

#include <QPoint>
#include <QString>

#include <initializer_list>

// The X library's connection, whose header defines names that clash with Qt's.
struct _XDisplay;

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
    // A left click at the point of the screen.
    void Click(QPoint global);
    // The characters, each pressed and let go, with Shift where the keyboard needs it.
    void Type(const QString& text);
    // A key by its X name ("Return", "Tab", "space", "Left"), with the keys named in held held down
    // ("Shift_L", "Alt_L").
    void Press(const char* keyName, std::initializer_list<const char*> held = {});

private:
    void PressKeySym(unsigned long keySym, std::initializer_list<unsigned long> held);

    _XDisplay* m_display = nullptr;
};
