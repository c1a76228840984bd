/*
 * Checks the growable array CArray: its capacity rule, insertion, deletion, copying, moving,
 * searching, sorting and its refusal of misuse. Elements come in two kinds, those moved one by one
 * and those moved as a block, so the tests run on logging records as well as on strings, integers
 * and counted pointers. CLogged and CScriptObject write their ids into a vector owned by the test,
 * which turns the order of destruction into a list that can be compared. That vector is declared
 * before the array, since the elements still write to it when they are destroyed at the end of the
 * test.
 */
#include "Platform/Objects/Array.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/StringIntPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace
{
// A record (moved element by element) that logs its destruction, unless it was moved from.
struct CLogged
{
    int id = 0;
    // Null means that the destruction goes unlogged. The vector is borrowed and must outlive the
    // record.
    std::vector<int>* log = nullptr;

    CLogged() = default;
    CLogged(int i, std::vector<int>* l) : id(i), log(l) {}
    // A copy shares the log, so original and copy each report the id when they are destroyed.
    CLogged(const CLogged&) = default;
    // Taking the log pointer leaves the source silent, so shifting an element to another slot logs
    // nothing.
    CLogged(CLogged&& other) noexcept : id(other.id), log(std::exchange(other.log, nullptr)) {}
    CLogged& operator=(const CLogged&) = default;
    ~CLogged()
    {
        if (log)
            log->push_back(id);
    }
};
// Pins the paths under test: records must go through element moves, strings and integers through
// block moves, or the tests below would cover one path twice.
static_assert(!CArrayMovesAsBlock<CLogged>::value);
static_assert(CArrayMovesAsBlock<CUnicodeString>::value && CArrayMovesAsBlock<int>::value);

std::vector<int> Ids(const CArray<CLogged>& array)
{
    std::vector<int> ids;
    for (const CLogged& element : array)
        ids.push_back(element.id);
    return ids;
}

// Builds records with ids 0 to count - 1. Building may itself log destroyed temporaries, so a test
// that checks the log clears it after this call.
CArray<CLogged> MakeLogged(int count, std::vector<int>* log)
{
    CArray<CLogged> array;
    for (int i = 0; i < count; ++i)
        array.Add(CLogged(i, log));
    return array;
}

QStringList Texts(const CArray<CUnicodeString>& array)
{
    return QStringList(array.begin(), array.end());
}
} // namespace

TEST(ArrayTest, GrowthRuleGivesTheDocumentedCapacities)
{
    CArray<int> added;
    std::vector<int32_t> capacities;
    // 121 additions fill the last capacity exactly. Each step adds half the capacity but at least
    // 8: 16 + 8 = 24, 24 + 12 = 36, 81 + 40 = 121.
    for (int i = 0; i < 121; ++i) {
        added.Add(i);
        if (capacities.empty() || capacities.back() != added.GetCapacity())
            capacities.push_back(added.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 16, 24, 36, 54, 81, 121}));

    // The need wins when it exceeds the usual step (8 needing 100 gives 100), and a need that
    // already fits changes nothing (20 needing 3 stays 20).
    const struct
    {
        int32_t capacity, needed, expected;
    } cases[] = {
        {10, 11, 18}, {8, 100, 100}, {20, 20, 20}, {20, 3, 20}, {0, 1, 8}, {1000, 1001, 1500},
    };
    for (const auto& c : cases) {
        CArray<int> array;
        array.SetBufferSize(c.capacity);
        array.Grow(c.needed);
        EXPECT_EQ(array.GetCapacity(), c.expected) << c.capacity << " needing " << c.needed;
    }
    // Inserting and growing by SetSize follow the same rule.
    CArray<CUnicodeString> strings;
    strings.SetBufferSize(10);
    // Ten elements fill the buffer, so the insertion must grow it to 10 + 8 = 18, half of 10 being
    // below the minimum step.
    strings.SetSize(10);
    strings.InsertAt(QStringLiteral("x"), 5);
    EXPECT_EQ(strings.GetCapacity(), 18);
}

TEST(ArrayTest, DeleteAtDestroysLastFirstClosesTheGapAndKeepsTheCapacity)
{
    std::vector<int> log;
    CArray<CLogged> array = MakeLogged(6, &log);
    log.clear();
    const int32_t capacity = array.GetCapacity();

    // A count of zero is allowed and touches no element.
    array.DeleteAt(2, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Ids(array), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Destruction runs from index 3 down to 1. Records 4 and 5 move down to close the gap, which
    // logs nothing because a moved-from record has lost its log.
    array.DeleteAt(1, 3);
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Ids(array), (std::vector<int>{0, 4, 5}));

    log.clear();
    array.DeleteAt(0, array.GetSize());
    EXPECT_EQ(log, (std::vector<int>{5, 4, 0}));
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), capacity);
}

TEST(ArrayTest, InsertAtMovesRecordsAndStringsUpWithoutLosingAny)
{
    std::vector<int> log;
    CArray<CLogged> records = MakeLogged(8, &log); // full: the insertions reallocate and shift
    // Capacity 8 becomes 16 here, so the two later insertions work in the same buffer, one
    // shifting the records from index 5 up and one appending.
    records.InsertAt(CLogged(100, &log), 0);
    records.InsertAt(CLogged(101, &log), 5);
    records.InsertAt(CLogged(102, &log), records.GetSize());
    EXPECT_EQ(Ids(records), (std::vector<int>{100, 0, 1, 2, 3, 101, 4, 5, 6, 7, 102}));

    CArray<CUnicodeString> strings{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The list goes from a b c to a x b c, x b c and x b c y. Index 3 equals the size at the last
    // step and so appends.
    strings.InsertAt(QStringLiteral("x"), 1);
    strings.DeleteAt(0);
    strings.InsertAt(QStringLiteral("y"), 3);
    EXPECT_EQ(Texts(strings), (QStringList{"x", "b", "c", "y"}));
}

TEST(ArrayTest, AddingOrInsertingAnOwnElementSurvivesTheReallocation)
{
    CArray<CUnicodeString> strings;
    for (int i = 0; i < 8; ++i)
        strings.Add(QString::number(i));
    ASSERT_EQ(strings.GetSize(), strings.GetCapacity());
    // The argument refers into the buffer that this call replaces, so its value has to be secured
    // before the old buffer goes.
    strings.Add(strings[3]);
    // Nine elements fit in 16 slots, so nothing is reallocated, but the shift carries the argument
    // from index 7 to 8. Reading its old place after the shift would insert "6".
    strings.InsertAt(strings[7], 0);
    EXPECT_EQ(strings[8], QStringLiteral("7"));
    EXPECT_EQ(strings[0], QStringLiteral("7"));
    EXPECT_EQ(strings[9], QStringLiteral("3"));

    std::vector<int> log;
    CArray<CLogged> records = MakeLogged(8, &log);
    records.Add(records[2]);
    // The argument at index 4 lies above the insertion point and shifts too; read too late, it
    // would give 3 instead of 4.
    records.InsertAt(records[4], 1);
    EXPECT_EQ(Ids(records), (std::vector<int>{0, 4, 1, 2, 3, 4, 5, 6, 7, 2}));
}

TEST(ArrayTest, SetSizeGrowsWithEmptyElementsAndShrinksByDeleting)
{
    CArray<CUnicodeString> strings{QStringLiteral("a")};
    EXPECT_EQ(strings.SetSize(3), 3);
    EXPECT_EQ(Texts(strings), (QStringList{"a", "", ""}));
    CArray<int> numbers;
    // New integers must be zero, not whatever the buffer happened to hold.
    numbers.SetSize(20);
    EXPECT_TRUE(std::all_of(numbers.begin(), numbers.end(), [](int n) { return n == 0; }));

    std::vector<int> log;
    CArray<CLogged> records = MakeLogged(5, &log);
    log.clear();
    // Shrinking destroys in the same order as DeleteAt, here from index 4 down to 2.
    records.SetSize(2);
    EXPECT_EQ(log, (std::vector<int>{4, 3, 2}));
}

TEST(ArrayTest, CopyToReallocatesOnlyATargetThatIsTooSmall)
{
    CArray<CUnicodeString> source{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    source.SetBufferSize(20);

    // Source and target are the same array, so clearing the target first would lose the elements.
    source.CopyTo(source);
    EXPECT_EQ(Texts(source), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(source.GetCapacity(), 20);

    CArray<CUnicodeString> large;
    large.SetBufferSize(50);
    large.Add(QStringLiteral("old"));
    source.CopyTo(large);
    EXPECT_EQ(Texts(large), Texts(source));
    EXPECT_EQ(large.GetCapacity(), 50);

    CArray<CUnicodeString> small{QStringLiteral("old")};
    // A target that is too small gets room for exactly the 3 copied elements, with neither the
    // reserve of the growth rule nor the source's capacity of 20.
    source.CopyTo(small);
    EXPECT_EQ(Texts(small), Texts(source));
    EXPECT_EQ(small.GetCapacity(), 3);

    small[0] = QStringLiteral("changed");
    EXPECT_EQ(source[0], QStringLiteral("a"));

    CArray<CUnicodeString> assigned;
    assigned = source;
    EXPECT_TRUE(assigned.IsEqual(source));
}

TEST(ArrayTest, MoveFromTakesTheBufferAndLeavesTheSourceWithout)
{
    std::vector<int> log;
    CArray<CLogged> source = MakeLogged(3, &log);
    CArray<CLogged> target = MakeLogged(2, &log);
    log.clear();
    const CLogged* buffer = source.GetData();

    // The target's own two records are destroyed last first, and the source's buffer changes
    // hands. The equal address shows that the three records stayed where they were.
    target.MoveFrom(source);
    EXPECT_EQ(log, (std::vector<int>{1, 0}));
    EXPECT_EQ(target.GetData(), buffer);
    EXPECT_EQ(Ids(target), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(source.GetSize(), 0);
    EXPECT_EQ(source.GetCapacity(), 0);
    EXPECT_EQ(source.GetData(), nullptr);

    log.clear();
    // Moving an array into itself must do nothing, since releasing the target's elements would
    // destroy the very ones to be taken.
    target.MoveFrom(target);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(target.GetSize(), 3);
}

TEST(ArrayTest, FindComparesExactlyFromTheStartIndex)
{
    CArray<CUnicodeString> names{QStringLiteral("Page"), QStringLiteral("page"), QStringLiteral("Page")};
    EXPECT_EQ(names.Find(QStringLiteral("page")), 1);
    EXPECT_EQ(names.Find(QStringLiteral("Page"), 1), 2);
    // A start index equal to the size is allowed and finds nothing; one beyond it is an error, as
    // the misuse test shows.
    EXPECT_EQ(names.Find(QStringLiteral("Page"), 3), -1);
    EXPECT_EQ(names.Find(QStringLiteral("PAGE")), -1);
    EXPECT_TRUE(names.Has(QStringLiteral("page")));

    CArray<CStringIntPair> members{{QStringLiteral("Name"), 0}, {QStringLiteral("Save"), 1}};
    EXPECT_EQ(members.Find({QStringLiteral("Save"), 1}), 1);
    // Both parts of a pair have to match, so the right string with another number is not found.
    EXPECT_EQ(members.Find({QStringLiteral("Save"), 0}), -1);

    CArray<CUnicodeString> same{QStringLiteral("Page"), QStringLiteral("page"), QStringLiteral("Page")};
    EXPECT_TRUE(names.IsEqual(same));
    same[2] = QStringLiteral("PAGE");
    EXPECT_FALSE(names.IsEqual(same));
    same.DeleteAt(2);
    EXPECT_FALSE(names.IsEqual(same));
}

TEST(ArrayTest, MisuseIsAnInternalErrorAndChangesNothing)
{
    std::vector<int> log;
    CArray<CLogged> array = MakeLogged(3, &log);
    log.clear();
    // Its null log keeps copies of this record silent, so the log speaks for the array's own
    // elements alone.
    const CLogged extra(9, nullptr);
    // The calls run one after another on the same array, so each must leave it intact for the
    // next. Position 4 is refused even with a count of 0, and a buffer of 2 because it cannot hold
    // the 3 elements.
    const std::vector<std::function<void()>> misuses = {
        [&] { array.DeleteAt(-1, 1); },  [&] { array.DeleteAt(0, -1); },    [&] { array.DeleteAt(2, 2); },
        [&] { array.DeleteAt(4, 0); },   [&] { array.InsertAt(extra, 4); }, [&] { array.InsertAt(extra, -1); },
        [&] { (void)array[3]; },         [&] { (void)array[-1]; },          [&] { array.SetSize(-1); },
        [&] { array.SetBufferSize(2); },
    };
    for (size_t i = 0; i < misuses.size(); ++i)
        EXPECT_THROW(misuses[i](), CInternalError) << "misuse " << i;
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Ids(array), (std::vector<int>{0, 1, 2}));

    CArray<int> numbers{1, 2, 3};
    EXPECT_THROW(numbers.Find(1, 4), CInternalError);
    EXPECT_THROW(numbers.Find(1, -1), CInternalError);
}

namespace
{
std::vector<int> Shaped(const std::string& shape, int n)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::vector<int> values(n);
    for (int i = 0; i < n; ++i) {
        if (shape == "random")
            values[i] = int(random() % 1000000);
        else if (shape == "sorted")
            values[i] = i;
        else if (shape == "reversed")
            values[i] = n - i;
        else if (shape == "equal")
            values[i] = 7;
        else if (shape == "three values")
            values[i] = int(random() % 3);
        else if (shape == "organ pipe")
            values[i] = std::min(i, n - i);
        else if (shape == "sawtooth")
            values[i] = i % 17;
    }
    return values;
}
} // namespace

TEST(ArrayTest, QuickSortOrdersEveryShapeOfInput)
{
    for (const char* shape : {"random", "sorted", "reversed", "equal", "three values", "organ pipe", "sawtooth"}) {
        // The sizes 8, 9 and 10 lie around the limit up to which a range is sorted by selection
        // alone; 0 and 1 leave nothing to compare.
        for (int n : {0, 1, 2, 3, 8, 9, 10, 17, 100, 1000, 30000}) {
            const std::vector<int> values = Shaped(shape, n);
            CArray<int> array;
            for (int v : values)
                array.Add(v);
            array.QuickSort();
            std::vector<int> expected = values;
            std::sort(expected.begin(), expected.end());
            EXPECT_TRUE(std::equal(array.begin(), array.end(), expected.begin(), expected.end()))
                << shape << ", " << n << " elements";
        }
    }
}

TEST(ArrayTest, QuickSortKeepsEveryRecordAmongEqualKeys)
{
    struct CKeyed
    {
        int key;
        int tag;
    };
    for (int n : {9, 50, 1000}) {
        CArray<CKeyed> array;
        // Even indices get key 0 and odd ones key 1. With n = 9 there are (9 + 1) / 2 = 5 zeros,
        // which must end up at indices 0 to 4.
        for (int i = 0; i < n; ++i)
            array.Add({i % 2, i});
        array.QuickSort([](const CKeyed& a, const CKeyed& b) { return a.key < b.key; });
        std::vector<int> tags;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(array[i].key, i < (n + 1) / 2 ? 0 : 1) << n << " at " << i;
            tags.push_back(array[i].tag);
        }
        // The order among equal keys is left open, so the tags are sorted before the check. A
        // record lost or doubled by the sort would then show as a gap or a repeat.
        std::sort(tags.begin(), tags.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(tags[i], i);
    }
}

TEST(ArrayTest, ShortRangesAreSortedBySelectionAlone)
{
    // A selection pass over n elements makes exactly n(n-1)/2 comparisons.
    for (int n = 2; n <= 9; ++n) {
        // The keys are a permutation, 0 5 2 7 4 1 6 3 for n = 8, except that n = 5 makes them all
        // 0.
        CArray<int> array;
        for (int i = 0; i < n; ++i)
            array.Add((i * 5) % n);
        int comparisons = 0;
        array.QuickSort([&](int a, int b) {
            ++comparisons;
            return a < b;
        });
        EXPECT_TRUE(std::is_sorted(array.begin(), array.end()));
        // Eight elements take 8 * 7 / 2 = 28 comparisons. Nine is past the limit, so there only
        // the order is checked.
        if (n <= 8) {
            EXPECT_EQ(comparisons, n * (n - 1) / 2) << n;
        }
    }
}

TEST(ArrayTest, QuickSortTakesABooleanOrAThreeWayComparison)
{
    CArray<CUnicodeString> names{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("A")};
    names.QuickSort();
    EXPECT_EQ(Texts(names), (QStringList{"A", "B", "a", "b"})); // with case: capitals first

    // An int result is read by its sign. Taken as a boolean, a negative result would count as true
    // just like a positive one.
    names.QuickSort([](const CUnicodeString& a, const CUnicodeString& b) { return b.compare(a); });
    EXPECT_EQ(Texts(names), (QStringList{"b", "a", "B", "A"})); // descending

    int (*compare)(const int&, const int&) = [](const int& a, const int& b) { return a - b; };
    // Eleven numbers exceed the selection limit, so the plain function pointer also serves the
    // partitioning, with the two sevens as equal keys.
    CArray<int> numbers{5, -3, 12, 0, 7, 7, -8, 1, 4, 2, 9};
    numbers.QuickSort(compare);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

namespace
{
class CScriptObject : public IObject
{
public:
    // The vector is written to by the destructor, so it must outlive the last reference to the
    // object.
    CScriptObject(int id, std::vector<int>* released) : m_id(id), m_released(released) {}
    ~CScriptObject() override { m_released->push_back(m_id); }

private:
    int m_id;
    std::vector<int>* m_released;
};
} // namespace

TEST(ArrayTest, CountedPointersHoldOneReferenceEachWhileTheyMove)
{
    std::vector<int> released;
    std::vector<CScriptObject*> objects;
    {
        CArray<CPtr<CScriptObject>> array;
        for (int i = 0; i < 9; ++i) {
            // The local pointer gives up its reference at the end of each pass, leaving the array
            // as the only holder. The raw pointers in objects are therefore valid only while the
            // array keeps the element.
            CPtr<CScriptObject> object = MakeObject<CScriptObject>(i, &released);
            objects.push_back(object.Get());
            array.InsertAt(object, 0); // shifts and reallocates as a block
        }
        // A block move must neither add nor drop references; a count other than 1 would mean a
        // later leak or an early release.
        for (CScriptObject* object : objects)
            EXPECT_EQ(object->RefCount(), 1);
        // Inserting at the front left the order 8 7 6 5 4 3 2 1 0. Without indices 2 to 4 it is 8
        // 7 3 2 1 0, so index 2 holds object 3.
        array.DeleteAt(2, 3); // objects 6, 5, 4, released last first
        EXPECT_EQ(released, (std::vector<int>{4, 5, 6}));
        EXPECT_EQ(array[2].Get(), objects[3]);
        released.clear();
    }
    // Leaving the block destroyed the array from its last element to its first, which gives
    // ascending ids.
    EXPECT_EQ(released, (std::vector<int>{0, 1, 2, 3, 7, 8}));
}
