// Another instance of the workstation as far as server sessions go: joins the session of the server given
// on the command line, prints its identifier, waits for a line on its input and leaves.
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/SharedDefs.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    try {
        CServerSession session(QString::fromLocal8Bit(argv[1]), QString(), QString());
        std::printf("SESSION %d\n", int(session.GetSessionId()));
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    } catch (const CException& e) {
        std::printf("ERROR %s\n", e.GetMessage().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
