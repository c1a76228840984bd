/*
 * Keeps the one pointer to the shell. It is borrowed, never deleted here, and setting null
 * withdraws the shell again.
 */
#include "Workspace/ApplicationShell.h"

#include "Platform/Objects/Exceptions.h"

namespace
{
IApplicationShell* applicationShell = nullptr;
}

void SetApplicationShell(IApplicationShell* shell)
{
    applicationShell = shell;
}

IApplicationShell& GetApplicationShell()
{
    PY_ASSERT(applicationShell);
    return *applicationShell;
}

bool HasApplicationShell()
{
    return applicationShell != nullptr;
}
