#pragma once

#include "Platform/Scripting/ScriptWatchdog.h"

class QJSEngine;

// Lets the watchdog's polls reach JScript code while it runs on the window's thread. QJSEngine has no hook
// of its own in running code; its engine's debugger interface is one: with a debugger installed before any
// code is compiled, the code stops at the debugger at each line it begins (and a function begins with its
// first line) whenever the debugger asks to pause. This one asks to pause only while a poll is due, so that
// what the code checks at each line stays one flag. The price is the engine's: with a debugger it compiles
// nothing to machine code and gives every block a scope of its own, so that CPU-bound loops run many times
// slower and loops of calls into the host up to about twice as slow; compiling costs the same.
//
// A loop whose whole body lies on its line and calls no script function (`for (;;) {}`) begins no line:
// the polls do not reach it, only the time-out stops it.
//
// Engines are given the hook only where a window can use the polls (a busy handler is installed when the
// engine is made); elsewhere, as in the background helper, they run at full speed.
//
// Installs the hook on the engine, which owns it; call it before the engine compiles any code. Returns the
// poll function of the engine's runs.
CScriptRunFrame::PollFunction InstallScriptPolls(QJSEngine& engine);
