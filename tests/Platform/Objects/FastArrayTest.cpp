/*
 * Tests CFastArray, which keeps up to two elements inside the object itself and moves to a
 * separate buffer beyond that, along with its growth, its return to the inline slots and its
 * copies.
 */
#include "Platform/Objects/FastArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Tells inline storage by address: the data then lies within the bytes of the array object.
template <class T>
bool UsesInlineSlots(const CFastArray<T>& array)
{
    const auto* data = reinterpret_cast<const char*>(array.GetData());
    const auto* self = reinterpret_cast<const char*>(&array);
    return data >= self && data < self + sizeof(array);
}

template <class T>
std::vector<T> Values(const CFastArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}
} // namespace

TEST(FastArrayTest, GrowsFromItsInlineSlotsByStepsOfAtLeastTwo)
{
    CFastArray<int> array;
    std::vector<int32_t> capacities{array.GetCapacity()};
    // Each step adds half the capacity but at least 2: 4 + 2 = 6, 6 + 3 = 9, 9 + 4 = 13.
    for (int i = 0; i < 13; ++i) {
        array.Add(i);
        if (capacities.back() != array.GetCapacity())
            capacities.push_back(array.GetCapacity());
        EXPECT_EQ(UsesInlineSlots(array), i < 2);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{2, 4, 6, 9, 13}));
    EXPECT_EQ(array.GetSize(), 13);
    EXPECT_EQ(array[12], 12);

    CFastArray<int> big;
    big.Grow(50);
    EXPECT_EQ(big.GetCapacity(), 50);
}

TEST(FastArrayTest, ReallocatingBelowThreeReturnsToTheInlineSlots)
{
    CFastArray<int> array;
    for (int i = 0; i < 5; ++i)
        array.Add(i * 10);
    array.DeleteAt(0, 3);
    // Only 30 and 40 are left, so they fit and must be carried back from the buffer.
    array.SetBufferSize(2);
    EXPECT_TRUE(UsesInlineSlots(array));
    EXPECT_EQ(array.GetCapacity(), 2);
    EXPECT_EQ(Values(array), (std::vector<int>{30, 40}));

    array.Add(50);
    EXPECT_FALSE(UsesInlineSlots(array));
    array.FreeBuffer();
    EXPECT_TRUE(UsesInlineSlots(array));
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_THROW(array.DeleteAt(0, 1), CInternalError);
}

TEST(FastArrayTest, CopiesHaveTheirOwnStorage)
{
    for (int size : {0, 1, 2, 3, 10}) {
        CFastArray<int> source;
        for (int i = 0; i < size; ++i)
            source.Add(i);
        CFastArray<int> copy(source);
        CFastArray<int> assigned;
        // Three elements put the target on a separate buffer before it is assigned to.
        assigned.Add(99);
        assigned.Add(98);
        assigned.Add(97);
        assigned = source;
        for (CFastArray<int>* target : {&copy, &assigned}) {
            EXPECT_EQ(Values(*target), Values(source)) << size;
            EXPECT_NE(target->GetData(), source.GetData());
            target->Add(-1);
            target->InsertAt(-2, 0);
        }
        EXPECT_EQ(source.GetSize(), size);
        // Two elements were added to the copy, so it is still inline only if the source was empty.
        EXPECT_EQ(UsesInlineSlots(copy), size + 2 <= 2);
    }
}
