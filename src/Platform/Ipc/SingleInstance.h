#pragma once

#include "Platform/Ipc/Server.h"

#include <QStringList>

#include <cstdint>
#include <functional>

// One running program per user: the first start serves an endpoint in the user's own folder (nobody else
// can reach or block it); a later start finds it served, hands its arguments to the running program, which
// comes to the front, and ends. The program's data folder is held as well, and notes where the program serves:
// a start whose runtime folder is another (the session bus may start the program with an environment other than
// the session's) would otherwise run a second program over the same workspace. The folder itself is locked, so
// that nothing lying at the note's name lets a second program in; the note is written whole under a name of its
// own and renamed into place, and stays locked while its program lives, so that a later start never takes a
// note half written or left by a program that is gone for the running one's.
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
    // one is given; GetRunningInstancePath then tells where it serves. The holder of the folder may be just
    // starting: its note is waited for up to the time given, and the path is empty when none came (the holder is
    // stopped, or cannot note in the folder: GetNotePath's name is a folder, or the folder cannot be written).
    // A folder that cannot be opened or locked is not held (the start says so when it needs it).
    bool Acquire(TActivate onActivate);
    bool Acquire(TActivate onActivate, const CUnicodeString& folder, int32_t noteTimeoutMs);
    const CUnicodeString& GetRunningInstancePath() const { return m_runningAt; }

    // Where the holder of the folder notes where it serves.
    static CUnicodeString GetNotePath(const CUnicodeString& folder);

    // A later start: hands the arguments to the running instance at the endpoint, or at the path where it serves.
    // False when it did not take them within the time given (it may be busy or just starting).
    static bool HandOver(const CUnicodeString& endpoint, const QStringList& arguments, int32_t timeoutMs);
    static bool HandOverAt(const CUnicodeString& path, const QStringList& arguments, int32_t timeoutMs);

    // The program's endpoint for this user and edition.
    static CUnicodeString GetEndpointName();

private:
    // Holds the folder and notes this instance's path there; false when another holds it.
    bool HoldFolder(const CUnicodeString& folder, int32_t noteTimeoutMs);

    CUnicodeString m_endpoint;
    CUnicodeString m_runningAt;
    TarnNet::CServer m_server;
    // The held folder, and the published note, each locked while this instance lives.
    int m_folder = -1;
    int m_note = -1;
};
