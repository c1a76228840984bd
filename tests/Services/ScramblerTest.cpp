/*
 * Checks the scrambling of texts by XOR with one of three keys and the text form of those keys. A
 * scrambled text is twice as long as its source: the changed units come first, then one digit per
 * unit, 0 to 2, naming the key used. Reading back needs those digits, and a text without that form
 * is returned as it is.
 */
#include "Services/Text/Scrambler.h"

#include <gtest/gtest.h>

namespace
{
// Keys under which "A" defeats the first key (A ^ A = 0) and the second (A ^ z = ";"), and "B" defeats
// the first key via ";".
CScrambleKeys CollidingKeys()
{
    CScrambleKeys keys;
    for (int i = 0; i < CScrambleKeys::Length; ++i) {
        keys.key[0][i] = u'A';
        keys.key[1][i] = char16_t(u'A' ^ u';');
        keys.key[2][i] = char16_t(0x1234 + i);
    }
    // At position 5 "B" now turns into ";" under the first key, while the second gives "8" and is
    // taken.
    keys.key[0][5] = char16_t(u'B' ^ u';');
    return keys;
}

// Every UTF-16 unit at every key position: text j starts with j fillers, then holds all 65536 units.
QStringList AllUnitsAtAllPositions()
{
    QStringList texts;
    for (int j = 0; j < CScrambleKeys::Length; ++j) {
        // The fillers shift the units along, so unit 0 stands at index 0 in the first text, at 1
        // in the second, and so on.
        QString text(j, QChar(u'x'));
        for (uint unit = 0; unit <= 0xFFFF; ++unit)
            text += QChar(char16_t(unit));
        texts << text;
    }
    return texts;
}
} // namespace

TEST(ScramblerTest, EveryUnitAtEveryPositionRoundTripsAndTheFormHoldsDigits)
{
    const QStringList texts = AllUnitsAtAllPositions();
    for (const CScrambleKeys& keys : {CollidingKeys(), MakeRandomScrambleKeys()}) {
        for (const QString& text : texts) {
            const QString scrambled = ScrambleText(text, true, keys);
            // Asserted first, since the digits are taken from the second half.
            ASSERT_EQ(scrambled.size(), 2 * text.size());
            const QStringView digits = QStringView(scrambled).mid(text.size());
            EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'2'; }));
            EXPECT_EQ(ScrambleText(scrambled, false, keys), text);
        }
    }
}

TEST(ScramblerTest, KeysAreChosenInTurnWhenAUnitWouldBecomeZeroOrSemicolon)
{
    const CScrambleKeys keys = CollidingKeys();
    // Position 0: "A" defeats keys 0 and 1; "B" goes with key 0. Position 5: "B" defeats key 0 only.
    const QString scrambled = ScrambleText(QStringLiteral("AB   B"), true, keys);
    EXPECT_EQ(scrambled.mid(6), QStringLiteral("200001"));
    EXPECT_EQ(scrambled[0], QChar(char16_t(u'A' ^ 0x1234)));
    EXPECT_FALSE(scrambled.left(6).contains(u';'));
    EXPECT_FALSE(scrambled.left(6).contains(QChar(0)));
}

TEST(ScramblerTest, RandomKeysNeverGiveZeroOrSemicolon)
{
    for (int round = 0; round < 20; ++round) {
        const CScrambleKeys keys = MakeRandomScrambleKeys();
        const QString scrambled = ScrambleText(AllUnitsAtAllPositions().constFirst(), true, keys);
        // Only the first half holds scrambled units.
        const QStringView units = QStringView(scrambled).left(scrambled.size() / 2);
        EXPECT_FALSE(units.contains(u';'));
        EXPECT_FALSE(units.contains(QChar(0)));
    }
}

TEST(ScramblerTest, TextsNotInScrambledFormComeBackUnchanged)
{
    const CScrambleKeys keys = MakeRandomScrambleKeys();
    // These fail by odd length, a digit above 2, or letters in the second half. The Arabic-Indic
    // digits are digits to Unicode, but not the characters 0 to 2.
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("ab13"), QStringLiteral("ab0x"),
                                QStringLiteral("ab\u0661\u0660"), QStringLiteral("secret")})
        EXPECT_EQ(ScrambleText(text, false, keys), text) << qPrintable(text);
    EXPECT_EQ(ScrambleText(QString(), true, keys), QString());
}

TEST(ScramblerTest, KeysTextFormRoundTripsAndRefusesDamagedText)
{
    const CScrambleKeys keys = CollidingKeys();
    EXPECT_EQ(ScrambleKeysFromText(ScrambleKeysToText(keys)), keys);
    const QString good = ScrambleKeysToText(keys);
    // Empty, one character short, one group too many, a letter that is no hex digit, and a "0x"
    // prefix, which common number parsers accept.
    for (const QString& bad : {QString(), good.left(good.size() - 1), good + QStringLiteral(" 00"),
                               QString(good).replace(0, 1, u'g'), QString(good).replace(0, 2, QStringLiteral("0x"))})
        EXPECT_FALSE(ScrambleKeysFromText(bad).has_value()) << qPrintable(bad);
}
