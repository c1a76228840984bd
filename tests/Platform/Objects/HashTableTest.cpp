/*
 * Pins the layout and behaviour of a hash table and a map: which slot a key lands in, when
 * collisions chain or force a rehash, how iteration is ordered and how long values live. Many
 * tests use keys that share a bucket, so collisions arise by construction. Helpers collect
 * positions and keys in iteration order, which lets two tables be compared slot by slot. Further
 * tests run the map against a standard multimap, fix the results of the string hash, and check the
 * growth of primes and allocator blocks.
 */
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Map.h"
#include "Platform/Objects/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{
// Keys k × 31 all fall into bucket 0 of a table with 31 buckets.
int SameBucket(int k)
{
    // The crowding lasts only while there are 31 buckets; once a rehash has raised the count,
    // these keys spread out.
    return k * 31;
}

// A position is a slot index and a negative one ends the walk. The table must not change while it
// is being walked.
template <class Table>
std::vector<int32_t> Positions(const Table& table)
{
    std::vector<int32_t> positions;
    for (int32_t p = table.GetFirstPosition(); p >= 0; p = table.GetNextPosition(p))
        positions.push_back(p);
    return positions;
}

template <class Table>
auto Keys(const Table& table)
{
    // The call inside decltype is never evaluated, so this also works for an empty table. Decay
    // strips reference and const, so the vector holds copies of the keys.
    std::vector<std::decay_t<decltype(table.GetKeyAt(0))>> keys;
    for (int32_t p : Positions(table))
        keys.push_back(table.GetKeyAt(p));
    return keys;
}

// Adds one to the test's counter on destruction, which makes the moment a value dies visible. The
// counter must outlive the objects.
class CCounted : public IObject
{
public:
    explicit CCounted(int* destroyed) : m_destroyed(destroyed) {}
    ~CCounted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};
} // namespace

TEST(HashTableTest, FirstAdditionMakesThirtyOneBuckets)
{
    // A new table has no buckets at all, so lookups must cope with a bucket count of zero before
    // anything was added.
    CHashTable<int> set;
    EXPECT_EQ(set.GetBucketCount(), 0);
    EXPECT_EQ(set.GetFirstPosition(), -1);
    EXPECT_EQ(set.FindKeyIndex(5), -1);
    EXPECT_FALSE(set.Has(5));

    set.Set(5);
    EXPECT_EQ(set.GetBucketCount(), 31);
    EXPECT_EQ(set.GetSlotCount(), 31);
    EXPECT_EQ(set.FindKeyIndex(5), 5);
    // The argument -1 is a key that was never added, while the expected -1 is the position that
    // means not found.
    EXPECT_EQ(set.FindKeyIndex(-1), -1);
    set.Set(5);
    EXPECT_EQ(set.GetCount(), 1);
}

TEST(HashTableTest, ThirteenKeysOfOneBucketFitTheFourteenthRehashes)
{
    CHashTable<int> set;
    for (int k = 0; k < 13; ++k)
        set.Set(SameBucket(k));
    EXPECT_EQ(set.GetBucketCount(), 31);
    // A group has four slots, and a full group gives up its last slot to link to the next one.
    // Thirteen entries therefore need four groups: 3 + 3 + 3 + 4. That makes 31 + 16 = 47 slots,
    // and a fourteenth entry would need a fifth group.
    EXPECT_EQ(set.GetSlotCount(), 31 + 4 * 4);
    for (int k = 0; k < 13; ++k)
        EXPECT_TRUE(set.Has(SameBucket(k))) << k;
    // Slot 0 holds the chain mark; every entry lives in a group.
    const std::vector<int32_t> positions = Positions(set);
    EXPECT_EQ(positions.size(), 13u);
    EXPECT_GE(positions.front(), 31);

    set.Set(SameBucket(13));
    EXPECT_GT(set.GetBucketCount(), 31);
    EXPECT_EQ(set.GetCount(), 14);
    for (int k = 0; k < 14; ++k)
        EXPECT_TRUE(set.Has(SameBucket(k))) << k;
    EXPECT_FALSE(set.Has(SameBucket(14)));
}

TEST(HashTableTest, AChainKeepsWorkingAfterItsBucketBecameAMark)
{
    CMap<int, int> map;
    // Key 5 stays in its own bucket, slot 5. Iteration follows the slot order, so it comes before
    // the chained keys, whose groups lie behind the buckets.
    map.Add(5, 500);
    map.Add(0, 0);
    map.Add(31, 310); // bucket 0 is full: 0 moves to the group at slot 31, 31 goes to slot 32
    EXPECT_EQ(map.FindKeyIndex(0), 31);
    EXPECT_EQ(map.FindKeyIndex(31), 32);
    EXPECT_EQ(Keys(map), (std::vector<int>{5, 0, 31}));

    // Deleting the first entry of the group leaves a hole. Bucket 0 must remain a chain mark, or
    // key 31 in slot 32 could no longer be reached.
    EXPECT_TRUE(map.Delete(0));
    EXPECT_EQ(map.Get(31), 310);
    map.Add(62, 620); // takes the emptied first slot of the group
    EXPECT_EQ(map.FindKeyIndex(62), 31);
    EXPECT_EQ(Keys(map), (std::vector<int>{5, 62, 31}));
    // With 62 and 31 already in the group, 93 and 124 fill it, so 155 calls for a second group of
    // four slots. Every key must still be found after the move.
    map.Add(93, 930);
    map.Add(124, 1240);
    map.Add(155, 1550); // the group is full: its last entry moves on into a second group
    for (int k : {62, 31, 93, 124, 155})
        EXPECT_EQ(map.Get(k), k * 10) << k;
    EXPECT_EQ(map.GetSlotCount(), 31 + 8);
}

TEST(HashTableTest, AKeyAddedTwiceIsFoundInChainOrderAndDeletedAtOnce)
{
    // Add does not look for an existing key, so the map can hold "Batch" twice. The entry "batch"
    // lies between them to show that case counts and that a walk along equal keys skips others.
    CMap<CUnicodeString, int> map;
    map.Add(QStringLiteral("Batch"), 1);
    map.Add(QStringLiteral("batch"), 3);
    map.Add(QStringLiteral("Batch"), 2);
    int value = 0;
    EXPECT_TRUE(map.Lookup(QStringLiteral("Batch"), value));
    EXPECT_EQ(value, 1);

    std::vector<int> values;
    // FindNextKeyIndex goes on from a position to the next entry with the same key, and a negative
    // result ends the walk.
    for (int32_t p = map.FindKeyIndex(QStringLiteral("Batch")); p >= 0; p = map.FindNextKeyIndex(p))
        values.push_back(map.GetValueAt(p));
    EXPECT_EQ(values, (std::vector<int>{1, 2}));

    // SetAt overwrites the entry that Lookup finds first and leaves the duplicate alone, so the
    // count stays at 3. Delete then removes both entries of the key and leaves 1.
    map.SetAt(QStringLiteral("Batch"), 10);
    EXPECT_EQ(map.Get(QStringLiteral("Batch")), 10);
    EXPECT_EQ(map.GetCount(), 3);

    EXPECT_TRUE(map.Delete(QStringLiteral("Batch")));
    EXPECT_FALSE(map.Has(QStringLiteral("Batch")));
    EXPECT_FALSE(map.Delete(QStringLiteral("Batch")));
    EXPECT_EQ(map.Get(QStringLiteral("batch")), 3);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(HashTableTest, DeleteAllKeepsTheSlotsAndFreeAllStartsOver)
{
    // Fourteen keys of one bucket force a rehash, so the bucket count kept by DeleteAll can be
    // told apart from the 31 of a fresh table.
    CHashTable<int> set;
    for (int k = 0; k < 14; ++k)
        set.Set(SameBucket(k));
    const int32_t buckets = set.GetBucketCount();
    const int32_t slotCount = set.GetSlotCount();
    ASSERT_GT(buckets, 31);

    set.DeleteAll();
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.GetFirstPosition(), -1);
    EXPECT_EQ(set.GetBucketCount(), buckets);
    EXPECT_EQ(set.GetSlotCount(), slotCount);
    set.Set(7);
    EXPECT_EQ(set.GetBucketCount(), buckets);
    EXPECT_TRUE(set.Has(7));
    EXPECT_FALSE(set.Has(0));

    set.FreeAll();
    EXPECT_EQ(set.GetBucketCount(), 0);
    EXPECT_EQ(set.GetSlotCount(), 0);
    set.Set(7);
    EXPECT_EQ(set.GetBucketCount(), 31);
}

TEST(HashTableTest, ACopyHasTheSameIterationOrderAndItsOwnEntries)
{
    CMap<CUnicodeString, CUnicodeString> source;
    for (int k = 0; k < 40; ++k)
        source.Add(QStringLiteral("key %1").arg(k), QStringLiteral("value %1").arg(k));
    // Removes 14 of the 40 entries and so leaves holes. A copy that added the remaining keys one
    // by one could put them into other slots, so equal positions show that the layout itself was
    // copied.
    for (int k = 0; k < 40; k += 3)
        source.Delete(QStringLiteral("key %1").arg(k));

    CMap<CUnicodeString, CUnicodeString> copy(source);
    CMap<CUnicodeString, CUnicodeString> assigned;
    // Assignment has to drop what the target held before; this entry must not survive it.
    assigned.Add(QStringLiteral("stale"), QStringLiteral("x"));
    assigned = source;
    for (const auto* target : {&copy, &assigned}) {
        EXPECT_EQ(Positions(*target), Positions(source));
        EXPECT_EQ(Keys(*target), Keys(source));
        EXPECT_EQ(target->GetCount(), source.GetCount());
        EXPECT_FALSE(target->Has(QStringLiteral("stale")));
    }
    copy.Get(QStringLiteral("key 1")) = QStringLiteral("changed");
    copy.Delete(QStringLiteral("key 2"));
    EXPECT_EQ(source.Get(QStringLiteral("key 1")), QStringLiteral("value 1"));
    EXPECT_TRUE(source.Has(QStringLiteral("key 2")));

    // Copying a table onto itself must not empty it first. The earlier assigned copy serves as the
    // reference, since the source was not changed in between.
    source.CopyTo(source);
    EXPECT_EQ(Keys(source), Keys(assigned));

    CHashTable<int> set;
    // A full chain of 13 keys checks that the group slots are copied as well as the buckets.
    for (int k = 0; k < 13; ++k)
        set.Set(SameBucket(k));
    CHashTable<int> setCopy = set;
    EXPECT_EQ(Positions(setCopy), Positions(set));
    EXPECT_EQ(setCopy.GetSlotCount(), set.GetSlotCount());
}

TEST(HashTableTest, CountedValuesHoldOneReferenceEach)
{
    int destroyed = 0;
    {
        CMap<CUnicodeString, CPtr<CCounted>> map;
        CPtr<CCounted> first = MakeObject<CCounted>(&destroyed);
        // The map takes its own reference beside the local one, so the count becomes 2. Objects b
        // and c are held by the map alone and die with their entries.
        map.Add(QStringLiteral("a"), first);
        map.Add(QStringLiteral("b"), MakeObject<CCounted>(&destroyed));
        map.Add(QStringLiteral("c"), MakeObject<CCounted>(&destroyed));
        EXPECT_EQ(first->RefCount(), 2);
        {
            CMap<CUnicodeString, CPtr<CCounted>> copy(map);
            EXPECT_EQ(first->RefCount(), 3);
        }
        EXPECT_EQ(first->RefCount(), 2);
        map.Delete(QStringLiteral("a"));
        EXPECT_EQ(first->RefCount(), 1);
        map.Delete(QStringLiteral("b"));
        EXPECT_EQ(destroyed, 1);
        // With a back in the map, DeleteAll destroys only c and raises the counter from 1 to 2; a
        // lives on through the local pointer.
        map.Add(QStringLiteral("a"), first);
        map.DeleteAll();
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(first->RefCount(), 1);
        map.Add(QStringLiteral("d"), MakeObject<CCounted>(&destroyed));
        map.FreeAll();
        EXPECT_EQ(destroyed, 3);
        // The last object is left in the map on purpose: at the end of the scope it dies with the
        // map, and the first one with its local pointer, which takes the counter from 3 to 5.
        map.Add(QStringLiteral("e"), MakeObject<CCounted>(&destroyed));
    }
    EXPECT_EQ(destroyed, 5);
}

TEST(HashTableTest, ValuesStayInPlaceWhileTheTableGrows)
{
    CMap<int, CUnicodeString> map;
    // Keeps the address of a value across many rehashes. Callers may hold on to the reference Add
    // returns only as long as growth moves no values.
    CUnicodeString* first = &map.Add(1, QStringLiteral("one"));
    for (int k = 2; k < 5000; ++k)
        map.Add(k * 7, QString::number(k));
    EXPECT_GT(map.GetBucketCount(), 31);
    EXPECT_EQ(&map.Get(1), first);
    EXPECT_EQ(*first, QStringLiteral("one"));
}

TEST(HashTableTest, MisuseIsAnInternalErrorAndChangesNothing)
{
    CMap<void*, int> map;
    int a = 0, b = 0;
    map.Add(&a, 1);
    // The const reference selects the const overload of Get, which must refuse a missing key as
    // well.
    const CMap<void*, int>& constMap = map;
    EXPECT_THROW(map.Get(&b), CInternalError);
    EXPECT_THROW(constMap.Get(&b), CInternalError);
    // The map has a single entry, so the position after it is either an empty slot or past the
    // last one; both must be refused.
    EXPECT_THROW(map.DeleteAt(map.FindKeyIndex(&a) + 1), CInternalError);
    EXPECT_THROW(map.DeleteAt(-1), CInternalError);
    EXPECT_THROW(map.GetValueAt(1000), CInternalError);
    EXPECT_THROW(map.GetNextPosition(-1), CInternalError);
    EXPECT_EQ(map.Get(&a), 1);

    CHashTable<CUnicodeString> set;
    set.Add(QStringLiteral("Script"));
    // Remove demands that the key is present and throws otherwise, whereas Delete merely returns
    // false.
    EXPECT_THROW(set.Remove(QStringLiteral("script")), CInternalError);
    EXPECT_EQ(set.GetCount(), 1);
    set.Remove(QStringLiteral("Script"));
    EXPECT_TRUE(set.IsEmpty());
}

TEST(HashTableTest, DeletingByTheKeyOfAnEntryItself)
{
    CMap<CUnicodeString, int> map;
    map.Add(QStringLiteral("x"), 1);
    map.Add(QStringLiteral("x"), 2);
    // The key passed in comes from an entry that this very call deletes. The second "x" must still
    // be matched once the first is gone.
    EXPECT_TRUE(map.Delete(map.GetKeyAt(map.FindKeyIndex(QStringLiteral("x")))));
    EXPECT_TRUE(map.IsEmpty());
}

TEST(HashTableTest, BehavesLikeAMultimapUnderRandomUse)
{
    // The fixed seed gives the same sequence of operations on each run, so a failure can be
    // repeated.
    std::mt19937 random(2024);
    CMap<int, int> map;
    std::multimap<int, int> model;
    for (int step = 0; step < 20000; ++step) {
        // Half of the keys crowd into bucket 0 to exercise the groups and rehashing.
        const int key = random() % 2 ? SameBucket(int(random() % 60)) : int(random() % 3000);
        // Two of the six cases add entries, so duplicates build up. The value is the step number,
        // which no other entry shares, so each entry can be told from its duplicates.
        switch (random() % 6) {
        case 0:
        case 1:
            map.Add(key, step);
            model.emplace(key, step);
            break;
        case 2:
            // SetAt is used only for absent keys, where it adds an entry. With duplicates present,
            // the model would have to know which of them was overwritten.
            if (!map.Has(key)) {
                map.SetAt(key, step);
                model.emplace(key, step);
            }
            break;
        case 3:
            EXPECT_EQ(map.Delete(key), model.erase(key) > 0);
            break;
        case 4:
            // The position may belong to any of several equal keys, so the matching model entry is
            // found by its value. That reads the map at p and must happen before DeleteAt.
            if (const int32_t p = map.FindKeyIndex(key); p >= 0) {
                auto range = model.equal_range(key);
                auto it =
                    std::find_if(range.first, range.second, [&](auto& e) { return e.second == map.GetValueAt(p); });
                ASSERT_NE(it, range.second);
                model.erase(it);
                map.DeleteAt(p);
            }
            break;
        case 5:
            EXPECT_EQ(map.Has(key), model.count(key) > 0);
            break;
        }
        // Emptying both halfway makes the second half run on slots that were already used.
        if (step == 10000) {
            map.DeleteAll();
            model.clear();
        }
    }
    ASSERT_EQ(map.GetCount(), int32_t(model.size()));
    // The two containers iterate in different orders, so the pairs are compared as sorted
    // multisets.
    std::multiset<std::pair<int, int>> seen;
    for (int32_t p : Positions(map))
        seen.emplace(map.GetKeyAt(p), map.GetValueAt(p));
    EXPECT_EQ(seen, (std::multiset<std::pair<int, int>>(model.begin(), model.end())));
    for (const auto& [key, value] : model) {
        std::multiset<int> found;
        for (int32_t p = map.FindKeyIndex(key); p >= 0; p = map.FindNextKeyIndex(p))
            found.insert(map.GetValueAt(p));
        EXPECT_EQ(found.size(), model.count(key)) << key;
    }
}

TEST(HashTableTest, StringHashIsStableAndPrimesGrow)
{
    // Files name sessions by these numbers: they must never change.
    EXPECT_EQ(HashKey(QString()), -2128831035);
    EXPECT_EQ(HashKey(QStringLiteral("Pellary")), 1077636994);
    EXPECT_EQ(HashKey(QString::fromUtf8("Grüße €")), 1414893378);
    // Only the characters count, not how the string was put together.
    EXPECT_EQ(HashKey(QStringLiteral("Pel") + QStringLiteral("lary")), HashKey(QStringLiteral("Pellary")));
    EXPECT_NE(HashKey(QStringLiteral("pellary")), HashKey(QStringLiteral("Pellary")));

    int32_t previous = 0;
    // Each prime found is the argument of the next call, so the whole growth sequence is checked.
    // Trial division can stop at the square root, because a larger divisor would have a smaller
    // partner.
    for (int32_t n = 31; n < 2000000; n = UpperPrimeNumber(n)) {
        const int32_t next = UpperPrimeNumber(n);
        EXPECT_GT(next, n);
        for (int32_t d = 2; d * d <= next; ++d)
            ASSERT_NE(next % d, 0) << next;
        previous = next;
    }
    EXPECT_GT(previous, 2000000);
}

TEST(HashTableTest, CellsAreReusedAndBlocksDouble)
{
    CFixedSizeAllocator cells(8, 8);
    std::vector<void*> taken;
    for (int i = 0; i < 16; ++i)
        taken.push_back(cells.Allocate());
    EXPECT_EQ(cells.GetBlockCount(), 1);
    taken.push_back(cells.Allocate());
    EXPECT_EQ(cells.GetBlockCount(), 2);
    // The 17 cells taken so far and these 32 make 49, one more than the 16 + 32 of the first two
    // blocks, so a third block is needed.
    for (int i = 0; i < 32; ++i)
        cells.Allocate();
    EXPECT_EQ(cells.GetBlockCount(), 3); // 16 + 32 + 64 cells

    cells.Free(taken[3]);
    // A freed cell is handed out again before an unused one is taken.
    EXPECT_EQ(cells.Allocate(), taken[3]);
    // This gives back the blocks themselves, so the pointers in taken must not be used from here
    // on.
    cells.FreeAll();
    EXPECT_EQ(cells.GetBlockCount(), 0);
    cells.Allocate();
    EXPECT_EQ(cells.GetBlockCount(), 1);

    CMap<int, int> map;
    for (int k = 0; k < 100000; ++k)
        map.Add(k, k);
    EXPECT_EQ(map.GetCount(), 100000);
}
