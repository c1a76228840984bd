/*
 * Checks text layout and the edits on it: converting line breaks, splitting text into paragraphs
 * and rows, mapping between positions and coordinates, and editing with undo. The layout tests
 * build a CFormattedText on a RecordingSite and query it; the edit tests change it, then compare
 * the text with the notices that reached the site. Positions count UTF-16 code units, and a line
 * break takes one. A width change takes effect at the next query, and plain rows are shaped late,
 * so in some tests the order of the questions matters.
 */
#include "ScriptEditor/Model/FormattedText.h"
#include "ScriptEditor/Model/LineBreaks.h"
#include "ScriptEditor/Model/SourceEditorModel.h"
#include "ScriptEditor/Model/TextEditEvents.h"

#include "Platform/Objects/Exceptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The break as the text holds it inside: one code unit, so a break takes one position and one
// caret stop.
const QChar LS(0x2028);

// A site that records what the text tells it.
class RecordingSite : public IFormattedTextSite
{
public:
    // The flag is stored as 1 or 0 so that a whole notice compares with one list: an empty insert
    // at 4 is recorded as {4, 4, 1}.
    void OnTextChanged(int32_t start, int32_t end, bool inserted) override
    {
        changes.push_back({start, end, inserted ? 1 : 0});
    }
    void InvalidateRows(int32_t top, int32_t bottom) override { invalidated.push_back({top, bottom}); }
    QFont GetFont() const override { return CSourceEditorModel::DefaultFont(); }
    // Hands out a pointer to a member, so the site has to outlive the text. The tests declare the
    // site first, which destroys it last.
    CFontFallback* GetFontFallback() override { return &fallback; }

    CFontFallback fallback;

    std::vector<std::vector<int32_t>> changes;
    std::vector<std::pair<int32_t, int32_t>> invalidated;
};

// Collects the caret stops from left to right. Position 0 is put in by hand because NextStop gives
// only what lies after its argument; a negative answer ends the walk. For "x", a two-unit
// character and "y" the calls give 1, 3, 4, -1.
std::vector<int32_t> Stops(CFormattedText& text, bool words)
{
    std::vector<int32_t> stops{0};
    for (int32_t p = text.NextStop(0, words); p >= 0; p = text.NextStop(p, words))
        stops.push_back(p);
    return stops;
}
} // namespace

// A carriage return followed by a line feed is taken as a pair; either one alone is a break of its
// own. In the reverse order, "\n\r", there is no pair, so two breaks result.
TEST(LineBreaksTest, OnlyCrLfIsOneBreakSoBlankLinesStay)
{
    struct Case
    {
        QString outside;
        QString inside;
        // Made from the inside form, so the original style of break is lost: "a\nb\r" comes back
        // as "a\r\nb\r\n".
        QString back;
    };
    const QString ls = QString(LS);
    const std::vector<Case> cases = {
        {"a\r\nb", "a" + ls + "b", "a\r\nb"},
        {"a\n\nb", "a" + ls + ls + "b", "a\r\n\r\nb"},
        {"a\r\rb", "a" + ls + ls + "b", "a\r\n\r\nb"},
        {"a\r\n\r\nb", "a" + ls + ls + "b", "a\r\n\r\nb"},
        {"a\n\rb", "a" + ls + ls + "b", "a\r\n\r\nb"},
        {"a\nb\r", "a" + ls + "b" + ls, "a\r\nb\r\n"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertLineBreaks(c.outside), c.inside) << c.outside.toStdString();
        EXPECT_EQ(ToExternalLineBreaks(c.inside), c.back) << c.outside.toStdString();
    }
}

// Without a width limit the row count is the number of breaks plus one. Empty text therefore has
// one row, and two breaks alone have three.
TEST(FormattedTextTest, ParagraphsRowsAndStops)
{
    struct Case
    {
        QString text;
        int32_t rows;
        std::vector<int32_t> caretStops;
    };
    const QString ls = QString(LS);
    // A character outside the basic plane is one stop: its two code units stay together.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    const std::vector<Case> cases = {
        {"", 1, {0}},
        {"a" + ls + "b", 2, {0, 1, 2, 3}},
        {"ab\n", 2, {0, 1, 2, 3}},
        {"x" + clef + "y", 1, {0, 1, 3, 4}},
        {ls + ls, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        RecordingSite site;
        CFormattedText text(c.text, &site);
        EXPECT_EQ(text.GetRowCount(), c.rows) << c.text.toStdString();
        EXPECT_EQ(Stops(text, false), c.caretStops) << c.text.toStdString();
        // -1 means there is no further stop. For the empty text this call and the next both ask
        // about position 0.
        EXPECT_EQ(text.PrevStop(0, false), -1);
        EXPECT_EQ(text.NextStop(text.GetLength(), false), -1);
        EXPECT_FALSE(text.IsWrapped());
    }
}

// The text has length 6: "ab" at 0 and 1, a separator at 2, "cd" at 3 and 4, a separator at 5.
// Position 6 is still valid as the place after the last separator, while 7 and -1 lie outside.
TEST(FormattedTextTest, RowQueriesAtParagraphEndsAndBelowTheText)
{
    RecordingSite site;
    CFormattedText text("ab" + QString(LS) + "cd" + QString(LS), &site);
    ASSERT_EQ(text.GetRowCount(), 3);
    EXPECT_EQ(text.RowFromPosition(2), 0); // the separator belongs to the paragraph before it
    EXPECT_EQ(text.RowFromPosition(3), 1);
    EXPECT_EQ(text.RowFromPosition(6), 2); // the empty last paragraph lies below the last line
    EXPECT_EQ(text.RowFromPosition(7), -1);
    EXPECT_EQ(text.RowFromPosition(-1), -1);
    const CFormatRow last = text.GetRow(2);
    EXPECT_EQ(last.ParagraphStart, 6);
    // An empty row has width 2, not 0. The length limit test relies on the same number to
    // recognise a paragraph shown as empty.
    EXPECT_EQ(last.Width, 2);
    // A coordinate below the text is clamped to the last row, so a click there still finds a place
    // for the caret.
    EXPECT_EQ(text.RowFromY(last.Top + last.Height + 100), 2);
    EXPECT_EQ(text.RowFromY(0), 0);
    EXPECT_EQ(text.GetSize().height(), last.Top + last.Height);
    // Left of the text gives the row's start, right of it the row's end.
    EXPECT_EQ(text.PositionInRow(1, -50), 3);
    // The row's end is 5, in front of its separator, not 6, which would already be the start of
    // the next row.
    EXPECT_EQ(text.PositionInRow(1, 10000), 5);
}

// Besides the total size, the caret position right behind the tab is compared, so the tab's own
// width is checked and not just the sum.
TEST(FormattedTextTest, ATabIsMeasuredAsOneBlank)
{
    RecordingSite site;
    CFormattedText tab("a\tb", &site);
    CFormattedText blank("a b", &site);
    EXPECT_EQ(tab.GetSize(), blank.GetSize());
    EXPECT_EQ(tab.CursorX(2), blank.CursorX(2));
}

// The limit is inclusive: a paragraph of exactly MaxParagraphLength is laid out, and one character
// more leaves a single row of the empty width.
TEST(FormattedTextTest, ParagraphsOverTheLengthLimitShowAsEmptyRows)
{
    RecordingSite site;
    const QString limit(CFormattedText::MaxParagraphLength, u'x');
    CFormattedText fits(limit, &site);
    CFormattedText over(limit + "x", &site);
    EXPECT_GT(fits.GetSize().width(), 2);
    EXPECT_EQ(over.GetSize().width(), 2);
    EXPECT_EQ(over.GetRowCount(), 1);
}

// Rows of plain characters are measured without being shaped until they are drawn: their places and sizes
// are those that shaping gives them, among rows that are shaped at once (other characters, empty rows).
TEST(FormattedTextTest, RowsMeasuredBeforeShapingHaveTheShapedRowsGeometry)
{
    // The 95 printable ASCII characters from blank to tilde in one row, so a wrong width for one
    // of them shifts the carets behind it.
    QString printable;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        printable += QChar(c);
    const QStringList lines = {
        "Dim total: total = 0",
        "    If total > 10 Then total = 0 ' reset",
        "trailing blanks   ",
        "\tTabbed\tline",
        "",
        "   ",
        printable,
        "Caf\u00E9 \u05D0\u05D1 na\u00EFve",
        "x",
        QString(3000, u'w') + "!",
        "last line, no break",
    };
    // The trailing separator keeps the repeats apart and leaves an empty last paragraph: 20 times
    // 11 lines plus one makes 221 rows.
    QString all;
    for (int repeat = 0; repeat < 20; ++repeat)
        all += lines.join(LS) + LS;
    RecordingSite site;
    CFormattedText measured(all, &site);
    CFormattedText shaped(all, &site);
    // Any width limit lays every paragraph out by shaping; this one breaks none.
    shaped.SetWidth(INT_MAX - 1);
    EXPECT_EQ(measured.GetSize(), shaped.GetSize());
    ASSERT_EQ(measured.GetRowCount(), shaped.GetRowCount());
    // This loop reads only row data and has to run before the next one, whose caret queries shape
    // the rows. After that, both texts would hold shaped rows and the comparison would show
    // nothing about measuring.
    for (int32_t row = 0; row < measured.GetRowCount(); ++row) {
        const CFormatRow a = measured.GetRow(row);
        const CFormatRow b = shaped.GetRow(row);
        EXPECT_EQ(a.Top, b.Top) << row;
        EXPECT_EQ(a.Height, b.Height) << row;
        EXPECT_EQ(a.Width, b.Width) << row;
        EXPECT_EQ(a.End, b.End) << row;
    }
    // The caret stands where it stands in the shaped row; once shaped (asked for a position at a place in
    // it) a row keeps its size.
    for (int32_t row = 0; row < measured.GetRowCount(); ++row) {
        // Taken before the caret queries below, to compare the width before and after shaping.
        const CFormatRow before = measured.GetRow(row);
        // Rows longer than 200 are sampled at every 97th position to keep the test quick: the row
        // of 3001 characters is asked at 31 places, 0 to 2910 from its start.
        for (int32_t pos = before.Start; pos <= before.End; pos += before.End - before.Start > 200 ? 97 : 1)
            EXPECT_EQ(measured.CursorX(pos), shaped.CursorX(pos)) << row << " " << pos;
        // The steps of 97 can jump over the row's end, so it is asked for separately.
        EXPECT_EQ(measured.CursorX(before.End), shaped.CursorX(before.End)) << row;
        EXPECT_EQ(measured.PositionInRow(row, 5000), shaped.PositionInRow(row, 5000)) << row;
        EXPECT_EQ(measured.GetRow(row).Width, before.Width) << row;
        // The two conditions must differ: after the queries above the layout is missing exactly
        // for the empty rows.
        EXPECT_NE(measured.GetParagraph(before.Paragraph).Layout == nullptr, before.End > before.Start) << row;
    }
    EXPECT_EQ(measured.GetSize(), shaped.GetSize());
}

TEST(FormattedTextTest, AWidthLimitBreaksRowsAndSettingItBackJoinsThem)
{
    RecordingSite site;
    CFormattedText text("alpha beta gamma delta epsilon", &site);
    const int32_t full = text.GetSize().width();
    // Half the natural width cannot hold the line, so at least two rows must come out.
    text.SetWidth(full / 2);
    // SetWidth only marks the layout as out of date; the row count asked for next builds the new
    // one. Swapping these two checks would make this one fail.
    EXPECT_FALSE(text.IsLayoutValid());
    EXPECT_GT(text.GetRowCount(), 1);
    EXPECT_TRUE(text.IsWrapped());
    for (int32_t row = 0; row < text.GetRowCount(); ++row)
        EXPECT_LE(text.GetRow(row).Width, full / 2);
    // A row made by wrapping keeps the start of its paragraph, here 0, and is told apart by not
    // being the paragraph's first row.
    EXPECT_EQ(text.GetRow(1).ParagraphStart, 0);
    EXPECT_FALSE(text.GetRow(1).IsParagraphFirst);
    text.SetWidth(INT_MAX);
    EXPECT_EQ(text.GetRowCount(), 1);
    // A larger limit on an unwrapped layout keeps the layout.
    text.SetWidth(INT_MAX - 1);
    EXPECT_TRUE(text.IsLayoutValid());
}

// A range is half open. In "foo bar(baz)" the blank at 3 is a range of its own, 3 to 4, position 9
// lies in "baz" at 8 to 11, and the text's end at 12 gives an empty range.
TEST(FormattedTextTest, WordRanges)
{
    struct Case
    {
        int32_t pos;
        int32_t start;
        int32_t end;
    };
    RecordingSite site;
    CFormattedText text("foo bar(baz)", &site);
    const std::vector<Case> cases = {{0, 0, 3}, {1, 0, 3}, {3, 3, 4}, {5, 4, 7}, {9, 8, 11}, {12, 12, 12}};
    for (const Case& c : cases) {
        int32_t start = -1;
        int32_t end = -1;
        text.GetWordRange(c.pos, start, end);
        EXPECT_EQ(start, c.start) << c.pos;
        EXPECT_EQ(end, c.end) << c.pos;
    }
    // The length is 12. Asking from 12 would be legal; 13 is a caller's error and throws instead
    // of returning -1.
    EXPECT_THROW(text.NextStop(13, true), CInternalError);
}

TEST(TextEditTest, EditsRecordTheirOppositeAndUndoRedoAlternate)
{
    RecordingSite site;
    CFormattedText text("0123456789", &site);
    text.EnsureLayout();
    // Removes the half-open range 3 to 7, the characters "3456". A deletion is reported with its
    // start and -1 in place of an end.
    text.DeleteText(3, 7);
    EXPECT_EQ(text.GetText(), "012789");
    EXPECT_EQ(site.changes.back(), (std::vector<int32_t>{3, -1, 0}));
    text.GetUndoStack().Undo();
    EXPECT_EQ(text.GetText(), "0123456789");
    // Undoing the deletion is an insertion to the site: four characters came back at 3, so the end
    // is 7.
    EXPECT_EQ(site.changes.back(), (std::vector<int32_t>{3, 7, 1}));
    ASSERT_TRUE(text.GetUndoStack().CanRedo());
    text.GetUndoStack().Redo();
    EXPECT_EQ(text.GetText(), "012789");
    // Back to the ten digits, which the positions of the replacement below count on.
    text.GetUndoStack().Undo();

    EXPECT_TRUE(text.ReplaceText(2, 4, "abc"));
    EXPECT_EQ(text.GetText(), "01abc456789");
    EXPECT_EQ(site.changes.back(), (std::vector<int32_t>{2, 5, 1}));
    // The removal of "23" and the insertion of "abc" form one step, so a single undo takes back
    // both.
    text.GetUndoStack().Undo();
    EXPECT_EQ(text.GetText(), "0123456789");

    // An empty insert is an edit all the same.
    const size_t before = site.changes.size();
    EXPECT_TRUE(text.InsertText(4, ""));
    EXPECT_EQ(site.changes.size(), before + 1);
    EXPECT_EQ(site.changes.back(), (std::vector<int32_t>{4, 4, 1}));
}

TEST(TextEditTest, EditsThatCouldNotBeLaidOutAreRefusedSilently)
{
    struct Case
    {
        int32_t paragraph; // length of the paragraph edited at its middle
        QString inserted;
        // Added to the check without being subtracted first: max - 4 with five new characters
        // counts as max + 1 and is refused, though the result would have only max - 3.
        int32_t replaced;
        bool accepted;
    };
    const int32_t max = CFormattedText::MaxParagraphLength;
    const QString ls = QString(LS);
    const std::vector<Case> cases = {
        {max, "x", 0, false},
        {max - 1, "x", 0, true},
        // A paste is checked piece by piece: the head joins the first piece, the tail the last.
        {max, "x" + ls + "y", 0, true},
        {max, QString(max / 2 + 1, u'x') + ls, 0, false},
        // The replaced characters still count.
        {max - 4, "xxxxx", 4, false},
        {max - 4, "xxxx", 4, true},
    };
    for (const Case& c : cases) {
        RecordingSite site;
        CFormattedText text(QString(c.paragraph, u'a') + ls + "next", &site);
        text.EnsureLayout();
        const int32_t middle = c.paragraph / 2;
        const bool done = c.replaced ? text.ReplaceText(middle, middle + c.replaced, c.inserted)
                                     : text.InsertText(middle, c.inserted);
        EXPECT_EQ(done, c.accepted) << c.paragraph << " " << c.inserted.size();
        // A refused edit must leave no trace: no notice to the site and no undo step.
        EXPECT_EQ(site.changes.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(text.GetUndoStack().CanUndo(), c.accepted);
    }
}

TEST(TextEditTest, TypingLaysOutOnlyItsParagraphAndMovesTheRowsBelowOnlyWhenNeeded)
{
    RecordingSite site;
    const QString ls = QString(LS);
    CFormattedText text("first" + ls + "second" + ls + "third", &site);
    text.EnsureLayout();
    // Kept to compare identity, not content: an equal pointer later shows that the paragraph was
    // not laid out again.
    const auto firstLayout = text.GetParagraph(0).Layout;
    const auto thirdLayout = text.GetParagraph(2).Layout;
    const int32_t thirdTop = text.GetParagraph(2).Top;

    ASSERT_TRUE(text.InsertText(8, "x"));
    EXPECT_EQ(text.GetParagraph(0).Layout, firstLayout);
    EXPECT_EQ(text.GetParagraph(2).Layout, thirdLayout);
    // "third" started at 13 and moves by the one typed character. Its start is updated although
    // its layout is kept.
    EXPECT_EQ(text.GetParagraph(2).Start, 14);
    EXPECT_EQ(text.GetParagraph(1).Text, "sexcond");
    ASSERT_EQ(site.invalidated.size(), 1u);
    // The dirty area begins at the edited paragraph, and a bottom other than -1 says that it ends
    // before the rest of the text.
    EXPECT_EQ(site.invalidated.back().first, text.GetParagraph(1).Top);
    EXPECT_NE(site.invalidated.back().second, -1);

    // A new line moves the rows below: the change reaches to the end.
    ASSERT_TRUE(text.InsertText(8, ls));
    EXPECT_EQ(site.invalidated.back().second, -1);
    EXPECT_EQ(text.GetParagraphCount(), 4);
    // The break splits "sexcond" into "se" and "xcond", so the same layout object is now found at
    // index 3.
    EXPECT_EQ(text.GetParagraph(3).Layout, thirdLayout);
    EXPECT_GT(text.GetParagraph(3).Top, thirdTop);
    EXPECT_EQ(text.GetRowCount(), 4);

    // Joining lines again by a delete across the break.
    text.DeleteText(7, 10);
    // Positions 7 to 9 held "e", the break and "x"; without them "s" and "cond" form one line.
    EXPECT_EQ(text.GetText(), "first" + ls + "scond" + ls + "third");
    EXPECT_EQ(text.GetParagraphCount(), 3);
    EXPECT_EQ(text.GetParagraph(2).Top, thirdTop);
}

TEST(FormattedTextTest, RightToLeftTextRunsLeftwardsInsideALeftToRightRow)
{
    RecordingSite site;
    // "ab " then three Hebrew letters: logical order runs right to left inside the Hebrew run.
    CFormattedText text(QStringLiteral("ab \u05D0\u05D1\u05D2"), &site);
    EXPECT_LT(text.CursorX(1), text.CursorX(2));
    EXPECT_GT(text.CursorX(4), text.CursorX(5));
    // Position 3 is where the two directions meet. Its caret edge lies to the right of position 2,
    // but it is left out of the round trip below, which uses places inside the runs.
    EXPECT_GT(text.CursorX(3), text.CursorX(2));
    // The position under each letter's caret edge is that letter's.
    for (int32_t pos : {1, 4, 5})
        EXPECT_EQ(text.PositionInRow(0, text.CursorX(pos)), pos) << pos;
}
