/*
 * Casts down a class hierarchy with CheckedCast, through raw and counted pointers, and expects an
 * internal error for a wrong class or a null pointer.
 */
#include "Platform/Objects/CheckedCast.h"

#include <gtest/gtest.h>

namespace
{
// The virtual base rules out static_cast from IObject down to an item, so the cast has to find the
// class at run time.
class CItem : public virtual IObject
{
public:
    virtual ~CItem() = default;
};
class CBatchItem : public CItem
{
};
class CPageItem : public CItem
{
};
} // namespace

TEST(CheckedCastTest, NarrowsToTheRightClassAndRefusesEverythingElse)
{
    CBatchItem batch;
    CItem* item = &batch;
    const CItem* constItem = &batch;
    EXPECT_EQ(CheckedCast<CBatchItem>(item), &batch);
    EXPECT_EQ(CheckedCast<CBatchItem>(constItem), &batch);
    EXPECT_THROW(CheckedCast<CPageItem>(item), CInternalError);
    EXPECT_THROW(CheckedCast<CBatchItem>(static_cast<CItem*>(nullptr)), CInternalError);
    EXPECT_THROW(CheckedCast<CBatchItem>(static_cast<const CItem*>(nullptr)), CInternalError);

    CPtr<IObject> object = MakeObject<CPageItem>();
    CPtr<CPageItem> page = CheckedCast<CPageItem>(object);
    // One reference belongs to object and one to page. The refused casts below must leave that
    // count unchanged.
    EXPECT_EQ(page->RefCount(), 2);
    EXPECT_THROW(CheckedCast<CBatchItem>(object), CInternalError);
    EXPECT_THROW(CheckedCast<CBatchItem>(CPtr<IObject>()), CInternalError);
    EXPECT_EQ(object->RefCount(), 2);
}
