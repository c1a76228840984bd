/*
 * Drives the editor model as its user would: set the caret, type, delete, search, replace, undo,
 * then look at the text, caret and selection. Most tests are tables in which a fresh Editor runs
 * one action per row, so no history or selection leaks between rows. Positions refer to the
 * internal text, where a line break is one code unit even if the text was given with two. A
 * selection is an anchor and an end, and its direction matters for the next move or search.
 */
#include "ScriptEditor/Model/SourceEditorModel.h"

#include "Platform/Objects/Exceptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const QString LS = QString(QChar(0x2028));

// An editor with its text and language set, as the dialog leaves it.
struct Editor
{
    // The text goes in last, with kind and language already known. It becomes the state that
    // IsModified compares with and starts an empty undo history.
    explicit Editor(const QString& text, const QString& language = "JavaScript", int32_t kind = 2)
    {
        model.SetScriptKind(kind);
        model.SetLanguage(language);
        model.SetText(text);
    }
    // Goes past the model's GetText, which returns external line breaks, so that lengths and caret
    // positions can be checked against the text.
    QString Internal() { return model.Text().GetText(); }
    // Anchor first, so a selection made backwards has the larger number in front. Without a
    // selection both are -1.
    std::pair<int32_t, int32_t> Selection() const { return {model.GetAnchor(), model.GetSelectionEnd()}; }

    CSourceEditorModel model;
};
} // namespace

// The words of the first line are 0 to 5 and 6 to 10. Ctrl with the mouse button takes the word at
// the place clicked; with Shift it widens both ends, so 2 to 8 becomes 0 to 10 and 8 to 2 becomes
// 10 to 0. Ctrl alone selects nothing.
TEST(SourceEditorModelTest, SelectionFollowsTheModifiers)
{
    struct Case
    {
        int32_t start;
        int32_t pos;
        int32_t flags;
        int32_t anchor;
        int32_t end;
        int32_t caret;
    };
    using namespace EditorFlags;
    // "alpha beta" + line break + "gamma": the second line starts at 11.
    const std::vector<Case> cases = {
        {2, 5, 0, -1, -1, 5},
        {2, 5, Shift, 2, 5, 5},
        {2, 7, Ctrl | LeftButton, 6, 10, 10},
        {0, 10, Ctrl | LeftButton, 6, 10, 10}, // a click past the end of a line takes its last word
        {2, 8, Ctrl | Shift, 0, 10, 10},       // both ends snap outward to words
        {8, 2, Ctrl | Shift, 10, 0, 0},
        {3, 3, Ctrl, -1, -1, 3},
    };
    for (const Case& c : cases) {
        Editor editor("alpha beta\r\ngamma");
        // Without flags this drops a selection and fixes the place from which the second call
        // extends.
        editor.model.SetCaret(c.start, 0);
        editor.model.SetCaret(c.pos, c.flags);
        EXPECT_EQ(editor.Selection(), std::make_pair(c.anchor, c.end)) << c.start << " " << c.pos << " " << c.flags;
        EXPECT_EQ(editor.model.GetCaret(), c.caret) << c.start << " " << c.pos << " " << c.flags;
    }
}

TEST(SourceEditorModelTest, CaretKeys)
{
    using Move = CSourceEditorModel::Move;
    struct Case
    {
        int32_t caret;
        int32_t anchor; // -1: no selection
        Move move;
        int32_t flags;
        int32_t expected;
    };
    using namespace EditorFlags;
    // Lines: "one two" (0-7), "three" (8-13), "" (14).
    const std::vector<Case> cases = {
        {3, -1, Move::Home, 0, 0},      {10, -1, Move::Home, 0, 8},
        {10, -1, Move::Home, Ctrl, 0},  {1, -1, Move::End, 0, 7},
        {1, -1, Move::End, Ctrl, 14},   {2, 6, Move::Left, 0, 2},   // a selection collapses to its start
        {2, 6, Move::Right, 0, 6},                                  // and to its end
        {0, -1, Move::Left, 0, 0},      {7, -1, Move::Right, 0, 8}, // from a line's end to the next line
        {0, -1, Move::Right, Ctrl, 3},  {7, -1, Move::Left, Ctrl, 4},
        {2, -1, Move::Down, 0, 10},     {10, -1, Move::Up, 0, 2},
        {10, -1, Move::Down, 0, 14},    {14, -1, Move::Down, 0, 14},
        {2, -1, Move::PageDown, 0, 14}, {14, -1, Move::PageUp, 0, 0},
    };
    for (const Case& c : cases) {
        Editor editor("one two\nthree\n");
        // The anchor is set first and the caret then moved with Shift. Caret 2 with anchor 6 is
        // thus a backward selection, so Left lands on 2 and Right on 6 by the selection's edges,
        // not by the direction it was made in.
        if (c.anchor >= 0) {
            editor.model.SetCaret(c.anchor, 0);
            editor.model.SetCaret(c.caret, Shift);
        } else {
            editor.model.SetCaret(c.caret, 0);
        }
        // With 1000 passed, one page step crosses the three rows, so PageDown ends at 14 and
        // PageUp at 0. Down from 2 keeps the place in the line: 8 + 2 is 10; the empty last line
        // leaves just 14.
        editor.model.MoveCaret(c.move, c.flags, 1000);
        EXPECT_EQ(editor.model.GetCaret(), c.expected) << c.caret << " " << int(c.move) << " " << c.flags;
    }
}

TEST(SourceEditorModelTest, LineAndColumnNumbers)
{
    Editor editor("a\r\nbc\r\ndef");
    editor.model.SetCaret(3, 0);
    EXPECT_EQ(editor.model.GetLineNumber(), 2);
    // Numbers start at 1. Inside, "bc" begins at 2, so caret 3 is in column 3 - 2 + 1 = 2.
    EXPECT_EQ(editor.model.GetColumnNumber(), 2);
    editor.model.SetCaret(editor.model.Text().GetLength(), 0);
    EXPECT_EQ(editor.model.GetLineNumber(), 3);
    editor.model.GoToLine(100); // past the last line: the last line's start
    EXPECT_EQ(editor.model.GetCaret(), 5);
    EXPECT_EQ(editor.model.GetColumnNumber(), 1);
    // A number that is too large is clamped, as above, but one below 1 is a caller's error and
    // throws.
    EXPECT_THROW(editor.model.GoToLine(0), CInternalError);
}

// In insert mode the caret ends behind what was added: a tab becomes four blanks, so 1 goes to 5,
// and the pasted "1\n2\r\n3" counts five units with its breaks, so 1 goes to 6.
TEST(SourceEditorModelTest, TypingAndDeleting)
{
    struct Case
    {
        QString text;
        int32_t caret;
        // Overwriting takes the one cluster behind the caret. At the text's end there is none, so
        // "ab" just grows to "abx".
        bool overwrite;
        std::function<void(CSourceEditorModel&)> action;
        QString result;
        int32_t caretAfter;
    };
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // Two code units that make one caret stop, used to show that Backspace can go in smaller steps
    // than the caret.
    const QString accent = QString("e") + QChar(0x0301);
    const std::vector<Case> cases = {
        {"ab", 1, false, [](CSourceEditorModel& m) { m.TypeText("x"); }, "axb", 2},
        {"ab", 1, true, [](CSourceEditorModel& m) { m.TypeText("x"); }, "ax", 2},
        // Overwriting at a line's end replaces the line break, joining the lines.
        {"a\nb", 1, true, [](CSourceEditorModel& m) { m.TypeText("x"); }, "axb", 2},
        {"ab", 2, true, [](CSourceEditorModel& m) { m.TypeText("x"); }, "abx", 3},
        {"ab", 1, false, [](CSourceEditorModel& m) { m.InsertTab(); }, "a    b", 5},
        {"ab", 1, false, [](CSourceEditorModel& m) { m.InsertLineBreak(); }, "a" + LS + "b", 2},
        {"ab", 1, false, [](CSourceEditorModel& m) { m.Backspace(); }, "b", 0},
        {"ab", 0, false, [](CSourceEditorModel& m) { m.Backspace(); }, "ab", 0},
        {"ab", 0, false, [](CSourceEditorModel& m) { m.DeleteForward(); }, "b", 0},
        {"a\nb", 1, false, [](CSourceEditorModel& m) { m.DeleteForward(); }, "ab", 1},
        // A character outside the basic plane goes whole, by Backspace and by Delete.
        {"x" + clef, 3, false, [](CSourceEditorModel& m) { m.Backspace(); }, "x", 1},
        {clef + "x", 0, false, [](CSourceEditorModel& m) { m.DeleteForward(); }, "x", 0},
        // Backspace after a combined character removes its last mark only.
        {accent, 2, false, [](CSourceEditorModel& m) { m.Backspace(); }, "e", 1},
        {"ab", 1, false, [](CSourceEditorModel& m) { m.Paste("1\n2\r\n3"); }, "a1" + LS + "2" + LS + "3b", 6},
        {"ab", 1, false, [](CSourceEditorModel& m) { m.Paste(""); }, "ab", 1},
        // In overwrite mode a paste replaces only the one cluster after the caret.
        {"abc", 1, true, [](CSourceEditorModel& m) { m.Paste("XY"); }, "aXYc", 3},
    };
    for (const Case& c : cases) {
        Editor editor(c.text);
        editor.model.SetCaret(c.caret, 0);
        if (c.overwrite)
            editor.model.ToggleOverwrite();
        // Runs after the caret and the mode are set; a fresh model starts in insert mode, so one
        // toggle is enough.
        c.action(editor.model);
        EXPECT_EQ(editor.Internal(), c.result) << c.text.toStdString();
        EXPECT_EQ(editor.model.GetCaret(), c.caretAfter) << c.text.toStdString();
    }
}

TEST(SourceEditorModelTest, AReadOnlyEditorChangesNothing)
{
    Editor editor("abc def");
    // Set after the constructor has filled in the text, since the checks below expect "abc def" to
    // be there.
    editor.model.SetReadOnly(true);
    editor.model.SetCaret(1, 0);
    EXPECT_FALSE(editor.model.TypeText("."));
    editor.model.InsertTab();
    editor.model.InsertLineBreak();
    editor.model.Backspace();
    editor.model.DeleteForward();
    editor.model.Paste("x");
    editor.model.ReplaceBeforeCaret("x", 1);
    EXPECT_FALSE(editor.model.ReplaceAll("abc", "x", true));
    // The search text does occur, so false here comes from the read-only state and not from a
    // missing match.
    EXPECT_FALSE(editor.model.ReplaceAndFindNext("abc", "x", true, true, SearchFrom::Start));
    EXPECT_TRUE(editor.model.RequestMemberList().Entries.empty());
    EXPECT_EQ(editor.Internal(), "abc def");
    // Looking at the text alone would miss an edit that was made and taken back; the modified
    // state is asked as well.
    EXPECT_FALSE(editor.model.IsModified());
    // Searching, selecting and moving work.
    EXPECT_TRUE(editor.model.FindText("def", true, true, SearchFrom::Start));
    EXPECT_EQ(editor.model.GetSelectedText(), "def");
    editor.model.SelectAll();
    EXPECT_EQ(editor.model.GetSelectedText(), "abc def");
}

// The 33rd edit pushes the oldest step out. The first "x" can then no longer be undone, which is
// why 32 undos leave it standing.
TEST(SourceEditorModelTest, EveryEditIsOneStepAndTheHistoryKeepsThirtyTwo)
{
    Editor editor("");
    for (int i = 0; i < 33; ++i)
        editor.model.TypeText("x");
    EXPECT_TRUE(editor.model.IsModified());
    int steps = 0;
    while (editor.model.CanUndo()) {
        editor.model.Undo();
        ++steps;
    }
    EXPECT_EQ(steps, 32);
    EXPECT_EQ(editor.Internal(), "x");
    editor.model.Undo(); // nothing left: nothing happens
    editor.model.Redo();
    // The extra Undo on the empty history must not disturb the steps to redo: one Redo brings back
    // the second "x" with the caret behind it.
    EXPECT_EQ(editor.Internal(), "xx");
    EXPECT_EQ(editor.model.GetCaret(), 2);

    // Undoing back to the text as set makes it unmodified again: only the texts are compared.
    Editor fresh("abc");
    fresh.model.SetCaret(3, 0);
    fresh.model.TypeText("d");
    EXPECT_TRUE(fresh.model.IsModified());
    fresh.model.Undo();
    EXPECT_FALSE(fresh.model.IsModified());
    EXPECT_EQ(fresh.model.GetText(), "abc");
    // A new text starts a new history.
    fresh.model.SetText("new");
    EXPECT_FALSE(fresh.model.CanUndo());
    EXPECT_FALSE(fresh.model.CanRedo());
}

// Caret starts the search at the caret, while Start and End ignore it: from caret 5 "abc" is
// missed downwards, but from Start it is found at 0. An empty search text is not found.
TEST(SourceEditorModelTest, FindAndReplace)
{
    struct Case
    {
        QString text;
        int32_t caret;
        QString find;
        bool matchCase;
        bool down;
        SearchFrom from;
        // Also gives the expected result of the call: 0 or more means true, -1 means false.
        int32_t selectionStart; // -1: not found
    };
    const std::vector<Case> cases = {
        {"abc ABC abc", 0, "ABC", true, true, SearchFrom::Caret, 4},
        {"abc ABC abc", 1, "abc", false, true, SearchFrom::Caret, 4},
        {"abc ABC", 5, "abc", true, true, SearchFrom::Caret, -1},
        {"abc ABC", 5, "abc", true, true, SearchFrom::Start, 0},
        {"abc abc", 7, "abc", true, false, SearchFrom::Caret, 4},
        {"abc abc", 0, "abc", true, false, SearchFrom::End, 4},
        // Without case, lengths stay: a letter whose lower case is longer does not shift the match.
        {QString(QChar(0x0130)) + "x abc", 0, "ABC", false, true, SearchFrom::Caret, 3},
        {"abc", 0, "", true, true, SearchFrom::Caret, -1},
    };
    for (const Case& c : cases) {
        Editor editor(c.text);
        editor.model.SetCaret(c.caret, 0);
        const bool found = editor.model.FindText(c.find, c.matchCase, c.down, c.from);
        EXPECT_EQ(found, c.selectionStart >= 0) << c.text.toStdString() << " " << c.find.toStdString();
        if (found) {
            EXPECT_EQ(editor.Selection(), std::make_pair(c.selectionStart, c.selectionStart + int32_t(c.find.size())));
            // The caret goes to the match's end whatever the direction, so the upward search has
            // to allow for the selection when it is repeated.
            EXPECT_EQ(editor.model.GetCaret(), c.selectionStart + c.find.size());
        } else {
            // A failed search leaves the caret where it was, so the user does not lose the place.
            EXPECT_EQ(editor.model.GetCaret(), c.caret);
        }
    }
}

// The first match is 6 to 8 with the caret at 8 again. A next search from the caret itself would
// find the same match, so it has to go on from the selection's start; that gives 3, then 0, then
// nothing.
TEST(SourceEditorModelTest, RepeatedUpwardSearchMovesOn)
{
    Editor editor("ab ab ab");
    editor.model.SetCaret(8, 0);
    std::vector<int32_t> found;
    // The loop depends on that progress: if a match were found twice in a row, it would not end.
    while (editor.model.FindText("ab", true, false, SearchFrom::Caret))
        found.push_back(std::min(editor.model.GetAnchor(), editor.model.GetSelectionEnd()));
    EXPECT_EQ(found, (std::vector<int32_t>{6, 3, 0}));
}

TEST(SourceEditorModelTest, ReplaceMovesOnWhenTheSelectionIsNoMatch)
{
    Editor editor("foo bar foo");
    editor.model.SetCaret(4, 0);
    editor.model.SetCaret(7, EditorFlags::Shift); // "bar" selected
    // "bar" is selected and does not match, so nothing is replaced; the call only selects the next
    // "foo", 8 to 11.
    EXPECT_TRUE(editor.model.ReplaceAndFindNext("foo", "X", true, true, SearchFrom::Caret));
    EXPECT_EQ(editor.Internal(), "foo bar foo");
    EXPECT_EQ(editor.Selection(), std::make_pair(8, 11));
    // The result tells whether a next match was found, not whether something was replaced: "foo"
    // becomes "X" here, and false means that none follows.
    EXPECT_FALSE(editor.model.ReplaceAndFindNext("foo", "X", true, true, SearchFrom::Caret));
    EXPECT_EQ(editor.Internal(), "foo bar X");
}

// The search goes on behind the inserted text, so replacing "a" by "aa" in "a.a.a" makes three
// replacements and does not meet its own output.
TEST(SourceEditorModelTest, ReplaceAllIsOneStepAndAlwaysEnds)
{
    struct Case
    {
        QString text;
        QString find;
        QString replacement;
        bool matchCase;
        QString result;
        bool found;
    };
    const std::vector<Case> cases = {
        {"a.a.a", "a", "aa", true, "aa.aa.aa", true},   {"Ab ab AB", "ab", "x", false, "x x x", true},
        {"Ab ab AB", "ab", "x", true, "Ab x AB", true}, {"abc", "z", "x", true, "abc", false},
        {"line\r\nline", "line", "", true, LS, true},
    };
    for (const Case& c : cases) {
        Editor editor(c.text);
        EXPECT_EQ(editor.model.ReplaceAll(c.find, c.replacement, c.matchCase), c.found) << c.text.toStdString();
        EXPECT_EQ(editor.Internal(), c.result) << c.text.toStdString();
        // A run without a match must not leave an empty undo step behind.
        EXPECT_EQ(editor.model.CanUndo(), c.found);
        if (c.found) {
            editor.model.Undo();
            EXPECT_EQ(editor.model.GetText(), c.text);
            // Several replacements were undone by one call, so nothing may remain in the history.
            EXPECT_FALSE(editor.model.CanUndo());
        }
    }

    // A replacement that the layout refuses stops the run instead of finding the same match for ever.
    const int32_t max = CFormattedText::MaxParagraphLength;
    // The text is exactly as long as a paragraph may be, with its one "b" at the end. Putting four
    // characters in its place would exceed the limit, so the layout refuses it.
    Editor full(QString(max - 2, u'a') + "ab");
    // True because a match was found, although the replacement was refused and the length stays at
    // max.
    EXPECT_TRUE(full.model.ReplaceAll("b", "bbbb", true));
    EXPECT_EQ(full.model.Text().GetLength(), max);
}

TEST(SourceEditorModelTest, WordsAndTheFindFieldsStartText)
{
    Editor editor("x = obj.Name(1)");
    int32_t start = 0;
    int32_t end = 0;
    // Position 9 is inside "Name"; the dot at 7 and the bracket at 12 bound the word, so the range
    // is 8 to 12.
    EXPECT_EQ(editor.model.GetWordAt(9, start, end), "Name");
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(8, 12));
    editor.model.SetCaret(5, 0);
    // Without a selection the word at the caret is offered, here the one from 4 to 7.
    EXPECT_EQ(editor.model.GetFindStartText(), "obj");
    editor.model.SetCaret(0, 0);
    editor.model.SetCaret(3, EditorFlags::Shift);
    // A selection goes before the word and is taken as it stands, blank included.
    EXPECT_EQ(editor.model.GetFindStartText(), "x =");
}
