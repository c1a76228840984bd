#include "Platform/Objects/JobThread.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// What WaitForFirst gave for each job waited for: "ok" or the text of its failure.
std::vector<std::string> WaitForAll(CJobThread& jobs)
{
    std::vector<std::string> outcomes;
    while (jobs.GetJobCount() > 0) {
        try {
            jobs.WaitForFirst();
            outcomes.push_back("ok");
        } catch (const std::exception& failure) {
            outcomes.push_back(failure.what());
        }
    }
    return outcomes;
}
} // namespace

// Jobs run in the order they were started, each outcome comes back once, and a failure drops the jobs
// queued behind it.
TEST(JobThreadTest, JobsRunInOrderAndAFailureDropsThoseBehindIt)
{
    const struct
    {
        const char* name;
        std::vector<bool> fails;
        std::vector<int> ran;
        std::vector<std::string> outcomes;
    } cases[] = {
        {"all succeed", {false, false, false}, {0, 1, 2}, {"ok", "ok", "ok"}},
        {"the first fails", {true, false, false}, {0}, {"job 0 failed"}},
        {"one in the middle fails", {false, true, false}, {0, 1}, {"ok", "job 1 failed"}},
        {"the last fails", {false, false, true}, {0, 1, 2}, {"ok", "ok", "job 2 failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CJobThread jobs;
        std::vector<int> ran;
        // The first job waits until all are queued.
        std::promise<void> allQueued;
        std::shared_future<void> gate = allQueued.get_future().share();
        for (int i = 0; i < int(c.fails.size()); ++i) {
            jobs.Start([&ran, gate, i, fails = c.fails[i]] {
                gate.wait();
                ran.push_back(i);
                if (fails)
                    throw std::runtime_error("job " + std::to_string(i) + " failed");
            });
        }
        EXPECT_EQ(jobs.GetJobCount(), int(c.fails.size()));
        allQueued.set_value();
        EXPECT_EQ(WaitForAll(jobs), c.outcomes);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(jobs.GetJobCount(), 0);
    }
}

// Jobs started after a failure, before it was waited for, are dropped too; once it was waited for, new
// jobs run again. Waiting until idle keeps the outcomes.
TEST(JobThreadTest, TheSequenceGoesOnOnceItsFailureWasWaitedFor)
{
    CJobThread jobs;
    std::vector<std::string> ran;
    jobs.Start([&ran] {
        ran.push_back("first");
        throw std::runtime_error("broken");
    });
    jobs.WaitUntilIdle();
    jobs.Start([&ran] { ran.push_back("after the failure"); });
    EXPECT_EQ(jobs.GetJobCount(), 2);
    jobs.WaitUntilIdle();
    EXPECT_EQ(WaitForAll(jobs), std::vector<std::string>{"broken"});

    jobs.Start([&ran] { ran.push_back("once waited for"); });
    EXPECT_EQ(WaitForAll(jobs), std::vector<std::string>{"ok"});
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "once waited for"}));
}
