#pragma once

#include <QIcon>

#include <cstdint>

// The pictures of the commands on the toolbars, drawn here at the size asked for; a null icon for a
// command without one (its button shows its text).
QIcon GetCommandIcon(int32_t command, int size);
