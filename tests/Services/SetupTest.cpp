/*
 * Checks how settings of several types are turned into stored text and read back. A test writes
 * through one setting object and then reads through another, or stores raw text and looks at what
 * the typed getter makes of it. The same group and value names tie the objects together, so the
 * stored text is the only thing they share. Plain settings read the store again on each Get, while
 * the cached kinds keep the first value they saw or were given, which is why the order of Store,
 * Get and Set matters in the cached tests.
 */
#include "Services/Settings/Setup.h"

#include "Platform/Objects/Exceptions.h"

#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
class SetupTest : public TempHomeTest
{
protected:
    // Writes a text directly, as another program or a hand edit would.
    static void Store(const QString& name, const QString& text)
    {
        // Goes through the string setting because it stores text without conversion, so text that
        // is invalid for another type can be planted under the same name.
        CSetup<CUnicodeString>(QStringLiteral("Test"), name, {}).Set(text);
    }

    // Runs three phases on one name: absent, good values, then bad texts. The same object sees
    // what Store wrote behind its back, so this helper suits only settings that do not cache.
    template <class T>
    static void ExpectRoundTripAndDefaults(const T& defaultValue, const QList<T>& values, const QStringList& badTexts)
    {
        // Each call uses a value of its own, so that it starts absent.
        const QString name = QStringLiteral("Value%1").arg(++s_values);
        const CSetup<T> setting(QStringLiteral("Test"), name, defaultValue);
        EXPECT_EQ(setting.Get(), defaultValue) << "absent";
        for (const T& value : values) {
            setting.Set(value);
            EXPECT_EQ(setting.Get(), value) << qPrintable(setting.GetString());
        }
        for (const QString& text : badTexts) {
            Store(name, text);
            EXPECT_EQ(setting.Get(), defaultValue) << qPrintable(text);
        }
    }

    // Belongs to the class and not to the template, so the calls for bool, int32_t and the rest
    // draw from one counter and never share a name.
    static inline int s_values = 0;

    // The list starts with one element, so a Get that left its argument alone on bad text would
    // return one element and fail a case that expects none.
    template <class A>
    static A ReadList(const QString& stored)
    {
        Store(QStringLiteral("List"), stored);
        A list{typename A::value_type()};
        CSetupArray<A>(QStringLiteral("Test"), QStringLiteral("List")).Get(list);
        return list;
    }
};

template <class T>
QList<T> ToList(const CArray<T>& array)
{
    return QList<T>(array.begin(), array.end());
}
} // namespace

TEST_F(SetupTest, ValuesReadBackAndTextsThatDoNotConvertGiveTheDefault)
{
    ExpectRoundTripAndDefaults<bool>(true, {false, true}, {QString(), QStringLiteral("yes"), QStringLiteral("2")});
    // 2147483648 is one above the largest int32_t, and a leading space alone is enough to make a
    // number unreadable.
    ExpectRoundTripAndDefaults<int32_t>(
        -1, {0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
        {QString(), QStringLiteral("12a"), QStringLiteral("2147483648"), QStringLiteral(" 5")});
    ExpectRoundTripAndDefaults<uint32_t>(7, {0, std::numeric_limits<uint32_t>::max()},
                                         {QStringLiteral("-1"), QStringLiteral("4294967296"), QStringLiteral("x")});
    // Strings have no unreadable text, hence the empty last list. A stored empty string counts as
    // present and does not bring back the default.
    ExpectRoundTripAndDefaults<CUnicodeString>(
        QStringLiteral("BatchTypes.xml"), {QString(), QStringLiteral("a,b;c\\d \"q\""), QStringLiteral("@at")}, {});
    const CTime start = CTime::FromDateTime(QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC));
    // The file time is a whole number of seconds, 2012-03-07 07:45:09 UTC. The second bad text has
    // the right shape but names month 13.
    ExpectRoundTripAndDefaults<CTime>(start, {CTime::FromFileTime(129755799090000000ull)},
                                      {QStringLiteral("yesterday"), QStringLiteral("2012-13-01T00:00:00Z")});
    // A rectangle needs exactly four numbers: three, five or a letter among them give the default.
    ExpectRoundTripAndDefaults<QRect>(
        QRect(), {QRect(10, 20, 300, 400), QRect(QPoint(-5, -5), QPoint(-1, -1))},
        {QStringLiteral("1 2 3"), QStringLiteral("1 2 3 4 5"), QStringLiteral("1 2 3 x")});
}

TEST_F(SetupTest, CachedSettingKeepsItsFirstValueAndWritesThrough)
{
    Store(QStringLiteral("Server"), QStringLiteral("http://old"));
    const CCacheSetup<CUnicodeString> cached(QStringLiteral("Test"), QStringLiteral("Server"), {});
    // This first Get fills the cache. Without it the next Store would be picked up and the check
    // after it would fail.
    EXPECT_EQ(cached.Get(), QStringLiteral("http://old"));
    Store(QStringLiteral("Server"), QStringLiteral("http://changed"));
    EXPECT_EQ(cached.Get(), QStringLiteral("http://old"));

    cached.Set(QStringLiteral("http://new"));
    EXPECT_EQ(cached.Get(), QStringLiteral("http://new"));
    // A fresh uncached setting reads the store itself, which proves that Set did more than update
    // the cache.
    EXPECT_EQ(CSetup<CUnicodeString>(QStringLiteral("Test"), QStringLiteral("Server"), {}).Get(),
              QStringLiteral("http://new"));

    // A cached setting first used through Set never reads the stored value.
    const CCacheSetup<int32_t> counter(QStringLiteral("Test"), QStringLiteral("Counter"), 3);
    counter.Set(4);
    Store(QStringLiteral("Counter"), QStringLiteral("9"));
    EXPECT_EQ(counter.Get(), 4);
}

TEST_F(SetupTest, EnumerationIsStoredByNameAndUnknownNamesGiveTheDefault)
{
    static const CEnumItem scales[] = {{0, "Tiny"}, {1, "Small"}, {2, "Large"}, {0, nullptr}};
    const CCacheSetupEnum scale(QStringLiteral("Test"), QStringLiteral("Scale"), 1, scales);
    // The number 2 is stored as its name, Large. Number 9 has no name in the table, so Set throws.
    scale.Set(2);
    EXPECT_EQ(CSetup<CUnicodeString>(QStringLiteral("Test"), QStringLiteral("Scale"), {}).Get(),
              QStringLiteral("Large"));
    EXPECT_THROW(scale.Set(9), CInternalError);

    // Names match without regard to case; an unknown or empty name gives the default 1. Each round
    // builds a new object because scale still holds its cached 2.
    for (const auto& [stored, expected] : {std::pair{"tiny", 0}, {"LARGE", 2}, {"Huge", 1}, {"", 1}}) {
        Store(QStringLiteral("Scale"), QString::fromLatin1(stored));
        EXPECT_EQ(CCacheSetupEnum(QStringLiteral("Test"), QStringLiteral("Scale"), 1, scales).Get(), expected)
            << stored;
    }
}

TEST_F(SetupTest, TextListsAreEscapedJoinedAndSplitBack)
{
    const CSetupArray<CArray<CUnicodeString>> setting(QStringLiteral("Test"), QStringLiteral("List"));
    // Commas and backslashes inside an element get a backslash in front, and the empty third
    // element shows only as the trailing comma.
    setting.Set(CArray<CUnicodeString>{QStringLiteral("a,b"), QStringLiteral("c\\d"), QString()});
    EXPECT_EQ(setting.GetString(), QStringLiteral("a\\,b,c\\\\d,"));
    CArray<CUnicodeString> list;
    setting.Get(list);
    EXPECT_EQ(ToList(list), (QList<QString>{QStringLiteral("a,b"), QStringLiteral("c\\d"), QString()}));

    // Empty text means no elements, while a lone comma means two empty ones. A backslash takes the
    // next character literally, so one at the very end has nothing to escape and voids the whole
    // list.
    const struct
    {
        QString stored;
        QList<QString> expected;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral(","), {QString(), QString()}},
        {QStringLiteral("a,"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\\a\\\\"), {QStringLiteral("a\\")}},
        {QStringLiteral("a,b\\"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToList(ReadList<CArray<CUnicodeString>>(c.stored)), c.expected) << qPrintable(c.stored);
}

TEST_F(SetupTest, NumberAndBandListsAreEmptyWhenAnyElementDoesNotConvert)
{
    // One bad element discards the good ones too: 1,2,x gives nothing, not 1 and 2. An empty
    // element is not a number either.
    const struct
    {
        QString stored;
        QList<int32_t> expected;
    } numbers[] = {
        {QStringLiteral("1,2"), {1, 2}}, {QStringLiteral("-7"), {-7}}, {QStringLiteral("1,2,x"), {}},
        {QStringLiteral(","), {}},       {QStringLiteral("1,"), {}},   {QStringLiteral("99999999999"), {}},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(ToList(ReadList<CArray<int32_t>>(c.stored)), c.expected) << qPrintable(c.stored);

    EXPECT_EQ(ToList(ReadList<CArray<CReBarBandPosition>>(QStringLiteral("[59392 250 1 0],[59393 0 0 1]"))),
              (QList<CReBarBandPosition>{{59392, 250, true, false}, {59393, 0, false, true}}));
    // Any nonzero number in the last two places reads as true, here 7 and -3, though Set writes
    // only 1 or 0.
    EXPECT_EQ(ToList(ReadList<CArray<CReBarBandPosition>>(QStringLiteral("[1 2 7 -3]"))),
              (QList<CReBarBandPosition>{{1, 2, true, true}}));
    for (const QString& bad : {QStringLiteral("[59392 250 1 0],[59393 0 0]"), QStringLiteral("59392 250 1 0"),
                               QStringLiteral("[1 2 3 4] x")})
        EXPECT_TRUE(ReadList<CArray<CReBarBandPosition>>(bad).IsEmpty()) << qPrintable(bad);

    const CSetupArray<CArray<CReBarBandPosition>> bands(QStringLiteral("Test"), QStringLiteral("Bands"));
    bands.Set(CArray<CReBarBandPosition>{{59392, 250, true, false}, {-1, 0, false, true}});
    EXPECT_EQ(bands.GetString(), QStringLiteral("[59392 250 1 0],[-1 0 0 1]"));
}

TEST_F(SetupTest, CachedListIsCopiedOutAndWrittenThrough)
{
    Store(QStringLiteral("Tasks"), QStringLiteral("4,5"));
    const CCacheSetupArray<CArray<int32_t>> cached(QStringLiteral("Test"), QStringLiteral("Tasks"));
    CArray<int32_t> list;
    cached.Get(list);
    EXPECT_EQ(ToList(list), (QList<int32_t>{4, 5}));
    Store(QStringLiteral("Tasks"), QStringLiteral("6"));
    // Changing the caller's list must not reach the cache: the next Get replaces the contents with
    // 4 and 5, dropping 99 and ignoring the stored 6.
    list.Add(99);
    cached.Get(list);
    EXPECT_EQ(ToList(list), (QList<int32_t>{4, 5}));
    cached.Set(CArray<int32_t>{8});
    EXPECT_EQ(CSetup<CUnicodeString>(QStringLiteral("Test"), QStringLiteral("Tasks"), {}).Get(), QStringLiteral("8"));
}
