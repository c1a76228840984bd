#include "Services/Process/HeapGiveBackThread.h"
#include "Services/Process/HeapReserve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
// The generous bound of every wait for a give-back; it only keeps a broken test from hanging.
constexpr std::chrono::seconds kBound(60);

// Give-backs that record what they saw and, while the gate is shut, wait until it opens. Shared with the
// thread that runs them, which may outlive the test's objects.
struct CGiveBacks
{
    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = true;
    int started = 0;
    int ended = 0;
    int running = 0;
    int mostAtOnce = 0;
    bool ranOnAsker = false;
    std::thread::id asker = std::this_thread::get_id();
    // The give-back's function is gone: neither the owner nor the thread holds it.
    bool gone = false;
    // With a clock, each give-back takes the next stamp of it when it starts, and runs until a random number of
    // further requests came (none to two) or no asker can make one: its askers ask, and count the requests made,
    // the askers of the round and those that wait for a give-back or are done.
    std::atomic<int>* clock = nullptr;
    int latestStart = 0;
    int requests = 0;
    int askers = 0;
    int askersIdle = 0;

    void Run()
    {
        std::unique_lock lock(mutex);
        ++started;
        mostAtOnce = std::max(mostAtOnce, ++running);
        ranOnAsker = ranOnAsker || std::this_thread::get_id() == asker;
        int until = requests;
        if (clock) {
            latestStart = ++*clock;
            until += int(std::minstd_rand(unsigned(latestStart))() % 3);
        }
        changed.notify_all();
        changed.wait_for(lock, kBound,
                         [this, until] { return gateOpen && (requests >= until || askersIdle == askers); });
        --running;
        ++ended;
        changed.notify_all();
    }

    // How many give-backs started or ended so far.
    int Events()
    {
        const std::lock_guard lock(mutex);
        return started + ended;
    }

    // An asker made a request after the events counted before; when it waits, it goes on once a give-back
    // started or ended since then. The request makes sure that one does: it starts one, or one runs that ends.
    void NoteRequest(bool wait, int eventsBefore)
    {
        std::unique_lock lock(mutex);
        ++requests;
        changed.notify_all();
        if (!wait)
            return;
        ++askersIdle;
        changed.notify_all();
        changed.wait_for(lock, kBound, [this, eventsBefore] { return started + ended != eventsBefore; });
        --askersIdle;
    }

    void NoteAskerDone()
    {
        const std::lock_guard lock(mutex);
        ++askersIdle;
        changed.notify_all();
    }

    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kBound, done);
    }

    // Read while the give-backs may still run.
    std::pair<int, int> StartedAndEnded()
    {
        const std::lock_guard lock(mutex);
        return {started, ended};
    }

    bool Gone()
    {
        const std::lock_guard lock(mutex);
        return gone;
    }

    void Open()
    {
        const std::lock_guard lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
};

// A give-back over the record, which notes when the function is gone.
std::function<void()> GiveBackOver(const std::shared_ptr<CGiveBacks>& giveBacks)
{
    const std::shared_ptr<void> token(nullptr, [giveBacks](void*) {
        const std::lock_guard lock(giveBacks->mutex);
        giveBacks->gone = true;
        giveBacks->changed.notify_all();
    });
    return [giveBacks, token] { giveBacks->Run(); };
}

std::shared_ptr<CGiveBacks> HeldGiveBacks()
{
    auto giveBacks = std::make_shared<CGiveBacks>();
    giveBacks->gateOpen = false;
    return giveBacks;
}
} // namespace

// The request returns while its give-back is held, and the give-back runs on a thread of its own.
TEST(HeapGiveBackThreadTest, ARequestReturnsWhileItsGiveBackRunsOnAThreadOfItsOwn)
{
    const auto giveBacks = HeldGiveBacks();
    CHeapGiveBackThread thread(GiveBackOver(giveBacks));
    thread.Request();
    ASSERT_TRUE(giveBacks->WaitFor([&] { return giveBacks->started == 1; }));
    EXPECT_EQ(giveBacks->StartedAndEnded(), std::pair(1, 0));
    giveBacks->Open();
    thread.WaitUntilIdle();
    EXPECT_EQ(giveBacks->ended, 1);
    EXPECT_FALSE(giveBacks->ranOnAsker);
}

// Requests made while a give-back runs never start a second one beside it: they make one more give-back once
// it has ended, however many they were. A request once all is over starts afresh.
TEST(HeapGiveBackThreadTest, RequestsWhileOneRunsMakeOneMoreAfterIt)
{
    for (const int requests : {1, 2, 5}) {
        SCOPED_TRACE(requests);
        const auto giveBacks = HeldGiveBacks();
        CHeapGiveBackThread thread(GiveBackOver(giveBacks));
        thread.Request();
        ASSERT_TRUE(giveBacks->WaitFor([&] { return giveBacks->started == 1; }));
        for (int i = 0; i < requests; ++i)
            thread.Request();
        giveBacks->Open();
        thread.WaitUntilIdle();
        EXPECT_EQ(giveBacks->started, 2);
        EXPECT_EQ(giveBacks->ended, 2);
        EXPECT_EQ(giveBacks->mostAtOnce, 1);

        thread.Request();
        thread.WaitUntilIdle();
        EXPECT_EQ(giveBacks->ended, 3);
    }
}

// Going away while a give-back is held does not wait for it: the owner is gone before the give-back ends, the
// request that waited behind it is dropped, and the thread lets go of everything once the give-back ends.
TEST(HeapGiveBackThreadTest, GoingAwayLeavesTheRunningGiveBackAndDropsTheWaitingOne)
{
    const auto giveBacks = HeldGiveBacks();
    {
        CHeapGiveBackThread thread(GiveBackOver(giveBacks));
        thread.Request();
        ASSERT_TRUE(giveBacks->WaitFor([&] { return giveBacks->started == 1; }));
        thread.Request();
    }
    EXPECT_EQ(giveBacks->StartedAndEnded(), std::pair(1, 0));
    EXPECT_FALSE(giveBacks->Gone());
    giveBacks->Open();
    EXPECT_TRUE(giveBacks->WaitFor([&] { return giveBacks->gone; }));
    EXPECT_EQ(giveBacks->StartedAndEnded(), std::pair(1, 1));
}

// The program ends while a give-back is held, as the process's own give-back thread does at exit: the end
// neither waits for the give-back nor breaks; so does the heap's own give-back asked just before the end.
TEST(HeapGiveBackThreadTest, TheProgramEndsWhileAGiveBackRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A program that hangs ends by the alarm, with another status.
            ::alarm(60);
            static std::atomic<bool> entered{false};
            static CHeapGiveBackThread thread([] {
                entered = true;
                for (;;)
                    ::pause();
            });
            thread.Request();
            thread.Request();
            while (!entered)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            ::alarm(60);
            ReserveHugePageHeap();
            std::vector<void*> blocks;
            for (int i = 0; i < 4096; ++i)
                blocks.push_back(std::malloc(4096));
            for (void* block : blocks)
                std::free(block);
            GiveBackFreeHeap();
            GiveBackFreeHeap();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Several threads ask at random moments while give-backs of random lengths run; some owners go away in the
// middle. The moments and the lengths are events, not times: after a request an asker goes on at once or waits
// for the next give-back to start or end, and a give-back runs until a random number of further requests came.
// Never two give-backs at once, and once the asking is over and the owner waited, the latest give-back began
// after the latest request.
TEST(HeapGiveBackThreadTest, RandomRequestsFromSeveralThreads)
{
    constexpr int kRounds = 150;
    constexpr int kAskers = 4;
    std::mt19937 seeds(7);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> clock{0};
        const auto giveBacks = std::make_shared<CGiveBacks>();
        giveBacks->clock = &clock;
        giveBacks->askers = kAskers;
        auto thread = std::make_unique<CHeapGiveBackThread>(GiveBackOver(giveBacks));
        std::atomic<int> latestRequest{0};
        std::vector<std::thread> askers;
        for (int i = 0; i < kAskers; ++i)
            askers.emplace_back([&thread, &giveBacks, &clock, &latestRequest, seed = seeds()] {
                std::mt19937 random(seed);
                const int requests = int(random() % 20);
                for (int r = 0; r < requests; ++r) {
                    const int eventsBefore = giveBacks->Events();
                    const int stamp = ++clock;
                    thread->Request();
                    int latest = latestRequest;
                    while (stamp > latest && !latestRequest.compare_exchange_weak(latest, stamp)) {
                    }
                    giveBacks->NoteRequest(random() % 2 == 0, eventsBefore);
                }
                giveBacks->NoteAskerDone();
            });
        for (std::thread& asker : askers)
            asker.join();
        const bool goAway = seeds() % 3 == 0;
        if (goAway) {
            thread.reset();
            // Nothing of the round may outlive it: the stamps are the round's.
            ASSERT_TRUE(giveBacks->WaitFor([&] { return giveBacks->gone; }));
        } else {
            thread->WaitUntilIdle();
            const std::lock_guard lock(giveBacks->mutex);
            if (latestRequest > 0) {
                EXPECT_GT(giveBacks->latestStart, latestRequest.load());
            }
        }
        const std::lock_guard lock(giveBacks->mutex);
        EXPECT_LE(giveBacks->mostAtOnce, 1);
        EXPECT_FALSE(giveBacks->ranOnAsker);
    }
}

// The heap's own give-back is asked from several threads at once and waited for from others.
TEST(HeapGiveBackThreadTest, TheHeapsOwnGiveBackIsAskedFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([i] {
            for (int r = 0; r < 20; ++r) {
                std::vector<void*> blocks;
                for (int b = 0; b < 64; ++b)
                    blocks.push_back(std::malloc(size_t(1024) << (b % 8)));
                for (void* block : blocks)
                    std::free(block);
                if ((r + i) % 2 == 0)
                    GiveBackFreeHeap();
                else
                    WaitForFreeHeapGivenBack();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    WaitForFreeHeapGivenBack();
}
