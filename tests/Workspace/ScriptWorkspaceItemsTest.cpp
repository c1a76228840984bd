/*
 * Drives batches, documents and pages through their script wrappers, by running JScript and
 * VBScript snippets and by calling IDispatch directly, and compares the outcome with the workspace
 * items. Wrappers are reached from a run by way of Batches, Item and Children. The tests expect an
 * item to keep one wrapper within a run, the wrapper to follow moves and undo, and its members to
 * be refused once the item is deleted or the workspace is closing. Cases in one RunCases call work
 * on the same tree, so their order matters: later cases see the changes that earlier ones made.
 */
#include "Workspace/Scripts/ScriptWorkspaceItems.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/ScriptObjectsTestSupport.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"

using namespace Qt::StringLiterals;

namespace
{
// Reads a property (with its arguments) of a dispatch object from C++.
CVariant Get(IDispatch* object, const QString& name, QList<CVariant> args = {})
{
    // The name is resolved on the object first and the resulting id is then read as a property. An
    // exception from either step passes through to the caller, which the refusal tests depend on.
    return object->Invoke(object->GetIDOfName(name), DISPATCH_PROPERTYGET, args);
}

// An object property, held for the caller (a list such as Selection is made anew by each call).
CPtr<IDispatch> GetObject(IDispatch* object, const QString& name, QList<CVariant> args = {})
{
    // The CPtr is built before the temporary variant returned by Get is destroyed, so an object
    // that was made just for this call is still alive when the caller receives it.
    return CPtr<IDispatch>(dynamic_cast<IDispatch*>(Get(object, name, std::move(args)).ObjectValue().Get()));
}

// Lets lookups be nested, as in Children and then Item: the inner CPtr is a temporary that lives
// until the whole expression ends, so the raw pointer passed on stays valid during the call.
CPtr<IDispatch> GetObject(const CPtr<IDispatch>& object, const QString& name, QList<CVariant> args = {})
{
    return GetObject(object.Get(), name, std::move(args));
}

using ScriptWorkspaceItemsTest = ScriptTreeTest;

// Prefix of the JScript cases: the first batch, its first child and that child's first page. The
// lookup goes by position and runs again in each script, so after a move the same names can stand
// for other items.
const QString M = u"var M = Batches.Item(0); var L = M.Children.Item(0); var P1 = L.Children.Item(0); "_s;
} // namespace

TEST_F(ScriptWorkspaceItemsTest, MembersValuesAndErrors)
{
    // The renames in these cases stay in force for the cases after them. They also mark the limits
    // of a name: 91 characters are refused for a batch, while a document takes 240 and refuses
    // 241. A batch name is also refused when it contains a slash or when another batch already has
    // it, as with "Fax".
    RunCases(
        NewRun(),
        {
            {u"JScript"_s, M + u"r = [M.IsBatch, L.IsDocument, P1.IsPage, P1.IsBatch].join()"_s,
             u"true,true,true,false"_s},
            // One item, one object within a run, as VBScript's Is says.
            {u"JScript"_s,
             M + u"r = '' + (P1.Next === L.Children.Item(1)) + (Batches.Item(0) === M) + (P1 === L.Children.Item(1))"_s,
             u"truetruefalse"_s},
            {u"JScript"_s,
             M + u"r = [Batches.Count, M.Children.Count, L.Children.Count, P1.Children === null].join()"_s,
             u"2,2,2,true"_s},
            {u"JScript"_s,
             M + u"r = [M.Parent === null, P1.Parent.Name, P1.Prev === null, P1.Next.index, "
                 u"L.Children.Item(1).Next === null, M.Next.Name].join()"_s,
             u"true,Letter,true,1,true,Fax"_s},
            {u"JScript"_s, M + u"r = M.Children.Item(1).Name + ':' + M.Children.Item(1).index"_s, u"Page 3:1"_s},
            {u"JScript"_s, M + u"r = Batches.Item(2)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, M + u"r = Batches.Item(-1)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, M + u"r = Batches.Item(1).Children.Item(0)"_s,
             ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, M + u"r = M.DocumentInfo"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {u"JScript"_s, M + u"r = L.PageInfo"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {u"JScript"_s, M + u"r = P1.BatchInfo"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {u"JScript"_s, M + u"P1.Name = 'x'"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {u"JScript"_s, M + u"M.Name = ' Post '; r = M.Name"_s, u"Post"_s},
            {u"JScript"_s, M + u"M.Name = 'Fax'"_s, ScriptError(u"MSG_PY_USED_ITEM_NAME"_s)},
            {u"JScript"_s, M + u"M.Name = '"_s + QString(91, u'b') + u"'"_s,
             ScriptError(u"MSG_PY_BATCH_SCHEMA_INVALID"_s)},
            {u"JScript"_s, M + u"M.Name = 'a/b'"_s, ScriptError(u"MSG_PY_BATCH_SCHEMA_INVALID"_s)},
            {u"JScript"_s, M + u"L.Name = '"_s + QString(240, u'd') + u"'; r = L.Name.length"_s, u"240"_s},
            {u"JScript"_s, M + u"L.Name = '"_s + QString(241, u'd') + u"'"_s,
             ScriptError(u"MSG_PY_DOCUMENT_SCHEMA_INVALID"_s)},
            {u"JScript"_s,
             M + u"var e = new Enumerator(M.Children); var n = []; for (; !e.atEnd(); e.moveNext()) n.push(e.item().index); "
                 u"r = n.join()"_s,
             u"0,1"_s},
            {u"JScript"_s, M + u"L.ScriptProperties.Set('k', 'v'); r = L.ScriptProperties.Value('k')"_s, u"v"_s},
        });
    // The blanks around ' Post ' were trimmed, and the three refused renames that followed left
    // the name as it was.
    EXPECT_EQ(batch->GetName(), u"Post"_s);
    EXPECT_EQ(letter->CustomProperties->Get(u"k"_s), u"v"_s);
    // Outside a command's group each rename is one undo step, the document's and then the batch's; the script
    // property is none and stays.
    workspace->UndoStack.Undo();
    workspace->UndoStack.Undo();
    // Two undos reach the first name only if the refused renames put no steps of their own on the
    // stack.
    EXPECT_EQ(batch->GetName(), u"Mail"_s);
    EXPECT_EQ(letter->CustomProperties->Get(u"k"_s), u"v"_s);
}

TEST_F(ScriptWorkspaceItemsTest, TheCacheGivesOneWrapperPerItemAndFollowsMoves)
{
    // One run serves the whole test, because the identity of wrappers is checked within a run.
    const CPtr<CWorkspaceScriptObject> run = NewRun();
    const CPtr<IDispatch> batches = GetObject(run.Get(), u"Batches"_s);
    const CPtr<IDispatch> mail = GetObject(batches, u"Item"_s, {CVariant(0)});
    EXPECT_EQ(GetObject(batches, u"Item"_s, {CVariant(0)}), mail);
    const CPtr<IDispatch> letterWrapper = GetObject(GetObject(mail, u"Children"_s), u"Item"_s, {CVariant(0)});
    const CPtr<IDispatch> secondWrapper(GetObject(GetObject(letterWrapper, u"Children"_s), u"Item"_s, {CVariant(1)}));
    const CPtr<IDispatch> info(GetObject(secondWrapper.Get(), u"PageInfo"_s));
    // The PageInfo object is kept as well: a second read gives the same one, and it is compared
    // again after the moves below.
    EXPECT_EQ(GetObject(secondWrapper.Get(), u"PageInfo"_s), info);

    // The second page goes behind the loose page, out of its document; undo brings it back.
    const auto place = [&](const QString& parent, int index, const CWorkspaceItem* prev) {
        EXPECT_EQ(Get(GetObject(secondWrapper, u"Parent"_s).Get(), u"Name"_s).StringValue(), parent);
        EXPECT_EQ(Get(secondWrapper.Get(), u"index"_s).IntValue(), index);
        EXPECT_EQ(Get(GetObject(secondWrapper, u"Prev"_s).Get(), u"Name"_s).StringValue(), prev->GetName());
    };
    // Mail's children are now Letter at 0, the loose page at 1 and the second page at 2, and
    // Letter is left with one page.
    ASSERT_TRUE(workspace->MoveItems({second}, loose, false, false));
    place(u"Mail"_s, 2, loose);
    EXPECT_EQ(Get(GetObject(letterWrapper, u"Children"_s).Get(), u"Count"_s).IntValue(), 1);
    // Reached through its new parent, the page still gives the wrapper that was first found under
    // Letter.
    EXPECT_EQ(GetObject(GetObject(mail, u"Children"_s), u"Item"_s, {CVariant(2)}), secondWrapper);
    workspace->UndoStack.Undo();
    // Undo puts the page back behind the first one, at index 1 of Letter; the redo then repeats
    // the move, and the wrapper has to follow both.
    place(u"Letter"_s, 1, first);
    workspace->UndoStack.Redo();
    place(u"Mail"_s, 2, loose);
    EXPECT_EQ(GetObject(secondWrapper.Get(), u"PageInfo"_s), info);

    // Within the document the order follows too.
    workspace->UndoStack.Undo();
    // Here the target is the new parent, not a neighbour, as the third argument is true. The page
    // lands at the front, so the second page gets index 0 and the first page index 1.
    ASSERT_TRUE(workspace->MoveItems({second}, letter, true, false));
    const CPtr<IDispatch> letterChildren = GetObject(letterWrapper, u"Children"_s);
    EXPECT_EQ(GetObject(letterChildren, u"Item"_s, {CVariant(0)}), secondWrapper);
    EXPECT_EQ(Get(GetObject(letterChildren, u"Item"_s, {CVariant(1)}).Get(), u"index"_s).IntValue(), 1);
    EXPECT_EQ(GetObject(secondWrapper, u"Next"_s), GetObject(letterChildren, u"Item"_s, {CVariant(1)}));
}

TEST_F(ScriptWorkspaceItemsTest, WrappersOfDeletedItemsRefuseEveryMember)
{
    const CPtr<CWorkspaceScriptObject> run = NewRun();
    // Everything that hangs off the document is fetched while the document still exists: the child
    // list, the page's info and its source, the attachments and both kinds of properties. The CPtr
    // variables keep these objects alive after the removal, so the calls below reach real objects
    // that refuse to answer.
    const CPtr<IDispatch> document =
        GetObject(GetObject(GetObject(GetObject(run.Get(), u"Batches"_s), u"Item"_s, {CVariant(0)}), u"Children"_s),
                  u"Item"_s, {CVariant(0)});
    const CPtr<IDispatch> letterWrapper = document;
    const CPtr<IDispatch> page = GetObject(GetObject(letterWrapper, u"Children"_s), u"Item"_s, {CVariant(0)});
    const CPtr<IDispatch> children = GetObject(letterWrapper, u"Children"_s);
    const CPtr<IDispatch> pageInfo = GetObject(page, u"PageInfo"_s);
    const CPtr<IDispatch> source = GetObject(pageInfo, u"SourceInfo"_s);
    const CPtr<IDispatch> attachments = GetObject(page, u"Attachments"_s);
    const CPtr<IDispatch> properties = GetObject(document, u"ScriptProperties"_s);
    const CPtr<IDispatch> registration = GetObject(GetObject(document, u"DocumentInfo"_s), u"RegistrationProperties"_s);

    batch->RemoveItems({letter}, false);
    // The undo brings a document back in the same place, but wrappers taken before the removal
    // must not come back to life with it.
    workspace->UndoStack.Undo();
    // Without a restored document the refusals below would only show that the tree is empty.
    ASSERT_EQ(batch->GetDocumentCount(), 1);

    // The table holds plain pointers, which stay valid because the CPtr variables above own the
    // objects until the test ends.
    const struct
    {
        IDispatch* object;
        QString member;
    } cases[] = {
        {document.Get(), u"IsBatch"_s},    {document.Get(), u"Name"_s},      {document.Get(), u"index"_s},
        {document.Get(), u"Parent"_s},     {page.Get(), u"Next"_s},          {page.Get(), u"IsPage"_s},
        {children.Get(), u"Count"_s},      {pageInfo.Get(), u"Width"_s},     {source.Get(), u"Path"_s},
        {attachments.Get(), u"IsEmpty"_s}, {properties.Get(), u"IsEmpty"_s}, {registration.Get(), u"Count"_s},
    };
    for (const auto& c : cases) {
        try {
            // A member that answers is a failure too, and its name is added to the message because
            // all cases share these lines.
            Get(c.object, c.member);
            ADD_FAILURE() << c.member.toStdString();
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), u"ERR_PY_OBJECT_DELETED"_s) << c.member.toStdString();
        }
    }
    // The restored document has a new wrapper.
    RunCases(run, {{u"JScript"_s, M + u"r = L.Name + L.Children.Count"_s, u"Letter2"_s}});
}

TEST_F(ScriptWorkspaceItemsTest, NothingIsReachedAfterTheRunOrTheWorkspaceCloses)
{
    // Both are declared outside the block so that they outlive the run's own CPtr, which is
    // released at the closing brace.
    CPtr<IDispatch> page;
    CPtr<IDispatch> selection;
    {
        // The first call replaces the selection and the second adds to it, which gives the script
        // two items to list.
        workspace->SelectItem(first, false, false);
        workspace->SelectItem(loose, true, false);
        const CPtr<CWorkspaceScriptObject> run = NewRun();
        RunCases(run, {{u"JScript"_s, u"var s = Selection; r = s.Count + ':' + s.Item(0).Name + ',' + s.Item(1).Name"_s,
                        u"2:Page 1,Page 3"_s}});
        selection = GetObject(run.Get(), u"Selection"_s);
        page = GetObject(selection, u"Item"_s, {CVariant(0)});
        workspace->SetClosing();
        // The selection list is a snapshot and can still be counted while the workspace closes,
        // but the page wrapper taken from it already refuses its name.
        EXPECT_EQ(Get(selection.Get(), u"Count"_s).IntValue(), 2);
        EXPECT_THROW(Get(page.Get(), u"Name"_s), CCheckException);
    }
    EXPECT_THROW(Get(page.Get(), u"Name"_s), CCheckException);
    // The exception may come from Item or from Name; the check covers the whole chain.
    EXPECT_THROW(Get(GetObject(selection, u"Item"_s, {CVariant(1)}).Get(), u"Name"_s), CCheckException);
}

TEST_F(ScriptWorkspaceItemsTest, MovingAndCopyingFromAScript)
{
    CPage* memoPage = NewPageWithFile(NewDocument(batch, u"Memo"_s));
    // Clears the steps left from building the tree, so that the undo further down can only meet
    // moves made by the scripts.
    workspace->UndoStack.Clear();
    // Builds the page part of the text that Tree gives: ids 7 and 9, for example, become "p7 p9".
    const auto pages = [](std::initializer_list<const CPage*> list) {
        QStringList ids;
        for (const CPage* page : list)
            ids << u'p' + QString::number(page->Id);
        return ids.join(u' ');
    };
    // Mail: Letter[first second] loose Memo[memoPage]; Fax.
    const QString W = M + u"var G = M.Children.Item(1); var Memo = M.Children.Item(2); var X = Batches.Item(1); "_s;
    const CPtr<CWorkspaceScriptObject> run = NewRun();
    // The seven refusals leave the tree alone, so the last case still finds every item in place.
    // The second argument of Move asks to go inside the target, and the text 'True' counts like
    // true. A page cannot go inside a page or beside a batch, and a document can go neither inside
    // a document nor next to a page in one. Without the argument, G lands behind Memo's only page,
    // at index 1.
    RunCases(
        run,
        {
            {u"JScript"_s, W + u"M.Move(X)"_s, ScriptError(u"ERR_PY_BATCH_MOVE_FORBIDDEN"_s)},
            {u"JScript"_s, W + u"G.Move(null)"_s, ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {u"0"_s, {}, {}})},
            {u"JScript"_s, W + u"G.Move(P1, true)"_s, ScriptError(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s)},
            {u"JScript"_s, W + u"G.Move(P1, 'True')"_s, ScriptError(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s)},
            {u"JScript"_s, W + u"G.Move(X, false)"_s, ScriptError(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s)},
            {u"JScript"_s, W + u"L.Move(Memo, true)"_s, ScriptError(u"ERR_PY_DOCUMENT_MOVE_FORBIDDEN"_s)},
            {u"JScript"_s, W + u"L.Move(Memo.Children.Item(0))"_s, ScriptError(u"ERR_PY_DOCUMENT_MOVE_FORBIDDEN"_s)},
            // A page goes next to a page of another document, and keeps its wrapper.
            {u"JScript"_s,
             W + u"G.Move(Memo.Children.Item(0)); r = G.Parent.Name + ':' + G.index + ':' + M.Children.Count"_s,
             u"Memo:1:2"_s},
        });
    // Mail: Letter[first second] Memo[memoPage loose]; Fax.
    const QString W2 = M + u"var Memo = M.Children.Item(1); var X = Batches.Item(1); "_s;
    // Once Letter has gone to the empty Fax, Memo is Mail's first child, so the second script
    // looks it up at 0. A page moved inside its own document goes to the front: S changes from
    // index 1 to 0 and the other page from 0 to 1.
    RunCases(run,
             {
                 {u"JScript"_s, W2 + u"L.Move(X); r = L.Parent.Name + ':' + L.index + ':' + X.Children.Item(0).Name"_s,
                  u"Fax:0:Letter"_s},
                 {u"JScript"_s,
                  u"var Memo = Batches.Item(0).Children.Item(0); var S = Memo.Children.Item(1); S.Move(Memo, 'True'); "
                  u"r = S.index + ':' + Memo.Children.Item(1).index"_s,
                  u"0:1"_s},
             });
    // The items themselves confirm the order that the script reported.
    EXPECT_EQ(Tree(batch), u"Memo["_s + pages({loose, memoPage}) + u']');

    // Moving the last page out of a document removes the document; one undo brings both back.
    RunCases(run,
             {{u"JScript"_s,
               u"var Memo = Batches.Item(0).Children.Item(0); var X = Batches.Item(1); "
               u"Memo.Children.Item(1).Move(X); Memo.Children.Item(0).Move(X); r = Batches.Item(0).Children.Count"_s,
               u"0"_s}});
    workspace->UndoStack.Undo();
    // The two pages left in separate moves, so one undo returns only the loose page, together with
    // the document that its move had removed.
    EXPECT_EQ(Tree(batch), u"Memo["_s + pages({loose}) + u']');

    // A page of the data-capture server stays where it is; the workspace tells the operator.
    RecordingWarningSink warnings;
    // With this id set the move raises no script error: the script gets undefined, one warning is
    // recorded and the tree stays the same.
    loose->QVPageID = 5;
    RunCases(run, {{u"JScript"_s, u"Batches.Item(0).Children.Item(0).Children.Item(0).Move(Batches.Item(1))"_s,
                    u"undefined"_s}});
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_MOVE_QV_PAGE"_s)});
    EXPECT_EQ(Tree(batch), u"Memo["_s + pages({loose}) + u']');
}

TEST_F(ScriptWorkspaceItemsTest, ACopyHasItsOwnWrapper)
{
    // The page copied to the empty Fax becomes its only child at index 0, while P1 stays in
    // Letter. The copied document goes behind the loose page, to index 2, brings both pages along
    // and gets the name "Letter 1", since "Letter" is in use.
    RunCases(NewRun(),
             {
                 {u"JScript"_s,
                  M + u"var X = Batches.Item(1); var c = P1.Copy(X); "
                      u"r = c.Parent.Name + ':' + c.index + ':' + P1.Parent.Name + ':' + X.Children.Count"_s,
                  u"Fax:0:Letter:1"_s},
                 {u"JScript"_s,
                  M + u"var c = L.Copy(M.Children.Item(1)); r = c.Name + ':' + c.Children.Count + ':' + c.index"_s,
                  u"Letter 1:2:2"_s},
             });
    EXPECT_EQ(fax->GetPageCount(), 1);
    EXPECT_EQ(batch->GetDocumentCount(), 2);
    workspace->UndoStack.Undo();
    // The copied document goes away in a single undo.
    EXPECT_EQ(batch->GetDocumentCount(), 1);
}

TEST_F(ScriptWorkspaceItemsTest, TheSameMembersFromVBScript)
{
    // VBScript needs Set to assign an object, and the line breaks separate the statements.
    const QString VM = u"Set M = Batches.Item(0)\nSet L = M.Children.Item(0)\nSet P1 = L.Children.Item(0)\n"_s;
    // The & operator joins the values without a separator, so a True, an index of 1, the name
    // Letter and another True read "True1LetterTrue". For Each goes through the list's enumerator
    // and collects the indices 0 and 1 as "01".
    RunCases(
        NewRun(),
        {
            {u"VBScript"_s,
             VM + u"r = M.IsBatch & L.IsDocument & P1.IsPage & (P1.Children Is Nothing) & (M.Parent Is Nothing)"_s,
             u"TrueTrueTrueTrueTrue"_s},
            {u"VBScript"_s,
             VM + u"r = (P1.Next Is L.Children.Item(1)) & P1.Next.index & P1.Parent.Name & (Batches.Item(0) Is M)"_s,
             u"True1LetterTrue"_s},
            {u"VBScript"_s, VM + u"For Each x In M.Children\nr = r & x.index\nNext"_s, u"01"_s},
            {u"VBScript"_s, VM + u"r = Batches.Item(2).Name"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"VBScript"_s, VM + u"Set d = M.DocumentInfo"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {u"VBScript"_s, VM + u"M.Name = \" Post \"\nr = M.Name\nM.Name = \"Fax\""_s,
             ScriptError(u"MSG_PY_USED_ITEM_NAME"_s)},
            {u"VBScript"_s,
             VM +
                 u"L.Children.Item(1).Move Batches.Item(1)\nr = L.Children.Count & Batches.Item(1).Children.Item(0).Parent.Name"_s,
             u"1Fax"_s},
            {u"VBScript"_s, VM + u"L.Move P1, \"True\""_s, ScriptError(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s)},
        });
    // The script that ended with the used-name error had already renamed the batch. The error
    // stops the script but does not take back what it did before.
    EXPECT_EQ(batch->GetName(), u"Post"_s);
}
