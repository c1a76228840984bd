#include "Support/DesktopInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

CDesktopInput::CDesktopInput() : m_display(XOpenDisplay(nullptr))
{
}

CDesktopInput::~CDesktopInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void CDesktopInput::Click(QPoint global)
{
    XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(m_display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, Button1, False, CurrentTime);
    XSync(m_display, False);
}

void CDesktopInput::Type(const QString& text)
{
    for (const QChar c : text) {
        const unsigned long keySym = c == u' ' ? XK_space : c.unicode();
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
