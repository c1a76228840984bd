#pragma once

#include <functional>
#include <optional>
#include <string>

namespace VexaBarcodes
{
// Runs `work` in a child process (a copy of this one) and returns the bytes it gave back. The decoding
// libraries keep their assertions: whatever a page makes them do, an abort or a crash ends the child
// only. Then the call writes a log line naming `what` and returns nothing. The child touches nothing
// but memory it was given and the pipe back, and ends without running exit handlers.
std::optional<std::string> RunIsolated(const char* what, const std::function<std::string()>& work);
} // namespace VexaBarcodes
