#pragma once

#include "Platform/Objects/Array.h"

#include <cstdint>

// The main toolbar's five places: scan (cancel scan while scanning), a separator, export, a separator and
// the rescan tasks; the scan and export buttons open drop-down menus of related commands.
namespace MainToolBarPlace
{
enum : int32_t
{
    Scan = 0,
    FirstSeparator = 1,
    Export = 2,
    SecondSeparator = 3,
    RescanTasks = 4,
    Count = 5
};
}

// The export command of the active batch: the data-capture server for a batch bound to a rescan task,
// else by the destination of the batch type whose export options apply (1 FTP, 2 capture server,
// 4 script, any other a folder).
int32_t ActiveBatchExportCommand(bool activeIsRescanTask, int32_t destination);

// The command of a place; 0 for the separators.
int32_t GetMainToolBarCommand(int32_t place, bool scanning, int32_t exportCommand);

// The place of the first drop-down row that holds the command, or -1.
int32_t GetMainToolBarCommandGroup(int32_t command);

// The drop-down menu of a place in table order, 0 standing for a separator.
CArray<int32_t> GetMainToolBarDropDown(int32_t place);
