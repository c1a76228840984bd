/*
 * Checks an array that owns the objects its pointers refer to: removing slots or destroying the
 * array deletes them, and ranges outside it are refused before anything is deleted. The test
 * objects log their ids as they die, which shows what was deleted and in which order.
 */
#include "Platform/Objects/PointerArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// An object that logs its deletion and whether its slot had already been cleared by then.
struct CItem
{
    int id;
    std::vector<int>* deleted;
    // Set only for an object that is to look at its own slot while it is being deleted.
    const CPointerArray<CItem>* owner = nullptr;
    int slot = -1;

    ~CItem()
    {
        deleted->push_back(id);
        // Reads the array from within the deletion. The slot must already be null, so that code
        // running here cannot reach a half-destroyed object through it.
        if (owner)
            slotClearedFirst = (*owner)[slot] == nullptr;
    }
    // Static, because the result is read after the object is gone.
    static inline bool slotClearedFirst = false;
};

std::vector<int> Ids(const CPointerArray<CItem>& array)
{
    std::vector<int> ids;
    // An empty slot is shown as -1, which no object uses as its id.
    for (const CItem* item : array)
        ids.push_back(item ? item->id : -1);
    return ids;
}

// The array takes ownership of each object, and Add returns the new size, not the index.
void Fill(CPointerArray<CItem>& array, int count, std::vector<int>* deleted)
{
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(array.Add(new CItem{i, deleted}), i + 1);
}
} // namespace

TEST(PointerArrayTest, RemovingSlotsDeletesTheirObjects)
{
    std::vector<int> deleted;
    {
        CPointerArray<CItem> array;
        Fill(array, 6, &deleted);
        array.Add(nullptr);
        CItem* watched = array[2];
        watched->owner = &array;
        watched->slot = 2;

        // The arguments are a start and a count: slots 1 to 3 go, and the later ones move up, the
        // null pointer included.
        array.DeleteAt(1, 3);
        EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(CItem::slotClearedFirst);
        EXPECT_EQ(Ids(array), (std::vector<int>{0, 4, 5, -1}));
        deleted.clear();
    }
    // Leaving the scope deletes the remaining objects in slot order and skips the null slot.
    EXPECT_EQ(deleted, (std::vector<int>{0, 4, 5}));
}

TEST(PointerArrayTest, RangesOutsideTheArrayAreInternalErrorsAndDeleteNothing)
{
    const struct
    {
        int32_t start, count;
        bool accepted;
    } cases[] = {
        {3, 0, true},   {0, 3, true},   {1, 2, true},  {4, 0, false},
        {-1, 0, false}, {0, -1, false}, {2, 2, false}, {0, 4, false},
    };
    // With three objects, an empty range may start at 3, just behind the last one, but not at 4.
    // The range 2, 2 starts inside but would end at 4, so it is refused as a whole.
    for (const auto& c : cases) {
        std::vector<int> deleted;
        CPointerArray<CItem> array;
        Fill(array, 3, &deleted);
        if (c.accepted) {
            EXPECT_NO_THROW(array.DeleteAt(c.start, c.count)) << c.start << ", " << c.count;
            EXPECT_EQ(array.GetSize(), 3 - c.count);
        } else {
            EXPECT_THROW(array.DeleteAt(c.start, c.count), CInternalError) << c.start << ", " << c.count;
            EXPECT_TRUE(deleted.empty());
            EXPECT_EQ(Ids(array), (std::vector<int>{0, 1, 2}));
        }
    }
}

TEST(PointerArrayTest, FindLooksForTheVeryPointerFromAStartInsideTheArray)
{
    std::vector<int> deleted;
    CPointerArray<CItem> array;
    Fill(array, 3, &deleted);
    // Has the same id as the object in slot 1 but another address, so a search by content would
    // wrongly find it.
    CItem twin{1, &deleted};
    EXPECT_EQ(array.Find(array[1]), 1);
    EXPECT_EQ(array.Find(array[1], 2), -1);
    EXPECT_EQ(array.Find(&twin), -1);
    // A start equal to the size is allowed and finds nothing; only 4 lies outside.
    EXPECT_EQ(array.Find(array[0], 3), -1);
    EXPECT_THROW(array.Find(array[0], 4), CInternalError);
    EXPECT_THROW(array.Find(array[0], -1), CInternalError);
}
