#pragma once

#include <cstdint>
#include <optional>

class QInputEvent;
class QWindow;

// The display server's clock, the one that stamps the operator's input (QInputEvent::timestamp()): on X11 the
// server's milliseconds, which wrap around after 49 days and are unrelated to the program's own clocks.

// The display's time now, once the server has carried out what the program asked of it before (a window shown),
// or nothing where the platform does not tell it.
std::optional<uint32_t> DisplayTimeNow(const QWindow& window);
// Whether the input was given before the display's time; false for input that carries no time of the display.
bool GivenBefore(const QInputEvent& event, uint32_t displayTime);
