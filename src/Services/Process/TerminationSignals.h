#pragma once

#include <QObject>

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// The signals by which a session, a terminal or a service manager asks a program to end.
inline constexpr std::array<int, 3> TerminationSignals{SIGTERM, SIGINT, SIGHUP};

// While it lives, the termination signals sent to this process do not end it: each becomes a call of the
// handler on the thread that made the object, from its event loop, with the signal's number; the signals of one
// kind that come before the loop took the first become one call, as the system merges a signal already pending.
// The signal handler itself only marks the signal pending and, for the first of those pending, writes a byte to
// a socket that a notifier of that thread watches, on whichever thread takes the signal, so that no burst of
// signals fills the socket and loses one. Meanwhile the three dispositions stay the object's, whatever a library
// does in any thread of the process: the process's sigaction and signal (defined here, in front of the C
// library's) tell a caller that changes one of them that it succeeded and change nothing. A copy of the process
// made by fork meanwhile is ended by these signals as before, and sets them as it likes. The handlers in place
// before come back when it goes; one object at a time.
class CTerminationSignals : public QObject
{
public:
    explicit CTerminationSignals(std::function<void(int signal)> handler);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // Calls the handler now for the signals that came and that the event loop has not yet taken.
    void DeliverPending();
    // A test's way back to the process's start before the load-time look-up: the process's sigaction and signal
    // forget the C library's definitions, and the next call of either looks them up again. LookUpNextDefinitions
    // finds them as the program's load does.
    static void ForgetNextDefinitions();
    static void LookUpNextDefinitions();

    std::function<void(int)> m_handler;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::array<struct sigaction, TerminationSignals.size()> m_previous{};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
