#include "App/ApplicationServices.h"
#include "App/TarnApp.h"
#include "Platform/Window/MessageBoxWidths.h"
#include "Platform/Window/WarningBox.h"
#include "Services/Process/HeapReserve.h"
#include "Services/Process/ProgramEntry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    ReserveHugePageHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellary"));

    CMessageBoxWidths boxWidths;
    // The warning box and the services outlive the application's main routine, so that an error escaping
    // it is shown.
    CWarningBox warningBox;
    CApplicationServices services(warningBox);

    return RunProgramEntry([&warningBox, &services] {
        CStartupEnvironment environment = CStartupEnvironment::OfProcess();
        environment.mainWindowChanged = [&warningBox](QWidget* mainWindow) { warningBox.SetParent(mainWindow); };
        return RunApplication(services, std::move(environment));
    });
}
