#pragma once

#include "Platform/Ipc/Server.h"

#include <QStringList>

#include <cstdint>
#include <functional>

// One running program per user: the first start serves an endpoint in the user's own folder (nobody else
// can reach or block it); a later start finds it served, hands its arguments to the running program, which
// comes to the front, and ends.
class CSingleInstance
{
public:
    using TActivate = std::function<void(const QStringList& arguments)>;

    explicit CSingleInstance(const CUnicodeString& endpoint);
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this process is now the one instance; from then on each later start's arguments reach the
    // handler, from the event loop. False when another instance serves the endpoint.
    bool Acquire(TActivate onActivate);

    // A later start: hands the arguments to the running instance. False when it did not take them within
    // the time given (it may be busy or just starting).
    static bool HandOver(const CUnicodeString& endpoint, const QStringList& arguments, int32_t timeoutMs);

    // The program's endpoint for this user and edition.
    static CUnicodeString GetEndpointName();

private:
    CUnicodeString m_endpoint;
    TarnNet::CServer m_server;
};
