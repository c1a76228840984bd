// A start of a program that keeps one instance per user. Arguments: the endpoint, the time in milliseconds to
// wait for the running instance (for its note in the folder, then for its answer), the folder the instance holds
// (empty: none), how many later starts it serves when it became the instance, then the arguments to hand over.
// It starts once its standard input has a line or is closed, so that a test can start several at one moment.
// Exit codes: 0 handed over, 1 the running instance did not take them, 2 the folder's holder did not note where
// it serves, 3 the folder could not be locked though nobody held it, 10 no instance was running (this one became it, and served the starts it was to serve), 11 it
// became the instance but not all the starts it was to serve came within the time.

#include "Platform/Ipc/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 4)
        return 64;
    const QString endpoint = arguments.takeFirst();
    const int timeoutMs = arguments.takeFirst().toInt();
    const QString folder = arguments.takeFirst();
    int toServe = arguments.takeFirst().toInt();
    std::puts("waiting");
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
    CSingleInstance instance(endpoint);
    if (instance.Acquire(
            [&](const QStringList&) {
                if (--toServe == 0)
                    app.exit(10);
            },
            folder, timeoutMs)) {
        if (toServe <= 0)
            return 10;
        QTimer::singleShot(timeoutMs, &app, [&] { app.exit(11); });
        return app.exec();
    }
    if (instance.GetLockFailure())
        return 3;
    if (instance.GetRunningInstancePath().isEmpty())
        return 2;
    return CSingleInstance::HandOverAt(instance.GetRunningInstancePath(), arguments, timeoutMs) ? 0 : 1;
}
