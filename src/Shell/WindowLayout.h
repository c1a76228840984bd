#pragma once

#include <QRect>

#include <cstdint>

// Where the main window opens: the stored rectangle, which is relative to the work area, moved onto the
// work area on each axis on which it lies wholly outside it. An empty rectangle is handed on unchanged
// (the window system places the window).
QRect PlaceMainWindowRect(const QRect& stored, const QRect& workArea);

// The batch tree pane's width at start: the stored width, or, when none was stored (-1), a fifth of the
// client width rounded half up.
int32_t InitialBatchListWidth(int32_t stored, int32_t clientWidth);

// The show command stored when the window goes: a minimised window keeps the state it restores to
// (3 maximised, 1 normal); otherwise 3 while maximised, else 1.
int32_t StoredShowCommand(bool minimised, bool maximised, bool restoresMaximised);
