#pragma once

#include "Platform/Ipc/Server.h"

#include <QStringList>

#include <cstdint>
#include <functional>

// One running program per user: the first start serves an endpoint in the user's own folder (nobody else
// can reach or block it); a later start finds it served, hands its arguments to the running program, which
// comes to the front, and ends. The program's data folder is held as well, and notes where the program serves:
// a start whose runtime folder is another (the session bus may start the program with an environment other than
// the session's) would otherwise run a second program over the same workspace.
class CSingleInstance
{
public:
    using TActivate = std::function<void(const QStringList& arguments)>;

    explicit CSingleInstance(const CUnicodeString& endpoint);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this process is now the one instance; from then on each later start's arguments reach the
    // handler, from the event loop. False when another instance serves the endpoint, or holds the folder when
    // one is given; GetRunningInstancePath then tells where it serves. A folder that cannot be written is not
    // held (the start says so when it needs it).
    bool Acquire(TActivate onActivate, const CUnicodeString& folder = {});
    const CUnicodeString& GetRunningInstancePath() const { return m_runningAt; }

    // A later start: hands the arguments to the running instance at the endpoint, or at the path where it serves.
    // False when it did not take them within the time given (it may be busy or just starting).
    static bool HandOver(const CUnicodeString& endpoint, const QStringList& arguments, int32_t timeoutMs);
    static bool HandOverAt(const CUnicodeString& path, const QStringList& arguments, int32_t timeoutMs);

    // The program's endpoint for this user and edition.
    static CUnicodeString GetEndpointName();

private:
    // Holds the folder's instance file and notes this instance's path in it; false when another holds it.
    bool HoldFolder(const CUnicodeString& folder);

    CUnicodeString m_endpoint;
    CUnicodeString m_runningAt;
    TarnNet::CServer m_server;
    int m_folderFile = -1;
};
