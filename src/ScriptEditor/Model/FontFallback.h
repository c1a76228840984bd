#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QSet>
#include <QTextLayout>

// Font fallback over Qt's font merging: a character that the primary font lacks is drawn in an installed
// font that has it, which Qt picks character by character. What the site of a formatted text keeps across
// layouts is the set of characters that no installed font has. They are shown in the primary font (as its
// mark for a missing character), and once known they are laid out without merging, so that Qt does not
// search every installed font for them again at each layout.
class CFontFallback
{
public:
    // Formats that lay the characters of the text known to have no font in the primary font, unmerged.
    QList<QTextLayout::FormatRange> MissingCharFormats(const CUnicodeString& text) const;
    // After the text was laid out with merging: the characters that none of the fonts it used has (those
    // Qt found no font for) join the set; true when any did.
    bool NoteMissingChars(const CUnicodeString& text, const QTextLayout& layout);
    const QSet<char32_t>& GetMissingChars() const { return m_missing; }

private:
    QSet<char32_t> m_missing;
};
