/*
 * Checks what the script editor shows for a line of code: the colour of each word and the list of
 * members offered at the caret. Both depend on the language, which decides keywords, comment signs
 * and case, and on the script kind, which decides the known names. CSyntaxColouring and
 * CMemberInfoProvider are first tested alone with tables of lines, then through
 * CSourceEditorModel, which adds selection, read-only state and typing. Language and kind are set
 * before each question. The catalogue test pins the names that belong to each kind.
 */
#include "ScriptEditor/Model/MemberCatalogue.h"
#include "ScriptEditor/Model/MemberInfoProvider.h"
#include "ScriptEditor/Model/SourceEditorModel.h"
#include "ScriptEditor/Model/SyntaxColouring.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <vector>

namespace
{
// Keeps only the names: duplicates and the number of each entry are lost, so a test that cares
// about either must look at the vector itself.
QSet<QString> Names(const std::vector<CStringIntPair>& entries)
{
    QSet<QString> names;
    for (const CStringIntPair& entry : entries)
        names.insert(entry.String);
    return names;
}

// Turns a list separated by blanks into a set, so a name may stand in it twice, as UID does in the
// workspace list below.
QSet<QString> Words(const QString& list)
{
    const QStringList words = list.split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}
} // namespace

TEST(SyntaxColouringTest, TheRulesOfBothLanguages)
{
    struct Case
    {
        QString language;
        int32_t kind;
        QString line;
        int32_t pos;
        ColourRole role;
        int32_t start;
        int32_t end;
    };
    using R = ColourRole;
    // Start and end are half open and cover the whole token around the position: position 7 in
    // "this.ActiveBatch" gives 5 to 16, without the full stop. Strings include their quotes, and
    // one left open runs to the end of the line. VBScript keywords match in any case, JavaScript's
    // only as written. The kind decides the member names: GlobalModule is coloured for kind 2 but
    // not 4, CheckCanceled for 1 but not 2.
    const std::vector<Case> cases = {
        {"JavaScript", 2, "if (x) y();", 0, R::Keyword, 0, 2},
        {"JavaScript", 2, "If (x) y();", 0, R::Text, 0, 2},
        {"VBScript", 2, "If x Then", 0, R::Keyword, 0, 2},
        {"VBScript", 2, "IF x THEN", 7, R::Keyword, 5, 9},
        {"VBScript", 2, "if x then", 0, R::Keyword, 0, 2},
        {"JavaScript", 2, "GlobalModule.f()", 3, R::MemberName, 0, 12},
        {"JavaScript", 2, "this.ActiveBatch", 7, R::MemberName, 5, 16},
        {"JavaScript", 4, "GlobalModule.f()", 3, R::Text, 0, 12},
        {"JavaScript", 1, "this.CheckCanceled()", 7, R::MemberName, 5, 18},
        {"JavaScript", 2, "this.CheckCanceled()", 7, R::Text, 5, 18},
        // An operator that stands as a word of its own is a VBScript keyword.
        {"VBScript", 2, "a + b", 2, R::Keyword, 2, 3},
        {"VBScript", 2, "a   b", 2, R::Text, 1, 4},
        // A comment prefix inside a string starts no comment; a quote inside a comment starts no string.
        {"JavaScript", 2, "s = \"a//b\"; // c \"d", 6, R::String, 4, 10},
        {"JavaScript", 2, "s = \"a//b\"; // c \"d", 13, R::Comment, 12, 19},
        {"JavaScript", 2, "s = \"a//b\"; // c \"d", 18, R::Comment, 12, 19},
        {"VBScript", 2, "x = \"it's\" ' note", 7, R::String, 4, 10},
        {"VBScript", 2, "x = \"it's\" ' note", 13, R::Comment, 11, 17},
        {"VBScript", 2, "Rem note", 0, R::Keyword, 0, 3},
        {"JavaScript", 2, "x = \"open", 7, R::String, 4, 9},
        // A word that is a keyword and a member name takes the keyword's colour.
        {"VBScript", 2, "Set x", 1, R::Keyword, 0, 3},
        {"VBScript", 2, "x.Next", 3, R::Keyword, 2, 6},
    };
    for (const Case& c : cases) {
        CSyntaxColouring colouring;
        colouring.SetScriptKind(c.kind);
        colouring.SetLanguage(c.language);
        const CColourToken token = colouring.Classify(c.line, c.pos, false);
        EXPECT_EQ(token.Role, c.role) << c.language.toStdString() << ": " << c.line.toStdString() << " @" << c.pos;
        EXPECT_EQ(token.Start, c.start) << c.line.toStdString() << " @" << c.pos;
        EXPECT_EQ(token.End, c.end) << c.line.toStdString() << " @" << c.pos;
    }
}

TEST(SyntaxColouringTest, SelectionAndReadOnlyColours)
{
    CSourceEditorModel model;
    model.SetScriptKind(2);
    model.SetLanguage("JavaScript");
    model.SetText("var x = 1;\nnext");
    model.SetCaret(0, 0);
    // Moving with Shift keeps the start at 0, so "var" is selected: position 1 lies inside and
    // position 4, the x, outside.
    model.SetCaret(3, EditorFlags::Shift);
    using R = ColourRole;
    EXPECT_EQ(model.GetCharFormat(1, true).Back, R::Selection);
    EXPECT_EQ(model.GetCharFormat(1, true).Text, R::Background);
    EXPECT_EQ(model.GetCharFormat(1, false).Back, R::Background);
    EXPECT_EQ(model.GetCharFormat(1, false).Text, R::GreyText);
    EXPECT_EQ(model.GetCharFormat(4, true).Text, R::Text);
    // An unclosed quote ends with its line: the next line starts uncoloured.
    model.SetText("x = \"open\nnext");
    // The line break is at 9, so 6 lies in the open string and 11 in "next".
    EXPECT_EQ(model.GetCharFormat(6, true).Text, R::String);
    EXPECT_EQ(model.GetCharFormat(11, true).Text, R::Text);
    // Read-only turns plain text grey and changes the background, but coloured tokens such as the
    // string keep their colour.
    model.SetReadOnly(true);
    EXPECT_EQ(model.GetCharFormat(11, true).Back, R::ReadOnlyBackground);
    EXPECT_EQ(model.GetCharFormat(11, true).Text, R::GreyText);
    EXPECT_EQ(model.GetCharFormat(6, true).Text, R::String);
}

TEST(MemberCatalogueTest, TheColouredNamesAreTheNamesOfTheKindsObjects)
{
    const QSet<QString> exportList = Words(
        "Succeeded ErrorMessage Left Right Top Bottom Format ColorType Codec Quality Rect ShouldOverwrite "
        "AddProperFileExt Name UID Names IsEmpty Has Set Value Delete DeleteAll Details Path File FilePageIndex Item "
        "Count SaveToFile IsDocument IsPage DocumentInfo PageInfo Children Parent Prev Next Index ScriptProperties "
        "Attachments ByteArray IsExported SaveAs ScriptEnvInfo Result Type SourceID Priority PageCount "
        "RegistrationProperties ResultPath CalcExportedPageCount NotifyProcessingProgress CheckCanceled NewPageRect "
        "NewImageSavingOptions Barcode Height Width Resolution SourceInfo");
    const QSet<QString> workspaceList = Words(
        "Succeeded ErrorMessage Left Right Top Bottom Format ColorType Codec Quality Rect ShouldOverwrite "
        "AddProperFileExt Name UID Names IsEmpty Has Set Value Delete DeleteAll Item Count Add Type Orientation "
        "KernelRect MaxBarcodesCount MaxBlackSquaresCount MaxTextObjectsCount MaxBlacknessPercentage Types "
        "Orientations Details Path File FilePageIndex UID Comment IsReadOnly IsRequired PossibleValues InsertAt "
        "DeleteAt AddNew AddFromFile SaveToFile IsBatch IsDocument IsPage BatchInfo DocumentInfo PageInfo Children "
        "Parent Prev Next Index ScriptProperties Attachments ByteArray IsSelected IsExported SaveAs Move Copy Rotate "
        "FlipHorizontal FlipVertical Invert ConvertToBW Descew Despeckle Erase Crop SplitHorizontal SplitVertical "
        "ChangeResolution Scale FreeScale Priority PageCount RegistrationProperties ResultPath ExportError Barcode "
        "Height Width Resolution SourceInfo ScriptEnvInfo Result SourceID BatchTypes CurrentBatchType Batches "
        "ActiveBatch Selection ClearSelection AddBatch AddDocument AddPages DeleteItem ScriptItems Wait "
        "FindPageBarcodes DetectPageEmpty SetPageImage Scan RunScript Send SendToFolder SendToFTP SendToQV SendToHV "
        "SendByScript Exit NewPageRect NewImageSavingOptions NewEmptyPageDetectionOptions NewBarcodeFindingOptions");
    // The set hides order and repeats, so only which names are coloured is compared, not how the
    // catalogue lists them.
    const auto coloured = [](int32_t kind) {
        QSet<QString> names;
        for (const QString& name : CMemberCatalogue::ColouredNames(kind))
            names.insert(name);
        return names;
    };
    EXPECT_EQ(coloured(ScriptKind::ExportModule), exportList);
    EXPECT_EQ(coloured(ScriptKind::BatchTypeModule), workspaceList);
    // A script knows the same names as the module of its kind, and GlobalModule besides, through
    // which it reaches the module's procedures.
    EXPECT_EQ(coloured(ScriptKind::ExportScript), exportList + QSet<QString>{"GlobalModule"});
    EXPECT_EQ(coloured(ScriptKind::BatchTypeScript), workspaceList + QSet<QString>{"GlobalModule"});
}

TEST(MemberInfoProviderTest, TheListForTheTextBeforeTheCaret)
{
    struct Case
    {
        QString language;
        int32_t kind;
        QString line;
        int32_t type;
        QString prefix;
    };
    // The name before the last full stop picks the list, and what follows it is the typed prefix.
    // In "x = Batches.Item(f(1)).Na" the search goes back over the nested parentheses to Item,
    // giving 4 and "Na". A call and its bare name differ: "this.Children(0)." gives 21,
    // "this.Children." 22. Inside a string the type is -1 and the whole "ActiveBatch." counts as
    // prefix.
    const std::vector<Case> cases = {
        {"JavaScript", 2, "ActiveBatch.", 4, ""},
        {"JavaScript", 2, "x = Batches.Item(0).", 4, ""},
        {"JavaScript", 2, "x = Batches.Item(f(1)).Na", 4, "Na"},
        {"JavaScript", 2, "Batches.", 5, ""},
        {"VBScript", 2, "set x = activebatch.", 4, ""},
        {"VBScript", 2, "ACTIVEBATCH.Pa", 4, "Pa"},
        {"JavaScript", 2, "x = foo).", 1, ""},     // no opening parenthesis: all members
        {"JavaScript", 2, ".", 1, ""},             // a full stop at the line's start: all members
        {"JavaScript", 2, "x = Unknown.", -1, ""}, // an unknown name in code: all members as well
        {"JavaScript", 2, "x = Act", 0, "Act"},    // no full stop: the top level
        {"JavaScript", 4, "x = Act", 0, "Act"},
        {"JavaScript", 2, "GlobalModule.", 2, ""},
        {"JavaScript", 1, "this.Children.", 22, ""},
        {"JavaScript", 1, "this.Children(0).", 21, ""},
        {"JavaScript", 2, "// ActiveBatch.", -1, ""},
        {"JavaScript", 2, "s = \"ActiveBatch.", -1, "ActiveBatch."},
    };
    for (const Case& c : cases) {
        CMemberInfoProvider provider;
        provider.SetLanguage(c.language);
        provider.SetScriptKind(c.kind);
        provider.SetProcedureNames({"Helper", "Other"});
        // The added text lies behind the caret and must not change the answer, since a list is
        // often asked for in the middle of a line.
        const CMemberListRequest request = provider.Request(c.line + " trailing", int32_t(c.line.size()));
        EXPECT_EQ(request.Type, c.type) << c.line.toStdString();
        EXPECT_EQ(request.TypedPrefix, c.prefix) << c.line.toStdString();
    }
}

TEST(MemberInfoProviderTest, EntriesAreListedOnceAndFollowTheKind)
{
    CMemberInfoProvider provider;
    provider.SetLanguage("JavaScript");
    provider.SetScriptKind(2);
    provider.SetProcedureNames({"Helper", "Other"});
    const auto entries = [&](const QString& line) { return provider.Request(line, int32_t(line.size())).Entries; };
    EXPECT_EQ(Names(entries("Batches.")), (QSet<QString>{"Count", "Item"}));
    const std::vector<CStringIntPair> item = entries("ActiveBatch.");
    // Counted in the vector, because several kinds of object share these names and the set from
    // Names() would hide a repeat. The number is 0 for Name and 1 for SaveAs, as it is for the
    // procedures of GlobalModule below.
    EXPECT_EQ(std::count(item.begin(), item.end(), CStringIntPair{"Name", 0}), 1);
    EXPECT_EQ(std::count(item.begin(), item.end(), CStringIntPair{"SaveAs", 1}), 1);
    // An Item may return a registration property, a batch type or a found barcode: their properties too.
    for (const char* name : {"Value", "Comment", "PossibleValues", "UID", "Rect", "Type", "Orientation"})
        EXPECT_TRUE(Names(item).contains(name)) << name;
    EXPECT_EQ(entries("GlobalModule."), (std::vector<CStringIntPair>{{"Helper", 1}, {"Other", 1}}));
    EXPECT_TRUE(entries("// x.").empty());
    EXPECT_TRUE(Names(entries("x")).contains("this"));
    EXPECT_TRUE(Names(entries("x")).contains("Batches"));
    EXPECT_TRUE(Names(entries("x")).contains("GlobalModule"));

    // The same provider now answers for VBScript: the top level shrinks to two names, while names
    // before a full stop are found in any case.
    provider.SetLanguage("VBScript");
    EXPECT_EQ(Names(entries("x")), (QSet<QString>{"me", "GlobalModule"}));
    EXPECT_EQ(Names(entries("BATCHES.")), (QSet<QString>{"Count", "Item"}));

    // A global module offers nothing at its top level, and all its kind's members after a full stop.
    provider.SetScriptKind(4);
    EXPECT_TRUE(entries("x").empty());
    const QSet<QString> all = Names(entries("."));
    EXPECT_TRUE(all.contains("Batches"));
    EXPECT_TRUE(all.contains("IsBatch"));
    // CheckCanceled belongs to the export kinds only, so it is missing for kind 4 and appears for
    // 3.
    EXPECT_FALSE(all.contains("CheckCanceled"));
    provider.SetScriptKind(3);
    EXPECT_TRUE(Names(entries(".")).contains("CheckCanceled"));
}

TEST(MemberInfoProviderTest, ProceduresOfAGlobalModule)
{
    struct Case
    {
        QString language;
        QString text;
        QStringList names;
    };
    // Procedures in comments and strings are left out. In VBScript functions come before subs
    // whatever their place in the text, so Two leads although it stands last; within the subs the
    // text's order holds. A language that is not known gives an empty list.
    const std::vector<Case> cases = {
        {"JavaScript", "function a(x) {}\n// function b() {}\nvar s = \"function c\";\nfunction  d () {}", {"a", "d"}},
        {"VBScript",
         "Sub One()\r\nEnd Sub\r\nPrivate Sub Foo()\r\nEnd Sub\r\nFunction Two(x)\r\nEnd Function",
         {"Two", "One", "Foo"}},
        {"VBScript", "' Sub Hidden()\r\nx = \"sub no\"", {}},
        {"Other", "function a() {}", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMemberInfoProvider::FindScriptProcedures(c.language, c.text), c.names) << c.text.toStdString();
}

TEST(MemberInfoProviderTest, TypingAFullStopOpensTheListOnlyInCode)
{
    struct Case
    {
        QString line;
        bool opens;
    };
    // Only an open string keeps the list shut. A comment does not, so whoever opens the list must
    // be ready for it to be empty, as checked at the end.
    const std::vector<Case> cases = {{"ActiveBatch", true}, {"s = \"text", false}, {"// note", true}, {"", true}};
    for (const Case& c : cases) {
        CSourceEditorModel model;
        model.SetScriptKind(2);
        model.SetLanguage("JavaScript");
        model.SetText(c.line);
        // The caret goes to the end of the line, because the text in front of it decides whether
        // the list opens.
        model.SetCaret(int32_t(c.line.size()), 0);
        EXPECT_EQ(model.TypeText("."), c.opens) << c.line.toStdString();
    }
    // After a comment prefix the list opens, but offers nothing.
    CSourceEditorModel model;
    model.SetScriptKind(2);
    model.SetLanguage("JavaScript");
    model.SetText("// note");
    model.SetCaret(7, 0);
    model.TypeText(".");
    EXPECT_TRUE(model.RequestMemberList().Entries.empty());
}
