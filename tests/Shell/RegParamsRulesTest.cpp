/*
 * Checks the rules by which registration parameters are shown, edited and declared for workspace
 * items. The fixture tests run on an opened workspace with two batches, where the selection and
 * the active batch decide which item is chosen or visited next. The RegParamsRows and
 * RegParamDeclarations tests need no workspace and hand parameter lists built in place to plain
 * functions. Most tests walk a table of cases under SCOPED_TRACE, so a failure names its row. In
 * the commit test the rows build on one another and have to stay in order.
 */
#include "Shell/RegParamsRules.h"

#include "Platform/Objects/Exceptions.h"
#include "Support/RecordingWarningSink.h"
#include "Support/RegistrationParamMaker.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Two batches; the first holds two documents with two pages each and a loose page.
class RegParamsRulesTest : public WorkspaceTest
{
protected:
    // The base set-up and Open() come first because every item below is created in the opened
    // workspace. Only mail and letter are given a parameter here, so a test that commits to index
    // 0 has to use one of these two.
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        mail = NewBatch(u"Mail"_s);
        letter = NewDocument(mail, u"Letter"_s);
        letterPages[0] = NewPage(letter);
        letterPages[1] = NewPage(letter);
        invoice = NewDocument(mail, u"Invoice"_s);
        invoicePage = NewPage(invoice);
        loosePage = NewPage(mail);
        other = NewBatch(u"Other"_s);
        mail->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Customer")); });
        letter->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Sender")); });
        // Set explicitly because other was created after mail; the tests start from mail as the
        // active batch.
        workspace->SetActiveBatch(mail);
    }

    // Replaces the whole selection. The first item is selected with false as the second argument,
    // which starts anew, and the following ones with true, which adds them. An empty list leaves
    // nothing selected.
    void Select(std::initializer_list<CWorkspaceItem*> items)
    {
        workspace->ClearSelection();
        bool first = true;
        for (CWorkspaceItem* item : items) {
            workspace->SelectItem(item, !first, false);
            first = false;
        }
    }

    // A member rather than a local, so it is in place before SetUp runs and stays until the test
    // has ended.
    RecordingWarningSink warnings;
    // Plain pointers to items created in the workspace; the fixture does not delete them.
    CBatch* mail = nullptr;
    CDocument* letter = nullptr;
    CPage* letterPages[2] = {};
    CDocument* invoice = nullptr;
    CPage* invoicePage = nullptr;
    CPage* loosePage = nullptr;
    CBatch* other = nullptr;
};
} // namespace

// Which item's values the panel shows for a selection, on either tab.
TEST_F(RegParamsRulesTest, ItemChoiceFollowsTheSelectionAndTheTab)
{
    const struct
    {
        const char* name;
        std::vector<CWorkspaceItem*> selection;
        bool documentTab;
        // nullptr stands for no single item. On the document tab pages count for their document:
        // two pages of letter give letter, while a page of letter with one of invoice gives none.
        // That mix is tried in both orders, so the result may not depend on which page was picked
        // first.
        CWorkspaceItem* expected;
    } cases[] = {
        {"one document", {letter}, true, letter},
        {"two documents", {letter, invoice}, true, nullptr},
        {"pages of one document", {letterPages[0], letterPages[1]}, true, letter},
        {"pages of two documents", {letterPages[0], invoicePage}, true, nullptr},
        {"pages of two documents picked from the last", {invoicePage, letterPages[1]}, true, nullptr},
        {"a page of a document and a loose page", {letterPages[1], loosePage}, true, nullptr},
        {"loose page", {loosePage}, true, nullptr},
        {"a batch on the document tab", {mail}, true, nullptr},
        {"nothing on the document tab", {}, true, nullptr},
        {"a page on the batch tab", {invoicePage}, false, mail},
        {"one batch", {mail}, false, mail},
        {"two batches", {mail, other}, false, nullptr},
        {"nothing on the batch tab", {}, false, mail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace->ClearSelection();
        // Index 0 starts the selection and later items are added, so the order within a row is the
        // order of picking.
        for (size_t i = 0; i < c.selection.size(); ++i)
            workspace->SelectItem(c.selection[i], i > 0, false);
        // Selecting in other or in both batches may not leave mail active, so it is set again. A
        // row with an empty selection skips this and runs with the active batch left by the rows
        // before it; the final row, which expects mail, depends on that.
        if (!c.selection.empty() && c.selection[0]->GetBatch() == mail)
            workspace->SetActiveBatch(mail);
        EXPECT_EQ(ChooseRegParamsItem(*workspace, c.documentTab), c.expected);
    }
}

// A value is stored trimmed as one undo step; an unchanged value records nothing.
TEST_F(RegParamsRulesTest, CommitStoresChangesOnlyAndUndoesThem)
{
    CUndoStack& stack = workspace->UndoStack;
    // The rows share one workspace: " ACME" counts as unchanged only because "ACME" was committed
    // one row earlier, and the same holds for the two rows of letter.
    const struct
    {
        const char* name;
        CWorkspaceItem* item;
        // Blanks at either end and a tab are trimmed before the comparison, so text that differs
        // only in these is no change.
        const char* typed;
        const char* stored;
        bool changed;
    } cases[] = {
        {"batch value", mail, "  ACME  ", "ACME", true},
        {"the same value with blanks", mail, " ACME", "ACME", false},
        {"document value", letter, "Bob\t", "Bob", true},
        {"the same document value", letter, "Bob", "Bob", false},
        {"blank clears", mail, " ", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before every commit, so the check covers just what this row records: one more group
        // for a change, the same count otherwise.
        const int32_t groups = stack.GetUndoGroupCount();
        EXPECT_EQ(CommitRegParamValue(*c.item, 0, QString::fromUtf8(c.typed)), c.changed);
        EXPECT_EQ(RegParamsOf(*c.item)[0].Value, QString::fromUtf8(c.stored));
        EXPECT_EQ(stack.GetUndoGroupCount(), groups + (c.changed ? 1 : 0));
    }
    // The last recorded step is the one that cleared the value of mail, so a single undo brings
    // back "ACME" and not the empty value from before the first row.
    stack.Undo();
    EXPECT_EQ(mail->RegistrationParameters[0].Value, u"ACME"_s);
}

// A batch whose name comes from its values follows a changed value in the same undo step.
TEST_F(RegParamsRulesTest, BatchValueRenamesFromTheSchemaInOneStep)
{
    // Built directly instead of through NewBatch, so it has to be appended and registered here.
    // The present name and the pattern are passed side by side; <R:1> is filled from the parameter
    // at index 0, so the value 12 gives "Box 12".
    auto* named = new CBatch(workspace->AllocateBatchItemID(), {}, u"Box 1"_s, u"Box <R:1>"_s, 2, -1, false, {});
    workspace->AppendChild(named);
    workspace->RegisterBatch(named);
    // The value starts as "1" to agree with the name "Box 1"; the undo below has to restore both.
    named->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Box", false, false, "1")); });
    ASSERT_TRUE(CommitRegParamValue(*named, 0, u"12"_s));
    EXPECT_EQ(named->GetName(), u"Box 12"_s);
    // One undo must bring back name and value together. If the rename were a step of its own, one
    // of the two would still be changed here.
    workspace->UndoStack.Undo();
    EXPECT_EQ(named->GetName(), u"Box 1"_s);
    EXPECT_EQ(named->RegistrationParameters[0].Value, u"1"_s);
}

// Tab and the arrows in a value list walk over the rows an operator may edit, wrapping.
TEST(RegParamsRows, NextEditableRowSkipsReadOnlyRowsAndWraps)
{
    // The second and third arguments of MakeRegParam are the required and the read-only flag, so B
    // is the row to be skipped.
    CRegistrationParams params;
    params.Add(MakeRegParam("A"));
    params.Add(MakeRegParam("B", false, true));
    params.Add(MakeRegParam("C"));
    CRegistrationParams single;
    single.Add(MakeRegParam("A"));
    single.Add(MakeRegParam("B", false, true));
    CRegistrationParams one;
    one.Add(MakeRegParam("A"));
    const struct
    {
        const char* name;
        const CRegistrationParams* params;
        int32_t row;
        bool forward;
        // The result is -1 when no other row can be edited: in single, the walk from A passes the
        // read-only B and would only come back to A.
        int32_t expected;
    } cases[] = {
        {"forward over a read-only row", &params, 0, true, 2},
        {"forward wraps", &params, 2, true, 0},
        {"backward over a read-only row", &params, 2, false, 0},
        {"backward wraps", &params, 0, false, 2},
        {"from a read-only row", &params, 1, true, 2},
        {"a single editable row stays", &single, 0, true, -1},
        {"one row", &one, 0, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextEditableRow(*c.params, c.row, c.forward), c.expected);
    }
}

TEST(RegParamsRows, NamesCaptionsAndMissingValues)
{
    CRegistrationParams params;
    params.Add(MakeRegParam("Optional"));
    params.Add(MakeRegParam("Filled", true, false, "x"));
    params.Add(MakeRegParam("Missing", true, true));
    EXPECT_EQ(RegParamListName(params[0]), u"Optional"_s);
    EXPECT_EQ(RegParamCaption(params[1]), u"Filled*:"_s);
    // The caption adds the asterisk of a required value and the colon to its own text; the stored
    // name keeps neither.
    EXPECT_EQ(params[1].Name, u"Filled"_s);
    // Optional is empty but not required, and Filled is required but has a value, so index 2 is
    // the first hit. That Missing is read-only does not exempt it.
    EXPECT_EQ(FindMissingRequiredValue(params), 2);
    params[2].Value = u"y"_s;
    EXPECT_EQ(FindMissingRequiredValue(params), -1);
}

// The drop-down entry of a value: a prefix search without letter case, after the blank entry, wrapping to it.
TEST(RegParamsRows, DropDownEntryOfTheValue)
{
    CArray<CUnicodeString> entries;
    for (const char* entry : {" ", "Red", "reddish", "Blue"})
        entries.Add(QString::fromUtf8(entry));
    const struct
    {
        const char* value;
        // "red" fits both "Red" and "reddish" and takes the first, 1; "Reddi" fits only 2. An
        // empty value has to give the blank entry 0, although an empty text is a prefix of every
        // entry. Without a match the result is -1.
        int32_t expected;
    } cases[] = {{"red", 1}, {"Reddi", 2}, {"BLUE", 3}, {"", 0}, {"Green", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FindRegParamEntry(entries, QString::fromUtf8(c.value)), c.expected);
    }
}

// Enter past the last value field: the next batch, or the next document to fill in.
TEST_F(RegParamsRulesTest, NextItemToFill)
{
    workspace->SetActiveBatch(mail);
    Select({mail});
    EXPECT_EQ(FindNextItemToFill(*workspace, false), other);
    // With the batch itself selected, the walk begins at its first document.
    EXPECT_EQ(FindNextItemToFill(*workspace, true), letter);
    Select({letterPages[1]});
    // A selected page counts for the document that holds it, so the next one after letter is
    // invoice.
    EXPECT_EQ(FindNextItemToFill(*workspace, true), invoice);
    Select({invoice});
    // The walk does not wrap: after the last document, as after the last batch below, there is
    // nothing to go to.
    EXPECT_EQ(FindNextItemToFill(*workspace, true), nullptr);
    workspace->SetActiveBatch(other);
    EXPECT_EQ(FindNextItemToFill(*workspace, false), nullptr);
}

TEST(RegParamsRows, PanelLayout)
{
    // A row is 10 narrower than the panel but never below 40: 200 gives 190, while 30 would give
    // 20 and is raised to 40.
    EXPECT_EQ(RegParamsPanelLayout::RowWidth(200), 190);
    EXPECT_EQ(RegParamsPanelLayout::RowWidth(30), 40);
    // 57 is the height without rows and each row adds 47, so three rows need 57 + 141 = 198.
    EXPECT_EQ(RegParamsPanelLayout::ScrollHeight(0), 57);
    EXPECT_EQ(RegParamsPanelLayout::ScrollHeight(3), 57 + 3 * 47);
}

// The check boxes of the declaration list that may not change.
TEST(RegParamDeclarations, LockedFlags)
{
    CRegistrationParam list = MakeRegParam("List");
    list.Type = RegistrationParamType::DropdownList;
    list.Value = u"x"_s;
    const struct
    {
        const char* name;
        CRegistrationParam param;
        // A flag is locked when setting it would make a parameter both required and read-only
        // while it has no value. With the value "v" both boxes are free. A drop-down list keeps
        // its read-only box locked even though it has the value "x".
        bool requiredLocked;
        bool readOnlyLocked;
    } cases[] = {
        {"plain", MakeRegParam("A"), false, false},
        {"read-only without value", MakeRegParam("A", false, true), true, false},
        {"required without value", MakeRegParam("A", true, false), false, true},
        {"required read-only with value", MakeRegParam("A", true, true, "v"), false, false},
        {"list", list, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsRegParamFlagLocked(c.param, RegParamColumn::Required), c.requiredLocked);
        EXPECT_EQ(IsRegParamFlagLocked(c.param, RegParamColumn::ReadOnly), c.readOnlyLocked);
    }
    // The value column has no check box, so asking about it is an error and not simply "not
    // locked".
    EXPECT_THROW(IsRegParamFlagLocked(MakeRegParam("A"), RegParamColumn::Value), CInternalError);
}

TEST(RegParamDeclarations, NamesAndValuesThatAreRefused)
{
    CRegistrationParams params;
    params.Add(MakeRegParam("Customer"));
    params.Add(MakeRegParam("Box"));
    const struct
    {
        QString name;
        // Refused are an empty name, a name already in the list and one longer than 255
        // characters. The comparison minds letter case, so "box" is accepted beside "Box".
        bool accepted;
    } names[] = {{u"Office"_s, true}, {u"Box"_s, false},          {QString(), false},
                 {u"box"_s, true},    {QString(255, u'n'), true}, {QString(256, u'n'), false}};
    for (const auto& c : names) {
        // Cut to 20 characters to keep the trace readable for the names of 255 and 256 characters.
        SCOPED_TRACE(qPrintable(c.name.left(20)));
        EXPECT_EQ(IsRegParamNameAcceptable(params, c.name), c.accepted);
    }
    // Emptying a value is refused only for a parameter that is both required and read-only; with
    // the required flag alone it is allowed.
    EXPECT_FALSE(IsRegParamValueAcceptable(MakeRegParam("A", true, true, "v"), QString()));
    EXPECT_TRUE(IsRegParamValueAcceptable(MakeRegParam("A", true, false, "v"), QString()));
    EXPECT_TRUE(IsRegParamValueAcceptable(MakeRegParam("A", true, true), u"w"_s));
}

// Tab runs name, value, the next row's name; Shift+Tab the other way; rows wrap.
TEST(RegParamDeclarations, TabOrderOfTheCells)
{
    using namespace RegParamColumn;
    const struct
    {
        CRegParamCell from;
        bool forward;
        CRegParamCell to;
    } cases[] = {
        {{0, Name}, true, {0, Value}},  {{0, Value}, true, {1, Name}},  {{2, Value}, true, {0, Name}},
        {{0, Name}, false, {2, Value}}, {{1, Value}, false, {1, Name}}, {{1, Name}, false, {0, Value}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.row << "," << c.from.column << (c.forward ? " forward" : " back"));
        // With 3 rows the valid ones are 0 to 2: forward from the value of row 2 leads to the name
        // of row 0, and back from the name of row 0 to the value of row 2.
        EXPECT_EQ(NextRegParamCell(c.from, 3, c.forward), c.to);
    }
}
