#pragma once

#include <functional>
#include <memory>

// Gives the free heap back on a thread of its own, so that whoever asks goes on while the heaps are walked.
// One give-back at a time: asked while one runs, it runs once more when that one has ended, however often it
// was asked meanwhile, so that what was freed after the running one began is given back too. Going away, it
// drops a give-back that waits and leaves one that runs to end on its own: the thread holds nothing of its
// owner's, so neither the owner nor the program's end waits for it. Asked from any thread.
class CHeapGiveBackThread
{
public:
    // giveBack: what one give-back does.
    explicit CHeapGiveBackThread(std::function<void()> giveBack);
    CHeapGiveBackThread(const CHeapGiveBackThread&) = delete;
    CHeapGiveBackThread& operator=(const CHeapGiveBackThread&) = delete;
    ~CHeapGiveBackThread();

    // Asks for a give-back and returns at once. Where no thread can be started, the memory stays with the
    // heaps until the next request.
    void Request();
    // Waits until no give-back runs or waits to run.
    void WaitUntilIdle();

private:
    struct CState;
    static void Run(const std::shared_ptr<CState>& state);

    std::shared_ptr<CState> m_state;
};
