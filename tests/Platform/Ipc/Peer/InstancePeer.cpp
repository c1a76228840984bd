// A later start of a program that keeps one instance per user. Arguments: the endpoint, the time in
// milliseconds to wait for the running instance, the folder the instance holds (empty: none), then the
// arguments to hand over. Exit codes: 0 handed over, 1 the running instance did not take them, 10 no instance
// was running (this one became it).

#include "Platform/Ipc/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 3)
        return 64;
    const QString endpoint = arguments.takeFirst();
    const int timeoutMs = arguments.takeFirst().toInt();
    const QString folder = arguments.takeFirst();
    CSingleInstance instance(endpoint);
    if (instance.Acquire({}, folder))
        return 10;
    return CSingleInstance::HandOverAt(instance.GetRunningInstancePath(), arguments, timeoutMs) ? 0 : 1;
}
