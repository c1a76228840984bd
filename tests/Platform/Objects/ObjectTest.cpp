/*
 * Checks that a counting pointer keeps its object alive through self-assignment and destroys it
 * exactly once, even when the last two references are dropped on different threads. A test object
 * reports its destruction through a counter.
 */
#include "Platform/Objects/Object.h"
#include "Platform/Objects/CheckedCast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class CCounted : public virtual IObject
{
public:
    // The counter is atomic because the destructor may run on either of two threads.
    explicit CCounted(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
    ~CCounted() override { ++*m_destroyed; }

private:
    std::atomic<int>* m_destroyed;
};
} // namespace

TEST(ObjectTest, AssigningAPointerToItselfKeepsTheObjectAndItsCount)
{
    std::atomic<int> destroyed = 0;
    CPtr<CCounted> p = MakeObject<CCounted>(&destroyed);
    CPtr<CCounted>& alias = p;
    // With a count of 1, giving up the old reference before taking the new one would destroy the
    // object. The raw pointer and the move below run the same risk.
    p = alias;
    EXPECT_EQ(p->RefCount(), 1);
    p = p.Get();
    EXPECT_EQ(p->RefCount(), 1);
    p = std::move(alias);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->RefCount(), 1);
    EXPECT_EQ(destroyed, 0);

    CPtr<CCounted> other = MakeObject<CCounted>(&destroyed);
    p = std::move(other);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(other.IsNull());
    p.Release();
    EXPECT_EQ(destroyed, 2);
    // After Release the pointer is null, and using it throws instead of dereferencing null.
    EXPECT_THROW(p->RefCount(), CInternalError);
    EXPECT_THROW((void)*p, CInternalError);
}

TEST(ObjectTest, TheLastReleaseDestroysOnceAlsoAcrossThreads)
{
    constexpr int kRounds = 500;
    std::atomic<int> destroyed = 0;
    for (int round = 0; round < kRounds; ++round) {
        CPtr<CCounted> a = MakeObject<CCounted>(&destroyed);
        CPtr<CCounted> b = a;
        std::atomic<bool> go = false;
        std::thread first([&] {
            // Both threads spin until the flag is set, so that their releases fall as close
            // together as possible.
            while (!go) {
            }
            a.Release();
        });
        std::thread second([&] {
            while (!go) {
            }
            b.Release();
        });
        go = true;
        first.join();
        second.join();
    }
    EXPECT_EQ(destroyed, kRounds);
}
