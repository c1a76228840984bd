#include "Workspace/ApplicationShell.h"

namespace
{
IApplicationShell* applicationShell = nullptr;
}

void SetApplicationShell(IApplicationShell* shell)
{
    applicationShell = shell;
}

IApplicationShell* GetApplicationShell()
{
    return applicationShell;
}
