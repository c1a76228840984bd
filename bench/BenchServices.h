#pragma once

#include "Export/ExportTaskFiles.h"
#include "Services/Process/HeapReserve.h"
#include "Workspace/FakeApplicationShell.h"

// What the program sets at start-up and a benchmark's workspace asks for: the heap's reserve, the main
// window's side (of a workstation that runs no export in place) and the export task files.
class CBenchServices
{
public:
    CBenchServices()
    {
        ReserveHugePageHeap();
        SetApplicationShell(&m_shell);
        RegisterExportTaskFiles();
    }
    CBenchServices(const CBenchServices&) = delete;
    CBenchServices& operator=(const CBenchServices&) = delete;
    ~CBenchServices()
    {
        UnregisterExportTaskFiles();
        SetApplicationShell(nullptr);
    }

private:
    CFakeApplicationShell m_shell;
};
