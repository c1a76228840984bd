/*
 * Answers what the main toolbar shows and runs from one constant table and a few switches, without
 * keeping any state. The table ties commands to places and is read both ways: from a place to its
 * menu and from a command to its place.
 */
#include "Shell/MainToolBarTable.h"

#include "Services/Options/ExportOptions.h"
#include "Shell/CommandTable.h"

namespace
{
struct CDropDownRow
{
    int32_t place;
    int32_t command;
};

// Row order is menu order, and command 0 marks a separator, within a menu or as a place of its
// own.
constexpr CDropDownRow DropDownRows[] = {
    {0, Command::Scan},
    {0, Command::ScanWithSource},
    {0, 0},
    {0, Command::CancelScan},
    {1, 0},
    {2, Command::ExportToFolder},
    {2, Command::ExportToFtp},
    {2, Command::ExportToServer},
    {2, Command::ExportByScript},
    {2, 0},
    {2, Command::UnsortedExportOptions},
    {3, 0},
    {4, Command::RescanTasks},
};
} // namespace

int32_t ActiveBatchExportCommand(bool activeIsRescanTask, int32_t destination)
{
    // A rescan task outranks the destination, which is then not looked at.
    if (activeIsRescanTask)
        return Command::ExportToServer;
    switch (destination) {
    case ExportDestination::FTP:
        return Command::ExportToFtp;
    case ExportDestination::QV:
        return Command::ExportToServer;
    case ExportDestination::Script:
        return Command::ExportByScript;
    default:
        return Command::ExportToFolder;
    }
}

int32_t GetMainToolBarCommand(int32_t place, bool scanning, int32_t exportCommand)
{
    switch (place) {
    case MainToolBarPlace::Scan:
        return scanning ? Command::CancelScan : Command::Scan;
    case MainToolBarPlace::Export:
        return exportCommand;
    case MainToolBarPlace::RescanTasks:
        return Command::RescanTasks;
    default:
        return 0;
    }
}

int32_t GetMainToolBarCommandGroup(int32_t command)
{
    // Looking up 0 gives place 0, whose menu holds the first separator row.
    for (const CDropDownRow& row : DropDownRows)
        if (row.command == command)
            return row.place;
    return -1;
}

// A place without rows gives an empty array.
CArray<int32_t> GetMainToolBarDropDown(int32_t place)
{
    CArray<int32_t> commands;
    for (const CDropDownRow& row : DropDownRows)
        if (row.place == place)
            commands.Add(row.command);
    return commands;
}
