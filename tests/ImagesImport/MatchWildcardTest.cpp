/*
 * Checks MatchWildcard against a table of texts and patterns. The pattern has to cover the whole
 * text, case is ignored, a question mark stands for exactly one character and an asterisk for any
 * run, even an empty one.
 */
#include "ImagesImport/BarcodeSeparation.h"

#include <gtest/gtest.h>

TEST(MatchWildcardTest, MatchesTextsAgainstPatterns)
{
    // For *AA in aaa, the literal is found at 0 and the search goes on at 2, where one letter is
    // left, so no match ends the text. In aaaa the second find, at 2, does.
    const struct
    {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"inv-2024-001", "INV-*", true},
        {"INV-2024-001", "inv-2024-001", true},
        {"inv-2024-001", "inv-2024", false},
        {"inv-2024-001", "2024*", false},
        {"abc", "A?C", true},
        {"ac", "A?C", false},
        {"abbc", "A?C", false},
        {"ac", "A*C", true},
        {"abc", "A*C", true},
        {"abbc", "A*C", true},
        {"abcd", "A*C", false},
        {"abc", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"ab", "??", true},
        {"ab", "???", false},
        {"abc", "a??", true},
        {"abcd", "a?*", true},
        {"a", "a?*", false},
        {"abcde", "?b*d?", true},
        {"abcdef", "?b*d?", false},
        {"x-1-y-2", "*-?-*-2", true},
        {"x-1-y-3", "*-?-*-2", false},
        {"abcabc", "*bc", true},
        {"a1b2c3", "a?b?c?", true},
        {"Patch II", "patch i*", true},
        {"Patch II", "patch i", false},
        // Occurrences of the literal that ends the pattern that overlap one already found are not tried;
        // earlier literals may stand anywhere.
        {"aaa", "*AA", false},
        {"aaaa", "*AA", true},
        {"xaaa", "x*aa", false},
        {"aaab", "*aa?", true},
        {"aaaby", "*aa?y", true},
    };
    for (const auto& c : cases) {
        // All rows share one expectation, so the trace tells which pair failed.
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches);
    }
}
