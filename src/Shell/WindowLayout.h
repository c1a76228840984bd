#pragma once

#include "Platform/Objects/Array.h"
#include "Services/Settings/ReBarBandPosition.h"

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

// The toolbar bands after the stored positions were applied to them (in creation order): for each stored
// position i in turn, the band it names moves to index i when it stands later, and the band at index i
// takes the stored width, visibility and row break. A position naming no band is skipped, though it
// still counts.
CArray<CReBarBandPosition> ApplyBandPositions(CArray<CReBarBandPosition> bands,
                                              const CArray<CReBarBandPosition>& stored);
