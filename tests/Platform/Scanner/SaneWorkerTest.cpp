// The calls on the SANE worker.
#include "Platform/Scanner/SaneWorker.h"
#include "Support/SaneTestDevice.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Imbrel;
using namespace SaneTestDevice;

namespace
{
class SaneWorkerCallTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        UseTreeSaneConfiguration();
        worker = CSaneWorker::Acquire();
    }

    void TearDown() override
    {
        worker.reset();
        TempHomeTest::TearDown();
    }

    std::shared_ptr<CSaneWorker> worker;
};
} // namespace

// A call has ended on the worker once its caller has the result: the next caller never finds the worker in
// it, however long it took, and one that came late has the whole deadline for its own call.
TEST_F(SaneWorkerCallTest, ACallIsOverOnceItsCallerHasTheResult)
{
    const AnswerDeadline deadline(std::chrono::minutes(1));
    for (int call = 0; call < 2000; ++call) {
        EXPECT_EQ(worker->Call([call] { return call; }), call);
        ASSERT_EQ(worker->TimeUntilStalled(), CSaneWorker::AnswerDeadline()) << "call " << call;
    }
}
