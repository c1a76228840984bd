#include "ScriptEditor/Model/FontFallback.h"
#include "ScriptEditor/Model/FormattedText.h"
#include "ScriptEditor/Model/SourceEditorModel.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace
{
const QString Primary = u"DejaVu Sans Mono"_s;

QFont PrimaryFont()
{
    QFont font(Primary);
    font.setPixelSize(14);
    return font;
}

// A site with the primary font above, and font fallback on or off.
class FallbackSite : public IFormattedTextSite
{
public:
    explicit FallbackSite(bool on) : m_on(on) {}
    void OnTextChanged(int32_t, int32_t, bool) override {}
    QFont GetFont() const override { return PrimaryFont(); }
    CFontFallback* GetFontFallback() override { return m_on ? &fallback : nullptr; }

    CFontFallback fallback;

private:
    bool m_on;
};

bool AnyFontHas(char32_t c)
{
    for (const QString& family : QFontDatabase::families()) {
        if (QRawFont::fromFont(QFont(family)).supportsCharacter(c))
            return true;
    }
    return false;
}

// A character the primary font lacks and another installed font has.
std::optional<char32_t> ElsewhereChar()
{
    const QRawFont primary = QRawFont::fromFont(PrimaryFont());
    for (char32_t c = 0x100; c < 0x3000; ++c) {
        if (QChar::category(c) == QChar::Symbol_Math && !primary.supportsCharacter(c) && AnyFontHas(c))
            return c;
    }
    return std::nullopt;
}

// A character that no installed font has.
std::optional<char32_t> NowhereChar()
{
    for (const char32_t c : {U'\uE000', U'\uF8FF', U'\U000F0000', U'\U0010FFFD'}) {
        if (!AnyFontHas(c))
            return c;
    }
    return std::nullopt;
}

// The families that draw the characters [start, start + length) of the text's first paragraph.
QSet<QString> FamiliesOf(CFormattedText& text, int start, int length)
{
    QSet<QString> families;
    for (const QGlyphRun& run : text.GetParagraph(0).Layout->glyphRuns(start, length))
        families.insert(run.rawFont().familyName());
    return families;
}

class FontFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFontDatabase::families().contains(Primary))
            GTEST_SKIP() << "the DejaVu fonts are not installed";
        const std::optional<char32_t> elsewhere = ElsewhereChar();
        const std::optional<char32_t> nowhere = NowhereChar();
        ASSERT_TRUE(elsewhere && nowhere);
        m_elsewhere = QString::fromUcs4(&*elsewhere, 1);
        m_nowhere = QString::fromUcs4(&*nowhere, 1);
        m_nowhereChar = *nowhere;
    }

    QString m_elsewhere;
    QString m_nowhere;
    char32_t m_nowhereChar = 0;
};
} // namespace

// With fallback off every character is laid out in the primary font, also one it lacks; with it on, that
// character comes in a font that has it. The editor always has it on.
TEST_F(FontFallbackTest, TheSiteSwitchesFallbackOnAndOff)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        FallbackSite site(on);
        CFormattedText text(u"a"_s + m_elsewhere + u"b"_s, &site);
        text.EnsureLayout();
        EXPECT_EQ(FamiliesOf(text, 0, 1), QSet<QString>{Primary});
        EXPECT_EQ(FamiliesOf(text, 1, 1).contains(Primary), !on);
        EXPECT_TRUE(site.fallback.GetMissingChars().isEmpty());
    }
    CSourceEditorModel editor;
    EXPECT_NE(editor.GetFontFallback(), nullptr);
}

// A character that no font has is shown in the primary font, as a mark with a width, and goes into the
// site's set, alone: the characters around it keep their fonts. Laid out again (in a later text too) it
// stays in the primary font without a new search, and the set stays as it is.
TEST_F(FontFallbackTest, ACharacterNoFontHasIsShownInThePrimaryFontAndRemembered)
{
    FallbackSite site(true);
    CFormattedText first(u"a"_s + m_elsewhere + m_nowhere + u"b"_s, &site);
    first.EnsureLayout();
    EXPECT_EQ(site.fallback.GetMissingChars(), QSet<char32_t>{m_nowhereChar});
    EXPECT_FALSE(FamiliesOf(first, 1, 1).contains(Primary));
    EXPECT_EQ(FamiliesOf(first, 2, m_nowhere.size()), QSet<QString>{Primary});
    EXPECT_GT(first.CursorX(2 + int32_t(m_nowhere.size())), first.CursorX(2));

    const QString again = m_nowhere + m_elsewhere + m_nowhere;
    const CFontFallback& fallback = site.fallback;
    const QList<QTextLayout::FormatRange> unmerged = fallback.MissingCharFormats(again);
    ASSERT_EQ(unmerged.size(), 2);
    EXPECT_EQ(unmerged[0].start, 0);
    EXPECT_EQ(unmerged[1].start, m_nowhere.size() + 1);
    EXPECT_EQ(unmerged[1].format.fontStyleStrategy(), QFont::NoFontMerging);
    CFormattedText second(again, &site);
    second.EnsureLayout();
    EXPECT_EQ(FamiliesOf(second, 0, m_nowhere.size()), QSet<QString>{Primary});
    EXPECT_FALSE(FamiliesOf(second, int(m_nowhere.size()), 1).contains(Primary));
    EXPECT_EQ(site.fallback.GetMissingChars(), QSet<char32_t>{m_nowhereChar});
}
