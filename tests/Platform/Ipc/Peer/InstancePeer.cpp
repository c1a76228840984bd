// A later start of a program that keeps one instance per user. Arguments: the endpoint, the time in
// milliseconds to wait for the running instance, then the arguments to hand over. Exit codes: 0 handed
// over, 1 the running instance did not take them, 10 no instance was running (this one became it).

#include "Platform/Ipc/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2)
        return 64;
    const QString endpoint = arguments.takeFirst();
    const int timeoutMs = arguments.takeFirst().toInt();
    CSingleInstance instance(endpoint);
    if (instance.Acquire({}))
        return 10;
    return CSingleInstance::HandOver(endpoint, arguments, timeoutMs) ? 0 : 1;
}
