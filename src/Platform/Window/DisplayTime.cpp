#include "Platform/Window/DisplayTime.h"

#include <QGuiApplication>
#include <QInputEvent>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

using namespace Qt::StringLiterals;

std::optional<uint32_t> DisplayTimeNow(const QWindow& window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || QGuiApplication::platformName() != u"xcb"_s || !window.screen())
        return std::nullopt;
    // A round trip: the server stamps a property change that follows the requests sent so far.
    const auto time = uint32_t(quintptr(native->nativeResourceForScreen("gettimestamp"_ba, window.screen())));
    if (time == 0)
        return std::nullopt;
    return time;
}

bool GivenBefore(const QInputEvent& event, uint32_t displayTime)
{
    const auto given = uint32_t(event.timestamp());
    return given != 0 && int32_t(given - displayTime) < 0;
}
