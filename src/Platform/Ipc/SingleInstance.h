#pragma once

#include "Platform/Ipc/Server.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// One running program per user: the first start serves an endpoint in the user's own folder (nobody else
// can reach or block it); a later start finds it served, hands its arguments to the running program, which
// comes to the front, and ends. The program's data folder is held as well, and notes where the program serves:
// a start whose runtime folder is another (the session bus may start the program with an environment other than
// the session's) would otherwise run a second program over the same workspace. The folder is held by a lock on a
// regular file of its own in it (opened for writing, as a lock over NFS needs), so that nothing lying at the
// note's name lets a second program in; the note is written whole under a name of its own and renamed into place,
// and stays locked while its program lives, so that a later start never takes a note half written or left by a
// program that is gone for the running one's.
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
    // stopped, or cannot note in the folder: a folder lies in the way, which GetNoteInTheWay names, or the folder
    // cannot be written). False too when the folder could not be locked though nobody holds it: GetLockFailure
    // tells why.
    bool Acquire(TActivate onActivate);
    bool Acquire(TActivate onActivate, const CUnicodeString& folder, int32_t noteTimeoutMs);
    const CUnicodeString& GetRunningInstancePath() const { return m_runningAt; }
    // The folder that keeps the holder from noting where it serves; empty when none does.
    const CUnicodeString& GetNoteInTheWay() const { return m_noteInTheWay; }

    // Why a folder nobody holds could not be locked: the path that failed (the lock file, or the folder when it
    // cannot be opened), whether something other than a regular file lies at the lock file's name, else the
    // system's error.
    struct CLockFailure
    {
        CUnicodeString path;
        bool notAFile = false;
        int error = 0;
    };
    const std::optional<CLockFailure>& GetLockFailure() const { return m_lockFailure; }

    // Where the holder of the folder notes where it serves.
    static CUnicodeString GetNotePath(const CUnicodeString& folder);
    // The file whose lock holds the folder.
    static CUnicodeString GetLockPath(const CUnicodeString& folder);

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
    CUnicodeString m_noteInTheWay;
    std::optional<CLockFailure> m_lockFailure;
    TarnNet::CServer m_server;
    // The folder's lock file and the published note, each locked while this instance lives.
    int m_lock = -1;
    int m_note = -1;
};
