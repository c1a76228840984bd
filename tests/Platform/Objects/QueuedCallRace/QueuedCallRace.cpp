// A thread queues a call to the main thread, handed over as the program's own queued calls are, that reads
// a plain value the thread writes: "before" the queuing, which is no race, or "after" it, which is one that a
// ThreadSanitizer build must report with the suppressions of the threaded tests, though the read runs inside
// Qt's delivery of the call.
#include "Platform/Objects/ThreadHandover.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
int g_raced = 0;
} // namespace

int main(int argc, char** argv)
{
    const bool after = argc == 2 && std::strcmp(argv[1], "after") == 0;
    if (argc != 2 || (!after && std::strcmp(argv[1], "before") != 0)) {
        std::fprintf(stderr, "usage: %s before|after\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    QObject receiver;
    const auto read = [] {
        std::printf("read %d\n", g_raced);
        QCoreApplication::quit();
    };
    std::thread poster([&receiver, &read, after] {
        if (!after)
            g_raced = 1;
        QMetaObject::invokeMethod(&receiver, HandedOver(read), Qt::QueuedConnection);
        if (after)
            g_raced = 1;
    });
    const int code = application.exec();
    poster.join();
    return code;
}
