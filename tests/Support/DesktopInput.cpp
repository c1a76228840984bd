/*
 * Feeds mouse and key events to the X server through the XTest extension. PointOf reduces a widget
 * to its top-level window and an offset in it, on the Qt side; Click has the server turn that pair
 * into screen coordinates. Type and Press send their main keys through PressKeySym, which ends
 * with XSync so that the server has processed the events before it returns.
 */
#include "Support/DesktopInput.h"

#include <QApplication>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

CWindowPoint PointOf(const QWidget& widget)
{
    return PointOf(widget, widget.rect().center());
}

CWindowPoint PointOf(const QWidget& widget, QPoint point)
{
    const QWidget* window = widget.window();
    return {window->winId(), widget.mapTo(window, point)};
}

bool HasTheKeyboard(const QWidget& window)
{
    if (QApplication::activeWindow() != &window)
        return false;
    // The check opens a connection of its own, so it needs no CDesktopInput and shares none with
    // another thread.
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return false;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(connection, &focus, &revertTo);
    XCloseDisplay(connection);
    return focus == window.winId();
}

// XOpenDisplay gives null when no display can be reached. Click, Type and Press use the connection
// unchecked, so IsConnected() has to be true before they are called.
CDesktopInput::CDesktopInput() : m_display(XOpenDisplay(nullptr))
{
}

CDesktopInput::~CDesktopInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void CDesktopInput::Click(const CWindowPoint& point)
{
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, point.window, DefaultRootWindow(m_display), point.inWindow.x(), point.inWindow.y(),
                          &x, &y, &child);
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(m_display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, Button1, False, CurrentTime);
    XSync(m_display, False);
}

void CDesktopInput::Type(const QString& text)
{
    for (const QChar c : text) {
        const unsigned long keySym = c == u' ' ? XK_space : c.unicode();
        // Both characters of a key share its code: for "a" the first level matches and no Shift is
        // held, for "A" the first level still gives "a", so Shift is added.
        const KeyCode code = XKeysymToKeycode(m_display, keySym);
        // Upper-case letters and the like are the key's second level.
        if (XkbKeycodeToKeysym(m_display, code, 0, 0) == keySym)
            PressKeySym(keySym, {});
        else
            PressKeySym(keySym, {XK_Shift_L});
    }
}

void CDesktopInput::Press(const char* keyName, std::initializer_list<const char*> held)
{
    std::vector<unsigned long> heldKeys;
    for (const char* name : held)
        heldKeys.push_back(XStringToKeysym(name));
    for (const unsigned long key : heldKeys)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, CurrentTime);
    PressKeySym(XStringToKeysym(keyName), {});
    // Held keys go up in reverse order, the last one pressed first, after the main key is
    // released.
    for (auto key = heldKeys.rbegin(); key != heldKeys.rend(); ++key)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *key), False, CurrentTime);
    XSync(m_display, False);
}

void CDesktopInput::PressKeySym(unsigned long keySym, std::initializer_list<unsigned long> held)
{
    for (const unsigned long key : held)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(m_display, keySym);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    for (const unsigned long key : held)
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), False, CurrentTime);
    XSync(m_display, False);
}
