// The background helper "pellary-br": the workstation starts it with the edition code as its argument and
// hands it export tasks over the helper's endpoint.

#include "BackgroundClient/PellaryBR.h"
#include "Helper/PellaryBRService.h"
#include "Platform/Image/ImageClasses.h"
#include "Shared/ProgramEntry.h"
#include "Shared/SharedDefs.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace
{
// How long a helper that nobody connects to waits before it ends.
constexpr std::chrono::seconds UnusedHelperLifetime(60);
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 || qstrcmp(argv[1], PY_EDITION_CODE) != 0)
        return 64;
    return RunProgramEntry([] {
        Image::RegisterImageClasses();
        CPellaryBRService service;
        // Tests slow the export down with it, to meet a task in the middle.
        service.SetStepDelay(qEnvironmentVariableIntValue("PELLARY_BR_STEP_DELAY_MS"));
        service.SetIdleHandler([] { QCoreApplication::quit(); });
        if (!service.Listen(PellaryBR::GetHelperEndpointName(PellaryBR::GetCurrentUserName())))
            return 2;
        QTimer::singleShot(UnusedHelperLifetime, [&service] { service.CheckIdle(); });
        return QCoreApplication::exec();
    });
}
