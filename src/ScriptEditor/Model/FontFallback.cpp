#include "ScriptEditor/Model/FontFallback.h"

#include <QGlyphRun>
#include <QRawFont>

#include <algorithm>
#include <vector>

namespace
{
// Characters that are drawn as glyphs (not blanks, controls or format marks).
bool HasGlyph(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
        return false;
    default:
        return true;
    }
}

// Calls the function with each character of the text that is drawn as a glyph, with its place and length.
template <class Function>
void ForEachGlyphChar(const CUnicodeString& text, Function function)
{
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (HasGlyph(c))
            function(c, i, length);
        i += length;
    }
}
} // namespace

QList<QTextLayout::FormatRange> CFontFallback::MissingCharFormats(const CUnicodeString& text) const
{
    QList<QTextLayout::FormatRange> formats;
    if (m_missing.isEmpty())
        return formats;
    QTextCharFormat unmerged;
    unmerged.setFontStyleStrategy(QFont::NoFontMerging);
    ForEachGlyphChar(text, [&](char32_t c, qsizetype start, qsizetype length) {
        if (!m_missing.contains(c))
            return;
        if (!formats.isEmpty() && formats.last().start + formats.last().length == start)
            formats.last().length += int(length);
        else
            formats.append({int(start), int(length), unmerged});
    });
    return formats;
}

bool CFontFallback::NoteMissingChars(const CUnicodeString& text, const QTextLayout& layout)
{
    // Every font has the ASCII characters: a paragraph of them alone (most of a script) is not looked into.
    std::vector<char32_t> candidates;
    ForEachGlyphChar(text, [&](char32_t c, qsizetype, qsizetype) {
        if (c >= 0x80 && !m_missing.contains(c))
            candidates.push_back(c);
    });
    if (candidates.empty())
        return false;
    std::vector<QRawFont> fonts;
    for (const QGlyphRun& run : layout.glyphRuns())
        fonts.push_back(run.rawFont());
    const qsizetype known = m_missing.size();
    for (const char32_t c : candidates) {
        if (std::none_of(fonts.begin(), fonts.end(), [c](const QRawFont& font) { return font.supportsCharacter(c); }))
            m_missing.insert(c);
    }
    return m_missing.size() > known;
}
