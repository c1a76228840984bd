#include "Platform/Window/WarningBox.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellary"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pellary"));

    CWarningBox warningBox;
    SetWarningSink(&warningBox);

    QMainWindow window;
    window.setWindowTitle(QApplication::applicationDisplayName());
    window.resize(1024, 720);
    warningBox.SetParent(&window);
    window.show();
    const int result = QApplication::exec();
    SetWarningSink(nullptr);
    return result;
}
