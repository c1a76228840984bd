#include "Helper/HelperProgram.h"

#include "BackgroundClient/PellaryBR.h"
#include "Export/PageImageFile.h"
#include "Helper/PellaryBRService.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/PropertySet.h"
#include "Services/Process/ProgramEntry.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/SharedDefs.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace
{
// How long a helper that nobody connects to waits before it ends.
constexpr std::chrono::seconds UnusedHelperLifetime(60);

// The classes the exports make by name: the image library's, the property classes of the custom
// properties that the batches of the tasks carry, and the script host that exports by script; and the
// data-capture server client, which the log uses.
class CHelperClasses
{
public:
    CHelperClasses()
    {
        Image::RegisterImageClasses();
        RegisterPropertyClasses();
        RegisterScriptingSupportClasses();
        InstallCaptureServerClient();
        RegisterPageImageFileSaver();
    }
    CHelperClasses(const CHelperClasses&) = delete;
    CHelperClasses& operator=(const CHelperClasses&) = delete;
    ~CHelperClasses()
    {
        UnregisterPageImageFileSaver();
        UninstallCaptureServerClient();
        UnregisterAllCreateObjectFunctions();
    }
};
} // namespace

int CHelperProgram::Run(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 || qstrcmp(argv[1], PY_EDITION_CODE) != 0)
        return 64;
    return RunProgramEntry([this] {
        const CHelperClasses classes;
        CPellaryBRService service(m_stepDelayMs);
        service.SetIdleHandler([] { QCoreApplication::quit(); });
        if (!service.Listen(PellaryBR::GetHelperEndpointName(PellaryBR::GetCurrentUserName())))
            return 2;
        QTimer::singleShot(UnusedHelperLifetime, [&service] { service.CheckIdle(); });
        return QCoreApplication::exec();
    });
}
