#include "Services/Process/HeapGiveBackThread.h"
#include "Services/Process/HeapReserve.h"

#include "Support/SpinUntil.h"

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
    // With a clock, each give-back takes the next stamp of it when it starts, and runs a while of random length.
    std::atomic<int>* clock = nullptr;
    int latestStart = 0;

    void Run()
    {
        std::unique_lock lock(mutex);
        ++started;
        mostAtOnce = std::max(mostAtOnce, ++running);
        ranOnAsker = ranOnAsker || std::this_thread::get_id() == asker;
        int spins = 0;
        if (clock) {
            latestStart = ++*clock;
            spins = int(std::minstd_rand(unsigned(latestStart))() % 400);
        }
        changed.notify_all();
        changed.wait_for(lock, kBound, [this] { return gateOpen; });
        lock.unlock();
        for (; spins > 0; --spins)
            std::this_thread::yield();
        lock.lock();
        --running;
        ++ended;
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

    void Open()
    {
        const std::lock_guard lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
};

// A give-back over the record; `alive` expires once the give-back's function is gone, that is once neither
// the owner nor the thread holds it.
std::function<void()> GiveBackOver(const std::shared_ptr<CGiveBacks>& giveBacks, std::weak_ptr<void>* alive = nullptr)
{
    auto token = std::make_shared<int>(0);
    if (alive)
        *alive = token;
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
    std::weak_ptr<void> alive;
    {
        CHeapGiveBackThread thread(GiveBackOver(giveBacks, &alive));
        thread.Request();
        ASSERT_TRUE(giveBacks->WaitFor([&] { return giveBacks->started == 1; }));
        thread.Request();
    }
    EXPECT_EQ(giveBacks->StartedAndEnded(), std::pair(1, 0));
    EXPECT_FALSE(alive.expired());
    giveBacks->Open();
    EXPECT_TRUE(SpinUntil([&] { return alive.expired(); }));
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
// middle. Never two give-backs at once, and once the asking is over and the owner waited, the latest
// give-back began after the latest request.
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
        std::weak_ptr<void> alive;
        auto thread = std::make_unique<CHeapGiveBackThread>(GiveBackOver(giveBacks, &alive));
        std::atomic<int> latestRequest{0};
        std::vector<std::thread> askers;
        for (int i = 0; i < kAskers; ++i)
            askers.emplace_back([&thread, &clock, &latestRequest, seed = seeds()] {
                std::mt19937 random(seed);
                const int requests = int(random() % 20);
                for (int r = 0; r < requests; ++r) {
                    for (int spin = int(random() % 200); spin > 0; --spin)
                        std::this_thread::yield();
                    const int stamp = ++clock;
                    thread->Request();
                    int latest = latestRequest;
                    while (stamp > latest && !latestRequest.compare_exchange_weak(latest, stamp)) {
                    }
                }
            });
        for (std::thread& asker : askers)
            asker.join();
        const bool goAway = seeds() % 3 == 0;
        if (goAway) {
            thread.reset();
            // Nothing of the round may outlive it: the stamps are the round's.
            ASSERT_TRUE(SpinUntil([&] { return alive.expired(); }));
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
