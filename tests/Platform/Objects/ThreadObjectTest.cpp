/*
 * Checks a holder that gives each thread its own object pointer, empty at first. Records of ended
 * threads stay until another thread makes a record or the holder goes, and a destruction counter
 * shows when that happens.
 */
#include "Platform/Objects/ThreadObject.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Counts its destructions in the caller's integer, which must therefore outlive the holder.
class CConnection : public IObject
{
public:
    explicit CConnection(int* destroyed) : m_destroyed(destroyed) {}
    ~CConnection() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};
} // namespace

TEST(ThreadObjectTest, EachThreadKeepsItsOwnRecord)
{
    int destroyed = 0;
    CThreadObject<CConnection> holder;
    // The reference is kept to check that another thread's new record does not move this one.
    CPtr<CConnection>& mine = holder.Get();
    EXPECT_TRUE(mine.IsNull());
    mine = MakeObject<CConnection>(&destroyed);
    EXPECT_EQ(&holder.Get(), &mine);

    CConnection* seenByOther = nullptr;
    // Joining at once lets the plain variables be read here without a race.
    std::thread([&] {
        seenByOther = holder.Get().Get();
        holder.Get() = MakeObject<CConnection>(&destroyed);
    }).join();
    EXPECT_EQ(seenByOther, nullptr);
    // The ended thread's record still counts.
    EXPECT_EQ(holder.GetRecordCount(), 2);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(&holder.Get(), &mine);

    // Another holder gives this thread a separate record.
    CThreadObject<CConnection> second;
    EXPECT_TRUE(second.Get().IsNull());
}

TEST(ThreadObjectTest, RecordsOfEndedThreadsGoWhenAnotherThreadMakesOne)
{
    int destroyed = 0;
    {
        CThreadObject<CConnection> holder;
        std::thread([&] { holder.Get() = MakeObject<CConnection>(&destroyed); }).join();
        EXPECT_EQ(holder.GetRecordCount(), 1);
        EXPECT_EQ(destroyed, 0); // the ended thread's object lives until the next record is made

        std::thread([&] { holder.Get() = MakeObject<CConnection>(&destroyed); }).join();
        EXPECT_EQ(destroyed, 1);
        // One record was removed and one added, so the count stays at 1.
        EXPECT_EQ(holder.GetRecordCount(), 1);

        holder.Get() = MakeObject<CConnection>(&destroyed); // this thread's record removes the second
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(holder.GetRecordCount(), 1);
    }
    // The holder's destruction releases the last object.
    EXPECT_EQ(destroyed, 3);
}
