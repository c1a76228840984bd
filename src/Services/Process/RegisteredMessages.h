#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QEvent>

class QObject;

// The registered messages by which the main window, the background helper and a second copy of the
// program talk to each other. In the process they are posted Qt events carrying wParam and lParam. Every
// name has a fixed event type, so the same name gives the same type in every process.
inline constexpr int RegisteredMessageBase = QEvent::User + 0x100;

inline constexpr QEvent::Type WM_QUORV_PELLARY_STARTUP = QEvent::Type(RegisteredMessageBase + 0);
inline constexpr QEvent::Type WM_QUORV_PELLARY_SOURCE_CHANGED = QEvent::Type(RegisteredMessageBase + 1);
inline constexpr QEvent::Type WM_QUORV_PELLARY_WINDOW_SEARCH = QEvent::Type(RegisteredMessageBase + 2);
inline constexpr QEvent::Type WM_QUORV_PELLARY_IMPORT_PAGE_PROCESSED = QEvent::Type(RegisteredMessageBase + 3);
inline constexpr QEvent::Type WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED = QEvent::Type(RegisteredMessageBase + 4);
inline constexpr QEvent::Type WM_QUORV_PELLARY_EXPORT_BATCH_RESUME = QEvent::Type(RegisteredMessageBase + 5);
inline constexpr QEvent::Type WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED = QEvent::Type(RegisteredMessageBase + 6);

// The event type of a message name ("WM_QUORV_PELLARY_STARTUP" …); an unknown name gives QEvent::None.
QEvent::Type RegisterWindowMessage(const CUnicodeString& name);
// The name of a registered message type; empty for any other type.
CUnicodeString GetRegisteredMessageName(QEvent::Type type);
// Reserves the event types of all registered messages with Qt, so that no other part of the process is
// given one of them; false when one was taken already. Called once at start-up.
bool ReserveRegisteredMessages();

// A registered message on its way to a receiver.
class CRegisteredMessageEvent : public QEvent
{
public:
    CRegisteredMessageEvent(QEvent::Type message, quintptr wParam, qintptr lParam)
        : QEvent(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    quintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }

private:
    quintptr m_wParam;
    qintptr m_lParam;
};

// Posts the message to the receiver's event queue; the receiver handles it in event().
void PostRegisteredMessage(QObject* receiver, QEvent::Type message, quintptr wParam = 0, qintptr lParam = 0);
