/*
 * Exercises the page that edits a list of registration parameters, with a comment box below the
 * list and a naming template whose tags point at the parameters. The fixture replaces the
 * parameter dialog and the confirmation by two functions, so a test decides their outcome through
 * m_newName and m_yes and can see afterwards whether they were called. The template changes as
 * soon as a parameter is added or deleted, while the tests save with UpdateData(true) before they
 * look at the record. Further tests check that Delete and select-all go to whatever has the focus:
 * an open text, the list of allowed values, or the parameters themselves.
 */
#include "Dialogs/BatchRegParamsPage.h"

#include "Dialogs/DialogControl.h"
#include "Dialogs/RegistrationParamsEditCtrl.h"
#include "Shell/RegParamsRules.h"
#include "Support/RegistrationParamMaker.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypeSamples.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace RegParamColumn;

namespace
{
class BatchRegParamsPageTest : public TempHomeTest
{
protected:
    // The page writes to the record and the template it was given, so both must live as long as
    // the page. The two functions use the fixture's members, so the page must not outlive the
    // fixture either.
    std::unique_ptr<CBatchRegParamsPage> Page(CRegistrationParams& record, CUnicodeString& namingTemplate)
    {
        return std::make_unique<CBatchRegParamsPage>(
            record, namingTemplate, false, nullptr,
            [this](QWidget*, CRegistrationParams& list, int32_t index) {
                // Keeps the position the page passed, so a test can check where a new parameter is
                // to go.
                m_dialogIndexes.push_back(index);
                // An empty name stands for Cancel.
                if (m_newName.isEmpty())
                    return false;
                // The parameter already has its place in the list when this function is called;
                // just its name is filled in here.
                list[index].Name = m_newName;
                return true;
            },
            [this](const CUnicodeString&) {
                ++m_questions;
                return m_yes;
            });
    }
    // Keyboard focus needs an active window, so tests that send keys or wait for focus call this
    // first. If the wait runs out, the assertion leaves this helper and not the test.
    static void Show(CBatchRegParamsPage& page)
    {
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    // Each row is added to the selection without replacing the former ones, which allows rows that
    // are not neighbours, such as {0, 2}. The list is cleared first, so an empty set of rows
    // leaves nothing selected.
    static void Select(CBatchRegParamsPage& page, std::initializer_list<int> rows)
    {
        CRegistrationParamsEditCtrl* list = page.GetList();
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static QStringList Names(const CBatchRegParamsPage& page)
    {
        QStringList names;
        for (int row = 0; row < page.GetList()->rowCount(); ++row)
            names << page.GetList()->item(row, Name)->text();
        return names;
    }
    static QPlainTextEdit* Comment(CBatchRegParamsPage& page)
    {
        return DialogControl<QPlainTextEdit>(&page, CBatchRegParamsPage::CommentId);
    }

    QString m_newName;
    bool m_yes = true;
    // Counts the confirmations asked. Zero after a delete command shows that the command was not
    // aimed at the parameters.
    int m_questions = 0;
    std::vector<int32_t> m_dialogIndexes;
};

// The text box a command may act on: the list's value editor or the comment.
QString TextOf(QWidget* box)
{
    // A box that is not a QLineEdit is taken to be a QPlainTextEdit without a check, here and in
    // the two functions below, so no other kind of widget may be passed.
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    return static_cast<QPlainTextEdit*>(box)->toPlainText();
}

QString SelectedTextOf(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->selectedText();
    return static_cast<QPlainTextEdit*>(box)->textCursor().selectedText();
}

// The line edit takes a start and a length, the text cursor an anchor and an end. For start 1 and
// length 3 the cursor is put at 1 and then drawn to 4 with the anchor kept. Length 0 just places
// the cursor and selects nothing.
void SelectText(QWidget* box, int start, int length)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setSelection(start, length);
        return;
    }
    auto* plain = static_cast<QPlainTextEdit*>(box);
    QTextCursor cursor = plain->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    plain->setTextCursor(cursor);
}
} // namespace

// The number in a tag is the position of a parameter in the list, counted from one. Adding or
// deleting shifts the positions behind it, and the tags have to follow or they would point at
// other parameters.
TEST_F(BatchRegParamsPageTest, TagsOfTheTemplateFollowAddedAndDeletedParameters)
{
    CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s, u"C"_s});
    CUnicodeString namingTemplate = u"<R:1>-<R:2>-<R:3>"_s;
    auto page = Page(record, namingTemplate);
    // Cancelled: list and template stay.
    Select(*page, {0});
    page->OnAdd();
    // Row 0 was selected, so the new parameter is offered at index 1, directly behind it.
    EXPECT_EQ(m_dialogIndexes, std::vector<int32_t>{1});
    EXPECT_EQ(Names(*page), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(namingTemplate, u"<R:1>-<R:2>-<R:3>"_s);
    // Added between the first and the second.
    m_newName = u"New"_s;
    Select(*page, {0});
    page->OnAdd();
    // "A" stays at position 1, while "B" and "C" move from 2 and 3 to 3 and 4. The new parameter
    // at position 2 gets no tag of its own.
    EXPECT_EQ(namingTemplate, u"<R:1>-<R:3>-<R:4>"_s);
    EXPECT_EQ(Names(*page), (QStringList{u"A"_s, u"New"_s, u"B"_s, u"C"_s}));
    // The added parameter is left as the single selected one.
    EXPECT_EQ(page->GetList()->GetSelectedParams(), std::vector<int32_t>{1});
    // The first and the third (the new one and "B") go.
    Select(*page, {0, 2});
    // The question is answered with no first, and all four rows must still be there.
    m_yes = false;
    page->OnDelete();
    EXPECT_EQ(page->GetList()->rowCount(), 4);
    m_yes = true;
    page->OnDelete();
    // The list was A, New, B, C and the template used positions 1, 3 and 4. Deleting A and B
    // removes tags 1 and 3 and moves "C" from 4 to 2. The hyphens are plain text and stay, which
    // leaves two of them in front of the tag.
    EXPECT_EQ(namingTemplate, u"--<R:2>"_s);
    // The comment of the one selected parameter is edited below the list; the record takes it on save.
    Select(*page, {1});
    Comment(*page)->setPlainText(u"last"_s);
    // Leaving the row must keep the text just typed with "C" and not carry it over to "New".
    Select(*page, {0});
    ASSERT_TRUE(page->UpdateData(true));
    ASSERT_EQ(record.GetSize(), 2);
    EXPECT_EQ(record[0].Name, u"New"_s);
    EXPECT_EQ(record[1].Name, u"C"_s);
    EXPECT_EQ(record[1].Comment, u"last"_s);
}

// The comment box shows and edits the comment of the single selected parameter, and only then is open.
TEST_F(BatchRegParamsPageTest, CommentFollowsTheSingleSelectedParameter)
{
    CRegistrationParams record;
    // The sample maker gives each parameter a comment made from its name, "A comment" for "A", so
    // the box's text tells which parameter it shows.
    for (const char* name : {"A", "B", "C"})
        record.Add(MakeRegParam(name));
    CUnicodeString namingTemplate;
    auto page = Page(record, namingTemplate);
    auto* edit = DialogControl<QPushButton>(page.get(), CBatchRegParamsPage::EditId);
    auto* remove = DialogControl<QPushButton>(page.get(), CBatchRegParamsPage::DeleteId);
    // The first parameter is selected when the page opens.
    EXPECT_EQ(Comment(*page)->toPlainText(), u"A comment"_s);
    const struct
    {
        std::initializer_list<int> rows;
        QString comment;
        // True for exactly one row. The comment box and the edit button depend on it, while the
        // delete button needs at least one row: with rows 0 and 2 selected, delete is on and the
        // other two are off.
        bool single;
    } cases[] = {
        {{1}, u"B comment"_s, true},
        {{0, 2}, QString(), false},
        {{}, QString(), false},
        {{2}, u"C comment"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows.size() << " rows, " << c.comment.toStdString());
        Select(*page, c.rows);
        EXPECT_EQ(Comment(*page)->toPlainText(), c.comment);
        EXPECT_EQ(Comment(*page)->isEnabled(), c.single);
        EXPECT_EQ(edit->isEnabled(), c.single);
        EXPECT_EQ(remove->isEnabled(), c.rows.size() > 0);
    }
    Select(*page, {1});
    // The line break is part of the check: it must survive both the change of selection and the
    // save.
    Comment(*page)->setPlainText(u"Carton\nnumber"_s);
    Select(*page, {0});
    EXPECT_EQ(Comment(*page)->toPlainText(), u"A comment"_s);
    Select(*page, {1});
    EXPECT_EQ(Comment(*page)->toPlainText(), u"Carton\nnumber"_s);
    ASSERT_TRUE(page->UpdateData(true));
    EXPECT_EQ(record[1].Comment, u"Carton\nnumber"_s);
    // "A" was selected in between and when opening the page, and must not have picked up the text
    // typed for "B".
    EXPECT_EQ(record[0].Comment, u"A comment"_s);
}

// After something else replaced the record's list, the page shows and saves the new one.
TEST_F(BatchRegParamsPageTest, ReloadShowsTheReplacedList)
{
    CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s});
    CUnicodeString namingTemplate;
    auto page = Page(record, namingTemplate);
    Select(*page, {1});
    // This text is typed but not saved. It belongs to row 1 of the old list and must not end up in
    // row 1 of the new one, "Y", which is what the last check of this test looks at.
    Comment(*page)->setPlainText(u"dropped"_s);
    // The assignment changes the content of the object the page already refers to, but the page
    // shows the old list until Reload.
    record = RegParamsNamed({u"X"_s, u"Y"_s, u"Z"_s});
    record[0].Comment = u"from the server"_s;
    page->Reload();
    EXPECT_EQ(Names(*page), (QStringList{u"X"_s, u"Y"_s, u"Z"_s}));
    EXPECT_EQ(Comment(*page)->toPlainText(), u"from the server"_s);
    ASSERT_TRUE(page->UpdateData(true));
    ASSERT_EQ(record.GetSize(), 3);
    EXPECT_EQ(record[1].Comment, QString());
}

// Delete and select-all act on the text of the list's open value editor, or of the comment while it has the
// focus, and leave the parameters alone.
TEST_F(BatchRegParamsPageTest, DeleteAndSelectAllInAnOpenTextKeepTheParameters)
{
    const struct
    {
        const char* name;
        // Gets the page and the open text box, and uses the one its command needs.
        std::function<void(CBatchRegParamsPage&, QWidget&)> command;
        QString text;
        QString selected;
    } commands[] = {
        {"Delete key", [](CBatchRegParamsPage&, QWidget& box) { QTest::keyClick(&box, Qt::Key_Delete); }, u"ffice"_s,
         QString()},
        {"delete button",
         [](CBatchRegParamsPage& page, QWidget&) {
             // Clicking the button must not close the value editor or move the command to the
             // selected parameter; the checks on the editor and the row count below cover this.
             QTest::mouseClick(DialogControl<QPushButton>(&page, CBatchRegParamsPage::DeleteId), Qt::LeftButton);
         },
         u"ffice"_s, QString()},
        {"delete of a selection",
         [](CBatchRegParamsPage& page, QWidget& box) {
             // Selects three characters from index 1, the "ffi" of "office", so deleting leaves
             // "oce". The commands above have no selection and delete the one character behind the
             // cursor, which leaves "ffice".
             SelectText(&box, 1, 3);
             page.OnDelete();
         },
         u"oce"_s, QString()},
        {"select-all key",
         [](CBatchRegParamsPage&, QWidget& box) { QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier); }, u"office"_s,
         u"office"_s},
        {"select-all command", [](CBatchRegParamsPage& page, QWidget&) { page.OnSelectAll(); }, u"office"_s,
         u"office"_s},
    };
    for (const bool inList : {true, false}) {
        for (const auto& c : commands) {
            SCOPED_TRACE(testing::Message() << (inList ? "value editor, " : "comment, ") << c.name);
            CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s});
            // Value and comment get the same text, so one expected result serves both kinds of
            // box.
            record[0].Value = u"office"_s;
            record[0].Comment = u"office"_s;
            CUnicodeString namingTemplate;
            auto page = Page(record, namingTemplate);
            Show(*page);
            Select(*page, {0});
            QWidget* box = Comment(*page);
            if (inList) {
                // Opens the editor on the value of the first parameter. The box has to be fetched
                // afterwards, since it exists just while the value is edited.
                page->GetList()->BeginEdit(0, Value);
                box = page->GetList()->GetInPlaceEdit();
                ASSERT_NE(box, nullptr);
            } else {
                box->setFocus();
            }
            // Focus may arrive after some events have been handled. The button and the page's
            // commands choose their target by focus, so running them too early would aim them at
            // the parameters.
            ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }));
            // Puts the cursor at the start with nothing selected, so the results do not depend on
            // how the box was opened.
            SelectText(box, 0, 0);
            m_questions = 0;
            c.command(*page, *box);
            EXPECT_EQ(TextOf(box), c.text);
            EXPECT_EQ(SelectedTextOf(box), c.selected);
            EXPECT_EQ(page->GetList()->rowCount(), 2);
            EXPECT_EQ(page->GetList()->GetSelectedParams(), std::vector<int32_t>{0});
            EXPECT_EQ(m_questions, 0);
            // The value editor must still be open after the command; in the comment passes there
            // must be none.
            EXPECT_EQ(page->GetList()->GetInPlaceEdit() != nullptr, inList);
        }
    }
}

// The counterpart of the test above: with the focus on the list itself, the same keys select and
// delete whole parameters.
TEST_F(BatchRegParamsPageTest, DeleteAndSelectAllKeysInTheListActOnTheParameters)
{
    CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s, u"C"_s});
    CUnicodeString namingTemplate;
    auto page = Page(record, namingTemplate);
    Show(*page);
    page->GetList()->setFocus();
    Select(*page, {1});
    QTest::keyClick(page->GetList(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page->GetList()->GetSelectedParams(), (std::vector<int32_t>{0, 1, 2}));
    // Goes back to one row, because the key before selected all three and Delete would empty the
    // list.
    Select(*page, {1});
    QTest::keyClick(page->GetList(), Qt::Key_Delete);
    EXPECT_EQ(Names(*page), (QStringList{u"A"_s, u"C"_s}));
    // Nothing selected: nothing to delete.
    page->GetList()->clearSelection();
    QTest::keyClick(page->GetList(), Qt::Key_Delete);
    EXPECT_EQ(page->GetList()->rowCount(), 2);
}

// Keys pressed in the open list of allowed values concern that list, never the parameters.
TEST_F(BatchRegParamsPageTest, KeysInTheOpenValueListLeaveTheParameters)
{
    CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s});
    // With this type, editing the value opens a list of the possible values instead of a text box.
    record[0].Type = RegistrationParamType::DropdownList;
    record[0].PossibleValues = {u"North"_s, u"South"_s};
    CUnicodeString namingTemplate;
    auto page = Page(record, namingTemplate);
    Show(*page);
    page->GetList()->BeginEdit(0, Value);
    QListWidget* values = page->GetList()->GetValuesList();
    ASSERT_NE(values, nullptr);
    // The keys are sent after the open list has the focus, as they would arrive from a keyboard.
    ASSERT_TRUE(QTest::qWaitFor([values] { return values->hasFocus(); }));
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Delete), Qt::ControlModifier | Qt::Key_A}) {
        QTest::keyClick(values, key.key(), key.keyboardModifiers());
        EXPECT_EQ(m_questions, 0);
        EXPECT_EQ(Names(*page), (QStringList{u"A"_s, u"B"_s}));
        // No row was selected by the test: the first parameter is selected when the page opens and
        // must still be.
        EXPECT_EQ(page->GetList()->GetSelectedParams(), std::vector<int32_t>{0});
    }
}
