/*
 * Runs the application's main routine behind two guards: preparation of the process that has to
 * succeed first, and a catch layer that turns two kinds of escaping exception into an exit code.
 * The path functions stand apart and share one cached value.
 */
#include "Services/Process/ProgramEntry.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Warning.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/Settings/SharedDefs.h"

#include <new>

int RunProgramEntry(const std::function<int()>& runApplication)
{
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    if (!ReserveRegisteredMessages())
        return -1;
    return RunApplicationGuarded(runApplication);
}

int RunApplicationGuarded(const std::function<int()>& runApplication)
{
    try {
        return runApplication();
    } catch (const CException& exception) {
        Warning(exception);
    } catch (const std::bad_alloc&) {
        // Showing this warning may need memory too, so a second std::bad_alloc is caught here
        // instead of escaping the handler.
        try {
            Warning(CMemoryException());
        } catch (const std::bad_alloc&) {
            // Not even the warning could be shown; the exit code still tells.
        }
    }
    return -1;
}

CUnicodeString GetModuleFilePath()
{
    static const CUnicodeString path = FileSystem::GetModuleFileName();
    return path;
}

CUnicodeString GetModuleDrivePath()
{
    return FileSystem::GetDrivePath(GetModuleFilePath());
}
