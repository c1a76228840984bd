#include "App/ApplicationServices.h"
#include "Platform/Window/WarningBox.h"
#include "Shared/ProgramEntry.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellary"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pellary"));

    // The warning box and the services outlive the application's main routine, so that an error escaping
    // it is shown.
    CWarningBox warningBox;
    CApplicationServices services(warningBox);

    return RunProgramEntry([&warningBox, &services] {
        services.Start(nullptr);
        QMainWindow window;
        window.setWindowTitle(QApplication::applicationDisplayName());
        window.resize(1024, 720);
        warningBox.SetParent(&window);
        struct CDetach
        {
            CWarningBox& box;
            ~CDetach() { box.SetParent(nullptr); }
        } detach{warningBox};
        window.show();
        return QApplication::exec();
    });
}
