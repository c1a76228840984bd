/*
 * Checks when an owning pointer deletes its object, gives it up or refuses access. The helper
 * structs log their identifiers from their destructors into a vector that the test holds, so the
 * log shows what was deleted and in which order.
 */
#include "ViewSupport/PtrOwner.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct CBase
{
    explicit CBase(int i, std::vector<int>* log) : id(i), deleted(log) {}
    virtual ~CBase() { deleted->push_back(id); }
    int id;
    std::vector<int>* deleted;
};
struct CDerived : CBase
{
    using CBase::CBase;
    // Runs before the base destructor, so deleting object 1 logs -1 and then 1; a lone 1 would
    // mean the derived part was skipped.
    ~CDerived() override { deleted->push_back(-id); }
};
} // namespace

TEST(PtrOwnerTest, DeletesThroughTheVirtualDestructorOnResetAndDestruction)
{
    std::vector<int> deleted;
    {
        CPtrOwner<CBase> owner(new CDerived(1, &deleted));
        EXPECT_EQ(owner->id, 1);
        owner = new CBase(2, &deleted);
        EXPECT_EQ(deleted, (std::vector<int>{-1, 1}));
        EXPECT_EQ((*owner).id, 2);

        CPtrOwner<CBase> taker(std::move(owner));
        EXPECT_TRUE(owner.IsNull());
        EXPECT_EQ(taker->id, 2);
        // The move emptied this owner, so the assignment has nothing to delete.
        owner = nullptr;
        EXPECT_EQ(deleted.size(), 2u);
    }
    EXPECT_EQ(deleted, (std::vector<int>{-1, 1, 2}));
}

TEST(PtrOwnerTest, GivingTheOwnedObjectAgainKeepsItAndAnEmptyOwnerRefusesAccess)
{
    std::vector<int> deleted;
    CPtrOwner<CBase> owner(new CBase(3, &deleted));
    CBase* same = owner.Get();
    owner = same;
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(owner->id, 3);

    CPtrOwner<CBase> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_THROW((void)empty->id, CInternalError);
    EXPECT_THROW((void)*empty, CInternalError);
}
