/*
 * Exercises the source editor widget with key and mouse events, editor commands and direct calls
 * on its model, then checks text, caret, painted pixels, the member list and the find dialog.
 * Positions count characters of the model's text, where a line break is one character, while
 * GetText gives it back as a carriage return and line feed. The fixture shows a focused, empty
 * JavaScript editor whose prompts store their arguments and return the answers a test has set.
 * Steps within a test build on each other, so their order matters.
 */
#include "ScriptEditor/SourceEditor.h"
#include "ScriptEditor/MemberInfoList.h"
#include "ScriptEditor/SourceEditorFindDialog.h"

#include "Platform/Objects/Messages.h"
#include "Support/CatalogueTexts.h"
#include "Support/TempHomeTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The model's line break is the single character U+2028, so a break adds one to a position
// although GetText returns two characters for it.
const QString LS = QString(QChar(0x2028));
} // namespace

// A shown editor with the focus; the questions it asks are recorded and answered from a list.
class SourceEditorTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        CSourceEditorPrompts prompts;
        prompts.AskOkCancel = [this](QWidget*, const CUnicodeString& text) {
            asked.append(text);
            return okAnswer;
        };
        prompts.Inform = [this](QWidget*, const CUnicodeString& text) { informed.append(text); };
        // The line offered by the editor is kept for checking; the answer is an empty optional,
        // meaning no line, until a test sets one.
        prompts.AskLine = [this](QWidget*, int32_t current) -> std::optional<int32_t> {
            lineAskedWith = current;
            return lineAnswer;
        };
        editor = std::make_unique<CSourceEditor>(nullptr, prompts);
        // The size counts in the tests: a click at x = 400 must hit the view beyond a short line's
        // end, and pixel counts cover just what is visible.
        editor->resize(500, 300);
        editor->SetScriptKind(2);
        editor->SetLanguage(u"JavaScript"_s);
        editor->SetText({});
        editor->show();
        editor->activateWindow();
        editor->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override
    {
        editor.reset();
        TempHomeTest::TearDown();
    }
    QString Text() { return editor->Model().Text().GetText(); }
    // The number of pixels of the editor's picture that the test accepts.
    int CountPixels(const std::function<bool(QColor)>& test)
    {
        // Grabbing the viewport renders its visible part, so text scrolled out of view adds no
        // pixels.
        const QImage image = editor->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += test(image.pixelColor(x, y));
        return count;
    }
    int CountPixels(QColor colour)
    {
        // An exact match suits flat areas such as a background; smoothed text needs the overload
        // that takes a test.
        return CountPixels([colour](QColor c) { return c == colour; });
    }

    std::unique_ptr<CSourceEditor> editor;
    QStringList asked;
    QStringList informed;
    bool okAnswer = true;
    std::optional<int32_t> lineAnswer;
    int32_t lineAskedWith = 0;
};

TEST_F(SourceEditorTest, KeysEditTheTextAndEachEditIsOneUndoStep)
{
    QTest::keyClicks(editor.get(), u"ab"_s);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClick(editor.get(), Qt::Key_Tab);
    QTest::keyClicks(editor.get(), u"c"_s);
    EXPECT_EQ(Text(), "ab" + LS + "    c");
    EXPECT_EQ(editor->GetText(), u"ab\r\n    c"_s);
    EXPECT_EQ(editor->GetLineNumber(), 2);
    // Columns count from 1: Tab put in four spaces and "c" is the fifth character, so the caret
    // stands at column 6.
    EXPECT_EQ(editor->GetColumnNumber(), 6);
    // Home must go to the very start of the line and not to the first letter, as the selection up
    // to End has to take the four spaces along with the "c".
    QTest::keyClick(editor.get(), Qt::Key_Home);
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), "ab" + LS);
    // One undo brings back the whole deleted selection, not a character at a time.
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "ab" + LS + "    c");
    QTest::keyClick(editor.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(editor->Model().HasSelection());
    EXPECT_TRUE(editor->Action(EditorCommand::Copy)->isEnabled());
    editor->Run(EditorCommand::Cut);
    EXPECT_EQ(Text(), QString());
    // The text goes through the clipboard and back, and its line break must return as the model's
    // own separator.
    editor->Run(EditorCommand::Paste);
    EXPECT_EQ(Text(), "ab" + LS + "    c");
    EXPECT_TRUE(editor->IsModified());
}

TEST_F(SourceEditorTest, ColoursAndTheReadOnlyBackgroundArePainted)
{
    editor->SetText(u"if (x) // note"_s);
    // Text is smoothed: its pixels are shades of its colour.
    const auto blue = [](QColor c) { return c.blue() > c.red() + 80 && c.blue() > c.green() + 80; };
    // A shade counts when one channel leads both others by a margin: (100, 160, 100) passes, since
    // 160 is more than 140, while any grey fails because its channels are equal.
    const auto green = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; };
    EXPECT_GT(CountPixels(blue), 0);  // the keyword
    EXPECT_GT(CountPixels(green), 0); // the comment
    editor->SetText(u"x y"_s);
    // The same window showed both colours a moment ago, so zero also proves that the new text was
    // repainted over the old.
    EXPECT_EQ(CountPixels(blue), 0);
    EXPECT_EQ(CountPixels(green), 0);
    const QColor readOnly = editor->palette().color(QPalette::Active, QPalette::Button);
    // Some pixels may have this colour already, so they are counted first, and the rise of more
    // than 1000 asks for a filled background rather than a few stray dots.
    const int before = CountPixels(readOnly);
    editor->SetReadOnly(true);
    EXPECT_GT(CountPixels(readOnly), before + 1000);
    QTest::keyClicks(editor.get(), u"zz"_s);
    QTest::keyClick(editor.get(), Qt::Key_Delete);
    EXPECT_EQ(Text(), u"x y"_s);
}

// A long script shows its colours down to its last line after loading, and again after an edit in its
// middle has moved the lines below; loading itself is no step to undo.
TEST_F(SourceEditorTest, ALongScriptIsColouredToItsLastLineAfterLoadingAndAfterAnEdit)
{
    editor->SetLanguage(u"VBScript"_s);
    QString script;
    for (int line = 1; line <= 20000; ++line)
        script += u"Foo%1 Bar%1\r\n"_s.arg(line);
    script += u"' the end"_s;
    editor->SetText(script);
    EXPECT_FALSE(editor->Model().CanUndo());
    const auto blue = [](QColor c) { return c.blue() > c.red() + 80 && c.blue() > c.green() + 80; };
    const auto green = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; };
    EXPECT_EQ(CountPixels(green), 0);
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(editor->GetLineNumber(), 20001);
    EXPECT_GT(CountPixels(green), 0); // the comment on the last line

    editor->Model().GoToLine(10000);
    QTest::keyClicks(editor.get(), u"If x"_s);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(CountPixels(green), 0);
    EXPECT_GT(CountPixels(blue), 0); // the keyword typed
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(editor->GetLineNumber(), 20002);
    EXPECT_GT(CountPixels(green), 0);
    CFormattedText& text = editor->Model().Text();
    const CFormatRow last = text.GetRow(text.GetRowCount() - 1);
    // Rows count from 0, so the last of 20002 has index 20001. The product is right only if each
    // line takes one row of the same height and the rows below the edit have been moved.
    EXPECT_EQ(last.Top, 20001 * last.Height);

    // Undoing until nothing is left must end at the loaded text with the modified mark cleared;
    // had loading been a step, the loop would have gone back past it.
    while (editor->Model().CanUndo())
        editor->Run(EditorCommand::Undo);
    EXPECT_EQ(editor->GetText(), script);
    EXPECT_FALSE(editor->IsModified());
}

// A script is laid out once when it is loaded: a character that no font has shows there as it shows in
// every later layout, in the editor's font.
TEST_F(SourceEditorTest, ACharacterNoFontHasLooksTheSameFromItsFirstLayout)
{
    editor->SetLanguage(u"VBScript"_s);
    // The line mixes a tab, accented, Hebrew and Chinese letters, a symbol, trailing spaces and
    // two private-use characters, the second of which takes two UTF-16 units in a QString.
    const QString line =
        u"\tx = \"Caf\u00E9 \u2013 na\u00EFve \u2713 \u05D0\u05D1\" ' \u4E2D\u6587\uE000\U000F0000   "_s;
    editor->SetText(line);
    const QImage first = editor->viewport()->grab().toImage();
    // The same text is loaded once more and the pictures are compared pixel by pixel, so a
    // character drawn with another width or shape in the first layout would show.
    editor->SetText(line);
    EXPECT_TRUE(editor->viewport()->grab().toImage() == first);
}

TEST_F(SourceEditorTest, TheMemberListCompletesWhatIsTyped)
{
    QTest::keyClicks(editor.get(), u"ActiveBatch."_s);
    // The pointer is fetched once and used through later openings, so the editor has to keep one
    // list object rather than make a new one each time.
    CMemberInfoList* list = editor->GetMemberList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(list->selectedItems().isEmpty());
    QTest::keyClicks(list, u"Na"_s);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), u"Name"_s);
    // With an entry selected, Return completes the word and adds no line break; "Na" is replaced,
    // not followed, by "Name".
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Text(), u"ActiveBatch.Name"_s);

    // A parenthesis accepts the choice and stands after it.
    editor->SetText({});
    QTest::keyClicks(editor.get(), u"Batches."_s);
    ASSERT_TRUE(list->isVisible());
    // Matching ignores case, and the typed letters give way to the entry's own spelling, so "it"
    // ends as "Item".
    QTest::keyClicks(list, u"it"_s);
    QTest::keyClicks(list, u"("_s);
    EXPECT_EQ(Text(), u"Batches.Item("_s);

    // With nothing chosen, Enter closes the list and breaks the line.
    editor->SetText({});
    QTest::keyClicks(editor.get(), u"Batches."_s);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Text(), "Batches." + LS);

    // Backspace with nothing typed removes the full stop and closes the list.
    editor->SetText({});
    QTest::keyClicks(editor.get(), u"Batches."_s);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Text(), u"Batches"_s);

    // Inside a string nothing opens.
    editor->SetText({});
    // The quotation mark is still open when the full stop is typed, which places it inside a
    // string.
    QTest::keyClicks(editor.get(), u"s = \"a."_s);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(SourceEditorTest, FindReplaceAndGoToLine)
{
    editor->SetText(u"alpha beta\r\nalpha gamma"_s);
    // Position 7 lies inside "beta", which spans 6 to 10; with nothing selected, the dialog takes
    // the word around the caret as its search text.
    editor->Model().SetCaret(7, 0);
    editor->Run(EditorCommand::Find);
    CSourceEditorFindDialog* find = editor->GetFindDialog();
    ASSERT_NE(find, nullptr);
    // The fields' labels lead to their fields, and every text is the catalogue's.
    EXPECT_EQ(CatalogueTexts::LiteralAmpersands(*find), QStringList());
    EXPECT_EQ(CatalogueTexts::FixedTexts(*find), QStringList());
    EXPECT_EQ(find->windowTitle(), Messages::Text(u"MSG_PY_FIND_TITLE"_s));
    EXPECT_EQ(find->FindEdit()->text(), u"beta"_s);
    EXPECT_EQ(find->FindEdit()->selectedText(), u"beta"_s);
    EXPECT_TRUE(find->Down()->isChecked());

    // Only before the caret: the question, then the first occurrence.
    find->FindEdit()->setText(u"alpha"_s);
    // The second "alpha" spans 11 to 16, so from 20 there is none further down. The recorded
    // question is answered with okAnswer, which is true, and the search starts again from the top
    // and selects 0 to 5.
    editor->Model().SetCaret(20, 0);
    find->FindNext();
    EXPECT_EQ(asked, QStringList{Messages::Text(u"MSG_PY_SEARCH_TEXT_AT_THE_BEGINNING"_s)});
    EXPECT_EQ(editor->Model().GetSelectedText(), u"alpha"_s);
    EXPECT_EQ(editor->Model().GetCaret(), 5);

    find->ReplaceEdit()->setText(u"omega"_s);
    find->ReplaceAll();
    EXPECT_EQ(editor->GetText(), u"omega beta\r\nomega gamma"_s);
    // Both replacements are undone together, so Replace All has to be a single undo step.
    editor->Run(EditorCommand::Undo);
    EXPECT_EQ(editor->GetText(), u"alpha beta\r\nalpha gamma"_s);

    find->FindEdit()->setText(u"delta"_s);
    find->ReplaceAll();
    EXPECT_EQ(informed, QStringList{Messages::Text(u"MSG_PY_TEXT_NOT_FOUND"_s)});
    find->FindEdit()->clear();
    EXPECT_FALSE(find->FindNextButton()->isEnabled());
    EXPECT_FALSE(find->ReplaceAllButton()->isEnabled());

    // Closed, it reopens where it was.
    find->move(40, 50);
    // The position is read back after the move instead of being taken as (40, 50), since the
    // window system may have the last word on it.
    const QPoint place = find->pos();
    find->close();
    QCoreApplication::processEvents();
    // processEvents does not handle a deferred deletion posted at this level, so it is sent
    // explicitly. From here on find points to a deleted dialog, and the code below asks the editor
    // for the dialog again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->GetFindDialog(), nullptr);
    editor->Run(EditorCommand::Find);
    ASSERT_NE(editor->GetFindDialog(), nullptr);
    EXPECT_EQ(editor->GetFindDialog()->pos(), place);

    // In a read-only editor Replace does nothing.
    editor->SetReadOnly(true);
    editor->GetFindDialog()->FindEdit()->setText(u"alpha"_s);
    editor->GetFindDialog()->ReplaceEdit()->setText(u"x"_s);
    editor->Model().SetCaret(0, 0);
    editor->GetFindDialog()->Replace();
    editor->GetFindDialog()->ReplaceAll();
    EXPECT_EQ(editor->GetText(), u"alpha beta\r\nalpha gamma"_s);

    lineAnswer = 2;
    editor->Model().SetCaret(0, 0);
    editor->Run(EditorCommand::GoToLine);
    EXPECT_EQ(lineAskedWith, 1);
    EXPECT_EQ(editor->Model().GetCaret(), 11);
    EXPECT_EQ(editor->GetLineNumber(), 2);
}

TEST_F(SourceEditorTest, TheMouseMovesTheCaretAndSelectsWords)
{
    editor->SetText(u"alpha beta\r\ngamma"_s);
    CFormattedText& text = editor->Model().Text();
    // Turns a text position into a point one pixel right of that character's edge and halfway down
    // its row, so a click lands nearest to the wanted position. The view must not be scrolled, as
    // no offset is taken off.
    const auto point = [&](int32_t pos) {
        const CFormatRow row = text.GetRow(text.RowFromPosition(pos));
        return QPoint(text.CursorX(pos) + 1, row.Top + row.Height / 2);
    };
    QWidget* view = editor->viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, point(2));
    EXPECT_EQ(editor->Model().GetCaret(), 2);
    EXPECT_FALSE(editor->Model().HasSelection());
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, point(8));
    // The caret stood at 2 and Shift extends from there to 8, which covers "pha be".
    EXPECT_EQ(editor->Model().GetSelectedText(), u"pha be"_s);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, point(7));
    EXPECT_EQ(editor->Model().GetSelectedText(), u"beta"_s);
    // A click past the end of a line puts the caret at its end.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(400, point(0).y()));
    // 10 is the end of "alpha beta", just before the separator, so the caret stays on the clicked
    // line.
    EXPECT_EQ(editor->Model().GetCaret(), 10);
    QTest::mouseDClick(view, Qt::LeftButton, {}, point(13));
    EXPECT_EQ(editor->Model().GetSelectedText(), u"gamma"_s);
}

TEST_F(SourceEditorTest, ShortMemberListsHaveNoScrollBar)
{
    struct Case
    {
        QString typed;
        bool scrolls;
    };
    // A full stop with nothing before it opens a list too, and that one is long enough to need the
    // scroll bar.
    const std::vector<Case> cases = {{u"Batches."_s, false}, {u"ScriptProperties."_s, false}, {u"."_s, true}};
    for (const Case& c : cases) {
        editor->SetText({});
        QTest::keyClicks(editor.get(), c.typed);
        CMemberInfoList* list = editor->GetMemberList();
        ASSERT_TRUE(list->isVisible()) << c.typed.toStdString();
        EXPECT_EQ(list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scrolls) << c.typed.toStdString();
        // Closing the list sends the next case's typing back to the editor with no list left open
        // from this one.
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_FALSE(list->isVisible());
    }
}
