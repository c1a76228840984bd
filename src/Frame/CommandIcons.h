#pragma once

#include <QIcon>

#include <cstdint>

// The pictures of the commands on the toolbars and in the menus, drawn here at the sizes the bars use,
// each with its greyed form for a disabled command; a null icon for a command without one (its button
// shows its text).
QIcon GetCommandIcon(int32_t command);
