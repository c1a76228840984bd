#pragma once

#include "Shell/CommandTable.h"

class CWorkspace;

// Fills the facts of the command state that the workspace holds (batch types, active batch, selection,
// undo, clipboard marks); the window's own facts stay as they are.
void ReadWorkspaceCommandState(const CWorkspace& workspace, bool batchTypesLocked, CCommandState& state);
