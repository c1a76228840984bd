/*
 * Works from one table of names and event types: lookups in both directions scan it, the
 * reservation claims its types from Qt, and posting asserts that the type is in it. A new message
 * therefore needs a row here besides its constant.
 */
#include "Services/Process/RegisteredMessages.h"

#include "Platform/Objects/Exceptions.h"

#include <QCoreApplication>

namespace
{
struct CRegisteredMessage
{
    const char* name;
    QEvent::Type type;
};

constexpr CRegisteredMessage RegisteredMessages[] = {
    {"WM_QUORV_PELLARY_STARTUP", WM_QUORV_PELLARY_STARTUP},
    {"WM_QUORV_PELLARY_SOURCE_CHANGED", WM_QUORV_PELLARY_SOURCE_CHANGED},
    {"WM_QUORV_PELLARY_WINDOW_SEARCH", WM_QUORV_PELLARY_WINDOW_SEARCH},
    {"WM_QUORV_PELLARY_IMPORT_PAGE_PROCESSED", WM_QUORV_PELLARY_IMPORT_PAGE_PROCESSED},
    {"WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED", WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED},
    {"WM_QUORV_PELLARY_EXPORT_BATCH_RESUME", WM_QUORV_PELLARY_EXPORT_BATCH_RESUME},
    {"WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED", WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED},
};
} // namespace

QEvent::Type RegisterWindowMessage(const CUnicodeString& name)
{
    for (const CRegisteredMessage& message : RegisteredMessages) {
        if (name == QLatin1String(message.name))
            return message.type;
    }
    return QEvent::None;
}

CUnicodeString GetRegisteredMessageName(QEvent::Type type)
{
    for (const CRegisteredMessage& message : RegisteredMessages) {
        if (type == message.type)
            return QLatin1String(message.name);
    }
    return {};
}

bool ReserveRegisteredMessages()
{
    // Kept from the first call, because registering again would find the types already taken and
    // report failure.
    static const bool reserved = [] {
        bool all = true;
        // registerEventType returns the requested number only if it was free. It stands left of &&
        // so that the remaining types are still reserved after one has failed.
        for (const CRegisteredMessage& message : RegisteredMessages)
            all = QEvent::registerEventType(message.type) == message.type && all;
        return all;
    }();
    return reserved;
}

void PostRegisteredMessage(QObject* receiver, QEvent::Type message, quintptr wParam, qintptr lParam)
{
    PY_ASSERT(receiver && !GetRegisteredMessageName(message).isEmpty());
    // Qt takes ownership of a posted event and deletes it, so it must come from the heap.
    QCoreApplication::postEvent(receiver, new CRegisteredMessageEvent(message, wParam, lParam));
}
