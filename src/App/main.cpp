#include "Frame/TarnApp.h"
#include "Platform/Window/WarningBox.h"
#include "Shared/ProgramEntry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellary"));

    // The warning box outlives the application's main routine, so that an error escaping it is shown.
    CWarningBox warningBox;
    SetWarningSink(&warningBox);
    const int result = RunProgramEntry([] { return RunApplication(CStartupEnvironment::OfProcess()); });
    SetWarningSink(nullptr);
    return result;
}
