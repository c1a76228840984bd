/*
 * Scrambles text by XOR with one of three repeating keys and appends a digit for each unit that
 * tells which key was used. Unscrambling reads those digits to apply the same key again, so it
 * needs the very keys that scrambled the text. The other functions turn keys into text and back,
 * and draw new keys that suit the scrambler's choice.
 */
#include "Services/Text/Scrambler.h"

#include <QRandomGenerator>

namespace
{
bool IsUsableUnit(char16_t unit)
{
    // These two values make the scrambler try its next key.
    return unit != 0 && unit != u';';
}
} // namespace

CUnicodeString ScrambleText(const CUnicodeString& text, bool scramble, const CScrambleKeys& keys)
{
    constexpr int m = CScrambleKeys::Length;
    if (scramble) {
        const qsizetype n = text.size();
        CUnicodeString result(2 * n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t clear = text[i].unicode();
            int used = 0;
            // With the key unit "A" (0x41), a clear "A" gives 0 and a clear "z" (0x7A) gives 0x3B,
            // which is ";"; both move on to the second key.
            char16_t unit = clear ^ keys.key[0][i % m];
            if (!IsUsableUnit(unit)) {
                used = 1;
                unit = clear ^ keys.key[1][i % m];
                if (!IsUsableUnit(unit)) {
                    used = 2;
                    // The third result is taken untested. Keys from MakeRandomScrambleKeys never
                    // get this far, as they defeat a clear unit with one key at most.
                    unit = clear ^ keys.key[2][i % m];
                }
            }
            result[i] = QChar(unit);
            // The digit for position i stands n units later, so "ab" becomes two scrambled units
            // followed by two digits.
            result[n + i] = QChar(char16_t(u'0' + used));
        }
        return result;
    }

    if (text.isEmpty() || text.size() % 2 != 0)
        return text;
    const qsizetype n = text.size() / 2;
    CUnicodeString clear(n, Qt::Uninitialized);
    for (qsizetype j = 0; j < n; ++j) {
        const char16_t digit = text[n + j].unicode();
        // One wrong digit anywhere gives back the whole input, dropping what was decoded so far.
        // The check also keeps the key index within 0 to 2.
        if (digit < u'0' || digit > u'2')
            return text;
        clear[j] = QChar(char16_t(text[j].unicode() ^ keys.key[digit - u'0'][j % m]));
    }
    return clear;
}

CUnicodeString ScrambleKeysToText(const CScrambleKeys& keys)
{
    QStringList groups;
    for (const auto& key : keys.key) {
        QString group;
        for (char16_t unit : key)
            group += QStringLiteral("%1").arg(uint(unit), 4, 16, QLatin1Char('0'));
        groups << group;
    }
    return groups.join(u' ');
}

std::optional<CScrambleKeys> ScrambleKeysFromText(const CUnicodeString& text)
{
    // Extra blanks between or around the groups do no harm, but there must be exactly three groups
    // of full length.
    const QStringList groups = text.split(u' ', Qt::SkipEmptyParts);
    if (groups.size() != 3)
        return std::nullopt;
    CScrambleKeys keys;
    for (int k = 0; k < 3; ++k) {
        if (groups[k].size() != 4 * CScrambleKeys::Length)
            return std::nullopt;
        for (int i = 0; i < CScrambleKeys::Length; ++i) {
            char16_t unit = 0;
            for (QChar c : QStringView(groups[k]).mid(4 * i, 4)) {
                const int digit = QStringView(u"0123456789abcdef").indexOf(c.toLower());
                if (digit < 0)
                    return std::nullopt;
                // Four digits fill the 16 bits exactly: "0041" gives 0x41.
                unit = char16_t(unit * 16 + digit);
            }
            keys.key[k][i] = unit;
        }
    }
    return keys;
}

CScrambleKeys MakeRandomScrambleKeys()
{
    // A clear unit defeats a key (gives 0 or ";") only when it is the key itself or the key XOR ";". Where
    // these pairs of the three keys do not meet, every clear unit is defeated by one key at most.
    const auto defeatedBy = [](char16_t key) { return std::array<char16_t, 2>{key, char16_t(key ^ u';')}; };
    QRandomGenerator* random = QRandomGenerator::system();
    CScrambleKeys keys;
    for (int i = 0; i < CScrambleKeys::Length; ++i) {
        QList<char16_t> taken;
        for (int k = 0; k < 3; ++k) {
            char16_t unit;
            do {
                // The upper bound is exclusive, so units run from 0x21 to 0x7E.
                unit = char16_t(random->bounded(0x21, 0x7F));
            } while (taken.contains(defeatedBy(unit)[0]) || taken.contains(defeatedBy(unit)[1]));
            keys.key[k][i] = unit;
            taken << defeatedBy(unit)[0] << defeatedBy(unit)[1];
        }
    }
    return keys;
}
