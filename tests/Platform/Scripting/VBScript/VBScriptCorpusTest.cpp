// The VBScript corpus: snippets run through the engine interface, each with the lines it logs (Out.Log)
// and, after '!', the error it ends with.
#include "VBScriptHost.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Runs short VBScript sources and compares each with one result string. Tables of source and
// expected result go through RunCorpus to ExpectSnippets, while tests that assemble their source
// in code drive a CVBScriptRig and compare what Run returns. In a result, '|' parts one logged
// line from the next, and the text after '!' ends with the line and column of the error, both
// counted from 1. Rows often join several values with '&' into one line, so a result such as "302"
// is read off value by value, in the order of the expressions. Adding or removing a line in a
// snippet moves the error position it expects.
void RunCorpus(std::initializer_list<CSnippet> snippets)
{
    ExpectSnippets(snippets);
}
} // namespace

// Precedence, promotion and Null are pinned here by value. The power binds before the unary minus,
// so -2 ^ 2 is -4, and Mod takes the sign of its left side, so -7 Mod 3 is -1. An Integer that
// outgrows 32767 becomes a Long, and a Long past 2147483647 becomes a Double instead of
// overflowing. Null spreads through + and =, but '&' treats a single Null as empty text, and False
// And Null is False because the Null can't change the outcome.
TEST(VBScriptCorpus, OperatorsFollowTheLanguagesConversionRules)
{
    // A runtime error is placed at the start of its statement, not at the operator: in "Out.Log 1
    // / 0" the division begins at column 9, yet the position is 1. And, Or and Not work on bits
    // when given numbers, so 6 And 3 is 2, 4 Or 1 is 5 and Not 0 is -1, which together read
    // "25-1". &HFFFF is -1 because four hex digits fill a 16-bit Integer, sign bit included.
    RunCorpus({
        {"Out.Log 1 + 2 * 3", "7"},
        {"Out.Log 7 \\ 2 & \" \" & 7 Mod 3 & \" \" & -7 Mod 3 & \" \" & 2 ^ 10 & \" \" & -2 ^ 2", "3 1 -1 1024 -4"},
        {"Out.Log 10 / 4 & \" \" & 2 ^ -1", "2.5 0.5"},
        {"Out.Log \"a\" & 1 & True & Empty & 1.5", "a1True1.5"},
        {"Out.Log \"1\" + 2 & \" \" & \"a\" + \"b\" & \" \" & TypeName(\"1\" + 2)", "3 ab Double"},
        {"Out.Log TypeName(1) & TypeName(100000) & TypeName(1.5) & TypeName(\"\") & TypeName(Empty) & "
         "TypeName(Null) & TypeName(Nothing) & TypeName(True) & TypeName(#2024-01-01#)",
         "IntegerLongDoubleStringEmptyNullNothingBooleanDate"},
        {"x = 32767\nx = x + 1\nOut.Log TypeName(x) & x\ny = 2147483647\ny = y + 1\nOut.Log TypeName(y) & y",
         "Long32768|Double2147483648"},
        {"Out.Log &HFF & \" \" & &H10 & \" \" & &O17 & \" \" & &HFFFF", "255 16 15 -1"},
        {"Out.Log Year(#2024-05-31#) & Month(#5/31/2024#) & Hour(#2024-05-31 13:45:10#)", "2024513"},
        {"Out.Log (1 < 2) & (2 = 2) & (\"a\" < \"b\") & (\"A\" = \"a\") & (2 <> 2) & (3 >= 4) & (3 <= 3)",
         "TrueTrueTrueFalseFalseFalseTrue"},
        {"Out.Log (True And False) & (True Or False) & (True Xor True) & (Not True) & (6 And 3) & (4 Or 1) & (Not 0)",
         "FalseTrueFalseFalse25-1"},
        {"Out.Log (True Eqv True) & (False Imp False) & (True Imp False)", "TrueTrueFalse"},
        {"Out.Log IsNull(Null + 1) & IsNull(Null & Null) & (\"a\" & Null) & IsNull(Null = 1) & (False And Null)",
         "TrueTrueaTrueFalse"},
        // A text and a number: a constant takes the other side's type; two variables order numbers first.
        {"x = \"10\"\ny = 10\nOut.Log (x = 10) & (y = \"10\") & (x = y) & (y < x) & (Empty = 0) & (Empty = \"\")",
         "TrueTrueFalseTrueTrueTrue"},
        {"Out.Log 1 / 0", "!Division by zero (line 1, pos 1)"},
        {"Out.Log 5 Mod 0", "!Division by zero (line 1, pos 1)"},
        {"\nOut.Log \"abc\" * 2", "!Type mismatch (line 2, pos 1)"},
        {"Out.Log 1.5E+300 * 1E+300", "!Overflow (line 1, pos 1)"},
        {"Set d = CreateObject(\"Scripting.Dictionary\")\nSet e = d\nOut.Log (d Is e) & (d Is Nothing) & (Nothing Is Nothing)",
         "TrueFalseTrue"},
        {"Out.Log 1 Is 2", "!Object required (line 1, pos 1)"},
    });
}

// A For counter keeps the first value past its limit: from 10 by -3 the body sees 10, 7, 4 and 1,
// and the counter is left at -2. A loop that tests at the bottom runs its body once even when the
// condition is false from the start, so 10 becomes 11. Exit Do inside a For leaves both loops at
// once, which is why j is still 2.
TEST(VBScriptCorpus, StatementsAndBlocks)
{
    // Array bounds are highest indexes, so m(2, 3) reports 3 and 2 for its dimensions and 0 as its
    // lower bound. ReDim Preserve keeps the elements, while a plain ReDim leaves them Empty.
    // Assigning an array copies it: writing 9 to b(0) leaves a(0) at 1, hence "19", and after
    // Erase b has no bounds left to ask for. Without Option Explicit an unknown name reads as
    // Empty; with it, both reading and assigning the name fail when that line is reached.
    RunCorpus({
        {"x = 5\nIf x > 7 Then\nOut.Log \"big\"\nElseIf x > 3 Then\nOut.Log \"middle\"\nElse\nOut.Log \"small\"\nEnd If",
         "middle"},
        {"If 1 > 2 Then Out.Log \"a\" Else Out.Log \"b\": Out.Log \"c\"\nOut.Log \"d\"", "b|c|d"},
        {"If True Then Out.Log \"a\": Out.Log \"b\"\nIf False Then Out.Log \"x\"\nOut.Log \"e\"", "a|b|e"},
        {"x = 3 : Select Case x : Case 1, 2 : Out.Log \"low\" : Case 3, 4 : Out.Log \"three\" : Case Else : "
         "Out.Log \"other\" : End Select",
         "three"},
        {"Select Case \"b\"\nCase \"a\"\nOut.Log 1\nCase Else\nOut.Log \"else\"\nEnd Select", "else"},
        {"For i = 10 To 1 Step -3 : s = s & i & \",\" : Next : Out.Log s & \" \" & i", "10,7,4,1, -2"},
        {"For i = 1 To 10\nIf i = 4 Then Exit For\nNext\nOut.Log i", "4"},
        {"For i = 1 To 0\nOut.Log \"never\"\nNext\nOut.Log \"done\"", "done"},
        {"For Each v In Array(1, \"two\", 3.5)\ns = s & v & \";\"\nNext\nOut.Log s", "1;two;3.5;"},
        {"i = 0\nDo While i < 3\ni = i + 1\nLoop\nOut.Log i", "3"},
        {"i = 0\nDo Until i >= 3\ni = i + 1\nLoop\nOut.Log i", "3"},
        {"i = 10\nDo\ni = i + 1\nLoop While i < 3\nOut.Log i", "11"},
        {"i = 0\nDo\ni = i + 1\nLoop Until i = 5\nOut.Log i", "5"},
        {"i = 0\nWhile i < 4\ni = i + 2\nWend\nOut.Log i", "4"},
        {"Do\nFor j = 1 To 3\nIf j = 2 Then Exit Do\nNext\nLoop\nOut.Log j", "2"},
        {"Dim a()\nReDim a(2)\na(0) = \"x\"\nReDim Preserve a(4)\nOut.Log UBound(a) & a(0)\nReDim a(1)\nOut.Log IsEmpty(a(0))",
         "4x|True"},
        {"Dim m(2, 3)\nm(1, 2) = 5\nOut.Log m(1, 2) & UBound(m, 2) & UBound(m, 1) & LBound(m)", "5320"},
        {"Dim a(2)\nOut.Log a(3)", "!Subscript out of range (line 2, pos 1)"},
        {"Dim a(2)\nReDim a(5)", "!This array is fixed or temporarily locked (line 2, pos 1)"},
        {"a = Array(1, 2)\nb = a\nb(0) = 9\nOut.Log a(0) & b(0)\nErase b\nOut.Log UBound(b)",
         "19!Subscript out of range (line 6, pos 1)"},
        {"Const Pi = 3.14, Name = \"c\"\nOut.Log Pi & Name", "3.14c"},
        {"x = 1 + _\n  2\nOut.Log x", "3"},
        {"' comment\nRem another\nOut.Log \"ok\" ' trailing\nOut.Log \"it's\" : REM more", "ok|it's"},
        {"DIM aBc : abc = 5 : OUT.LOG ABC", "5"},
        {"Out.Log \"say \"\"hi\"\"\"", "say \"hi\""},
        {"Option Explicit\nDim a\na = 1\nb = 2", "!Variable is undefined: 'b' (line 4, pos 1)"},
        {"Option Explicit\nOut.Log c", "!Variable is undefined: 'c' (line 2, pos 1)"},
        {"Out.Log IsEmpty(x) & IsEmpty(\"\") & IsNull(Null)", "TrueFalseTrue"},
        {"x = Nothing", "!Object variable not set (line 1, pos 1)"},
        {"Set x = 1", "!Object required (line 1, pos 1)"},
        {"NoSuchSub 1", "!Type mismatch: 'NoSuchSub' (line 1, pos 1)"},
    });
}

// A name that holds no object, used as one, is the name the error gives, whichever way its member is used.
TEST(VBScriptCorpus, AnUnknownNameUsedAsAnObjectIsNamedInTheError)
{
    // Option Explicit decides which error comes first: with it the undeclared name itself fails,
    // without it the name is Empty and fails for not being an object. Numbers and arrays count as
    // non-objects in the same way. In a chain such as Workspace.ScriptItems.Clear the first link
    // is the one named, as evaluation stops there. An error inside a procedure carries the line
    // within it, here 2, and not the line of the call.
    RunCorpus({
        {"Option Explicit\nOut.Log Workspace.ScriptItems", "!Variable is undefined: 'Workspace' (line 2, pos 1)"},
        {"Option Explicit\nWorkspace.ScriptItems.Clear", "!Variable is undefined: 'Workspace' (line 2, pos 1)"},
        {"Out.Log Workspace.ScriptItems", "!Object required: 'Workspace' (line 1, pos 1)"},
        {"Out.Log Workspace.ScriptItems(1)", "!Object required: 'Workspace' (line 1, pos 1)"},
        {"Workspace.ScriptItems.Clear", "!Object required: 'Workspace' (line 1, pos 1)"},
        {"Workspace.Run 1, 2", "!Object required: 'Workspace' (line 1, pos 1)"},
        {"Workspace.Name = 1", "!Object required: 'Workspace' (line 1, pos 1)"},
        {"Workspace.Item(1) = 1", "!Object required: 'Workspace' (line 1, pos 1)"},
        {"n = 5\nOut.Log n.Count", "!Object required: 'n' (line 2, pos 1)"},
        {"a = Array(1)\nOut.Log a.Count", "!Object required: 'a' (line 2, pos 1)"},
        {"Sub Go\nOut.Log Missing.Value\nEnd Sub\nGo", "!Object required: 'Missing' (line 2, pos 1)"},
    });
}

// The Inc and Keep row separates the ways of passing x. Inc x makes it 2 and Call Inc(x) makes it
// 3; Keep takes a copy, and in Inc (x) the parentheses turn the argument into an expression whose
// result is a temporary, so x stays 3. Arrays go by reference too, so Fill changes the caller's v.
TEST(VBScriptCorpus, ProceduresPassArgumentsByReferenceUnlessToldOtherwise)
{
    // A function returns whatever was last assigned to its own name, so F gives 1 when Exit
    // Function comes before the second assignment. Inside Fact, the bare name on the left of '='
    // is that return value, while Fact(n - 1) with arguments is a recursive call. A wrong argument
    // count is reported at the calling line, and recursion without an end at the line inside the
    // procedure that calls again.
    RunCorpus({
        {"Function Fact(n)\nIf n <= 1 Then\nFact = 1\nElse\nFact = n * Fact(n - 1)\nEnd If\nEnd Function\nOut.Log Fact(10)",
         "3628800"},
        {"Sub Inc(n)\nn = n + 1\nEnd Sub\nSub Keep(ByVal n)\nn = n + 1\nEnd Sub\nx = 1\nInc x\nCall Inc(x)\nKeep x\nInc (x)\nOut.Log x",
         "3"},
        {"Sub Swap(ByRef a, ByRef b)\nt = a : a = b : b = t\nEnd Sub\np = 1 : q = 2\nSwap p, q\nOut.Log p & q", "21"},
        {"Sub Fill(arr)\narr(0) = \"f\"\nEnd Sub\nDim v(1)\nFill v\nOut.Log v(0)", "f"},
        {"Sub S(a)\nOut.Log a\nExit Sub\nOut.Log \"no\"\nEnd Sub\nS 1", "1"},
        {"Function F()\nF = 1\nExit Function\nF = 2\nEnd Function\nOut.Log F()", "1"},
        {"Function Twice(x)\nTwice = x * 2\nEnd Function\nOut.Log Twice(Twice(3))", "12"},
        // Variables a procedure assigns without declaring them are its own.
        {"Sub S()\nz = 5\nEnd Sub\nS\nOut.Log IsEmpty(z)", "True"},
        {"g = 1\nSub S()\ng = 2\nEnd Sub\nS\nOut.Log g", "2"},
        // A name first met as a by-reference argument is made there, in the scope of the call.
        {"Sub Count(c)\nc = 4\nEnd Sub\nCount z\nOut.Log z", "4"},
        {"Sub Count(c)\nc = 4\nEnd Sub\nSub Outer()\nCount w\nOut.Log w\nEnd Sub\nOuter\nOut.Log IsEmpty(w)", "4|True"},
        {"Sub S(a, b)\nEnd Sub\nS 1", "!Wrong number of arguments or invalid property assignment: 'S' (line 3, pos 1)"},
        {"Function Down(n)\nDown = Down(n + 1)\nEnd Function\nDown 1", "!Out of stack space (line 2, pos 1)"},
    });
}

// Where execution resumes depends on which procedure holds the On Error statement. Bad has none,
// so its failure abandons the rest of its body and the caller goes on after the call, with Err
// still set to 11. Guarded has its own, so it continues with its next line. When the condition of
// a block If fails, the whole block is skipped and "then" is not logged.
TEST(VBScriptCorpus, OnErrorResumeNextRecordsTheErrorAndGoesOn)
{
    // On Error GoTo 0 also resets Err, which is why 13 turns into 0 before the last division fails
    // for good. Err joined to a text gives its number, through its default member. Err.Raise with
    // just a number takes the standard text for it, and the description of a failing host method
    // arrives unchanged. The leading blank lines make sure the reported line is really counted.
    RunCorpus({
        {"On Error Resume Next\nx = 1 / 0\nOut.Log Err.Number & \" \" & Err.Description\nErr.Clear\nOut.Log Err.Number\n"
         "y = CInt(\"abc\")\nOut.Log \"\" & Err\nOn Error GoTo 0\nOut.Log \"after \" & Err.Number\nz = 1 / 0",
         "11 Division by zero|0|13|after 0!Division by zero (line 10, pos 1)"},
        {"On Error Resume Next\nErr.Raise 1000, \"Mine\", \"Custom\"\nOut.Log Err.Number & Err.Source & Err.Description",
         "1000MineCustom"},
        {"\nErr.Raise 5", "!Invalid procedure call or argument (line 2, pos 1)"},
        {"Sub Bad()\nOut.Log \"in\"\nx = 1 / 0\nOut.Log \"not reached\"\nEnd Sub\nOn Error Resume Next\nBad\nOut.Log \"back \" & Err.Number",
         "in|back 11"},
        {"Sub Guarded()\nOn Error Resume Next\nx = 1 / 0\nOut.Log \"inside \" & Err.Number\nEnd Sub\nGuarded\nOut.Log \"out\"",
         "inside 11|out"},
        {"On Error Resume Next\nIf 1 / 0 Then\nOut.Log \"then\"\nEnd If\nOut.Log \"next\"", "next"},
        {"On Error Resume Next\nHost.Fail\nOut.Log (Err.Number <> 0) & \" \" & Err.Description",
         "True The object was deleted."},
        {"\n\nHost.Fail", "!The object was deleted. (line 3, pos 1)"},
    });
}

// Member access, construction and default members of script classes are checked together. Names
// ignore case, so New counter finds Counter, and Set shares the object instead of copying it: a
// Count written through d is read back through c. Private fields stay out of reach from outside
// and fail like members that don't exist.
TEST(VBScriptCorpus, ClassesWithPropertiesAndDefaultMembers)
{
    const char* counter = "Class Counter\n"
                          "  Private m_count\n"
                          "  Public Name\n"
                          "  Private Sub Class_Initialize()\n"
                          "    m_count = 10\n"
                          "  End Sub\n"
                          "  Public Property Get Count\n"
                          "    Count = m_count\n"
                          "  End Property\n"
                          "  Public Property Let Count(v)\n"
                          "    m_count = v\n"
                          "  End Property\n"
                          "  Public Function Add(n)\n"
                          "    m_count = m_count + n\n"
                          "    Add = Me.Count\n"
                          "  End Function\n"
                          "  Public Default Function Describe()\n"
                          "    Describe = Name & \"=\" & m_count\n"
                          "  End Function\n"
                          "End Class\n";
    const std::string head(counter);
    // Add returns Me.Count, so it goes through the Property Get: Class_Initialize sets 10, the
    // Property Let sets 5, and Add(2) gives 7. Joining c to a text calls Describe, the default
    // member, which yields "c=7", while TypeName still sees the object itself.
    const std::string uses[] = {
        "Set c = New Counter\nOut.Log c.Count\nc.Name = \"c\"\nc.Count = 5\nOut.Log c.Add(2) & \" \" & c.Count & \" \" & c & \" \" & TypeName(c)",
        "Set c = New Counter\nOut.Log c.m_count",
        "Set c = New counter\nSet d = c\nd.Count = 1\nOut.Log c.Count & IsObject(c)",
        "Set c = New Nothing2",
    };
    // Entries pair with uses by index, so a new use needs its result at the same place.
    const std::string expected[] = {
        "10|7 7 c=7 Counter",
        "!Object doesn't support this property or method: 'm_count' (line 22, pos 1)",
        "1True",
        "!Cannot create object: 'Nothing2' (line 21, pos 1)",
    };
    // The bound comes from uses alone, so expected must hold at least as many entries or the loop
    // would read past its end.
    for (size_t i = 0; i < std::size(uses); ++i) {
        // Constructing the rig inside the loop gives each script a rig that has run nothing before
        // it. Every script here starts with the same class text.
        CVBScriptRig rig;
        // EXPECT_EQ lets the loop go on after a mismatch. The message shows just the use without
        // the class text, so 20 must be subtracted from a reported line to find it in the use.
        EXPECT_EQ(rig.Run(QString::fromStdString(head + uses[i])).toStdString(), expected[i]) << uses[i];
    }
    // Property Set receives an object and the matching Get must hand it back with Set as well.
    // Since b.Item returns the stored dictionary and not a copy, the key added through one access
    // is counted by the next. An array field is both indexed through the object, as in l.Items(1),
    // and passed whole to UBound. The duplicate class is reported at column 7, where the second
    // name stands.
    RunCorpus({
        {"Class Box\nPrivate m_item\nPublic Property Set Item(o)\nSet m_item = o\nEnd Property\n"
         "Public Property Get Item()\nSet Item = m_item\nEnd Property\nEnd Class\n"
         "Set b = New Box\nSet b.Item = CreateObject(\"Scripting.Dictionary\")\nb.Item.Add \"k\", 1\nOut.Log b.Item.Count",
         "1"},
        {"Class List\nPublic Items(2)\nEnd Class\nSet l = New List\nl.Items(1) = \"x\"\nOut.Log l.Items(1) & UBound(l.Items)",
         "x2"},
        {"Class A\nEnd Class\nClass A\nEnd Class", "!Name redefined (line 3, pos 7)"},
    });
}

// Positions count from 1, and those found by InStr and InStrRev refer to the whole text even when
// a start is given: searching "abcabc" for "c" from 4 gives 6. Replace differs, as its result
// begins at the start position: "abcabc" from 3 is "cabc", and without its "b" that leaves "cac".
// Mid with a start of 0 is therefore an error, not the whole text.
TEST(VBScriptCorpus, StringFunctions)
{
    // Some scripts log '|' as part of their text, so in those rows it doesn't mark a new line. The
    // compare argument 1 ignores case: StrComp("a", "B") is 1 by character code, since 97 is above
    // 66, but -1 as text. A Split limit of 2 leaves the remainder whole in the last element,
    // "b,c", and splitting an empty text gives an array with an upper bound of -1. Null arguments
    // to Len, UCase, Left and String give Null instead of an error.
    RunCorpus({
        {"Out.Log Len(\"abc\") & Len(\"\") & Len(12)", "302"},
        {"Out.Log Left(\"abcdef\", 2) & \"|\" & Right(\"abcdef\", 2) & \"|\" & Mid(\"abcdef\", 2, 3) & \"|\" & Mid(\"abcdef\", 3) & "
         "\"|\" & Left(\"ab\", 5)",
         "ab|ef|bcd|cdef|ab"},
        {"Out.Log InStr(\"abcabc\", \"c\") & InStr(4, \"abcabc\", \"c\") & InStr(1, \"ABC\", \"b\", 1) & InStr(\"abc\", \"x\") & "
         "InStrRev(\"abcabc\", \"b\") & InStrRev(\"abcabc\", \"b\", 4)",
         "362052"},
        {"Out.Log Replace(\"a-b-c\", \"-\", \"+\") & \" \" & Replace(\"aXbxc\", \"x\", \"_\", 1, -1, 1) & \" \" & "
         "Replace(\"aaaa\", \"a\", \"b\", 1, 2) & \" \" & Replace(\"abcabc\", \"b\", \"\", 3)",
         "a+b+c a_b_c bbaa cac"},
        {"a = Split(\"a,b,c\", \",\")\nOut.Log UBound(a) & Join(a, \";\") & UBound(Split(\"\")) & Join(Split(\"x y\"))",
         "2a;b;c-1x y"},
        {"Out.Log UBound(Split(\"a,b,c\", \",\", 2)) & Split(\"a,b,c\", \",\", 2)(1) & Split(\"aXbxc\", \"x\", -1, 1)(2)",
         "1b,cc"},
        {"Out.Log \"[\" & Trim(\"  a  \") & \"][\" & LTrim(\"  a \") & \"][\" & RTrim(\" a  \") & \"]\"",
         "[a][a ][ a]"},
        {"Out.Log UCase(\"aBc\") & LCase(\"AbC\") & StrComp(\"a\", \"B\") & StrComp(\"a\", \"B\", 1) & StrComp(\"x\", \"x\")",
         "ABCabc1-10"},
        {"Out.Log \"[\" & Space(3) & \"]\" & String(3, \"xy\") & String(2, 65)", "[   ]xxxAA"},
        {"Out.Log Chr(65) & Asc(\"A\") & ChrW(8364) & AscW(\"€\") & Asc(\"ab\")", "A65€836497"},
        {"Out.Log IsNull(Len(Null)) & IsNull(UCase(Null)) & IsNull(Left(Null, 1))", "TrueTrueTrue"},
        {"Out.Log IsNull(String(Null, \"a\")) & IsNull(String(3, Null)) & IsNull(String(Null, Null))", "TrueTrueTrue"},
        {"Out.Log Mid(\"abc\", 0)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Out.Log Asc(\"\")", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Out.Log Len()", "!Wrong number of arguments or invalid property assignment: 'Len' (line 1, pos 1)"},
    });
}

// Conversions to whole numbers round halves to the even neighbour, so CInt(2.5) is 2 and CInt(3.5)
// is 4. The target type's range is enforced, which makes CInt(40000) overflow although a Long
// could hold it. Testing functions accept Null and answer False, while converting it with CStr is
// an error.
TEST(VBScriptCorpus, ConversionAndTypeFunctions)
{
    // In the first row + binds before '&', so CLng("12") + 1 is worked out as 13 and then joined.
    // VarType of an array is 8204, the array flag 8192 plus 12 for Variant elements. A dictionary
    // gives its own type name, whereas the host object is plain "Object".
    RunCorpus({
        {"Out.Log CStr(1.5) & \" \" & CStr(True) & \" \" & CInt(2.5) & CInt(3.5) & \" \" & CLng(\"12\") + 1 & \" \" & CDbl(\"1.25\")",
         "1.5 True 24 13 1.25"},
        {"Out.Log CBool(0) & CBool(\"True\") & CBool(-3) & \" \" & Year(CDate(\"2024-01-02\")) & \" \" & TypeName(CDate(\"2024-01-02 10:00\"))",
         "FalseTrueTrue 2024 Date"},
        {"Out.Log IsNumeric(\"12\") & IsNumeric(\"1.5e3\") & IsNumeric(\"x\") & IsNumeric(Empty) & IsNumeric(Null)",
         "TrueTrueFalseTrueFalse"},
        {"Set d = CreateObject(\"Scripting.Dictionary\")\nOut.Log IsObject(d) & IsObject(Nothing) & IsObject(1) & IsArray(Array()) & IsArray(\"a\")",
         "TrueTrueFalseTrueFalse"},
        {"Out.Log TypeName(Array()) & \" \" & TypeName(CreateObject(\"Scripting.Dictionary\")) & \" \" & TypeName(Host) & \" \" & TypeName(CLng(1))",
         "Variant() Dictionary Object Long"},
        {"Out.Log VarType(\"\") & \" \" & VarType(1) & \" \" & VarType(Array()) & \" \" & VarType(Empty) & \" \" & VarType(Null) & \" \" & "
         "VarType(1.5) & \" \" & VarType(True) & \" \" & VarType(Host)",
         "8 2 8204 0 1 5 11 9"},
        {"Out.Log CInt(40000)", "!Overflow (line 1, pos 1)"},
        {"Out.Log CInt(\"x\")", "!Type mismatch (line 1, pos 1)"},
        {"Out.Log CStr(Null)", "!Invalid use of Null (line 1, pos 1)"},
        {"Out.Log CDate(\"someday\")", "!Type mismatch (line 1, pos 1)"},
    });
}

// DateSerial lets days run over: February 30 of 2024 becomes March 1, and day 0 of January becomes
// December 31 of the year before. DateAdd clamps to the end of the month instead, so a month after
// January 31 is February 29. DateDiff counts the boundaries crossed and not the time elapsed, so
// 10:59 to 11:00 is one hour and Saturday to Sunday is one week.
TEST(VBScriptCorpus, DateAndMathFunctions)
{
    // A date at midnight prints without a time, which is why just the 36-hour sum shows 12:00:00
    // PM. Now, Date, Time and Rnd change from run to run, so their rows check types, ranges and
    // relations, not values. Rnd(0) repeats the last number, and an equal negative argument gives
    // an equal number. Int goes down and Fix towards zero, so -2.5 becomes -3 and -2. The root of
    // 2 is 1.41421356237310 to 15 significant digits, printed without the final zero.
    RunCorpus({
        {"Out.Log DateSerial(2024, 2, 30) & \" \" & DateSerial(24, 1, 0) & \" \" & DateAdd(\"m\", 1, #2024-01-31#)",
         "3/1/2024 12/31/2023 2/29/2024"},
        {"Out.Log DateAdd(\"d\", -1, #2024-03-01#) & \" \" & DateAdd(\"h\", 36, #2024-03-01#) & \" \" & DateAdd(\"yyyy\", 1, #2024-02-29#)",
         "2/29/2024 3/2/2024 12:00:00 PM 2/28/2025"},
        {"Out.Log DateDiff(\"d\", #2024-01-01#, #2024-03-01#) & \" \" & DateDiff(\"m\", #2024-01-31#, #2024-02-01#) & \" \" & "
         "DateDiff(\"yyyy\", #2023-12-31#, #2024-01-01#) & \" \" & DateDiff(\"h\", #2024-01-01 10:59#, #2024-01-01 11:00#) & \" \" & "
         "DateDiff(\"ww\", #2024-01-06#, #2024-01-07#)",
         "60 1 1 1 1"},
        {"Out.Log DatePart(\"q\", #2024-05-01#) & DatePart(\"ww\", #2024-01-07#) & DatePart(\"y\", #2024-02-01#) & DatePart(\"w\", #2024-05-31#)",
         "22326"},
        {"d = #2024-05-31 13:45:30#\nOut.Log Year(d) & \"/\" & Month(d) & \"/\" & Day(d) & \" \" & Hour(d) & \":\" & Minute(d) & \":\" & "
         "Second(d) & \" \" & Weekday(d) & Weekday(d, vbMonday)",
         "2024/5/31 13:45:30 65"},
        {"d = #2024-05-31 13:45:30#\nOut.Log FormatDateTime(d) & \"|\" & FormatDateTime(d, vbLongDate) & \"|\" & FormatDateTime(d, 2) & \"|\" & "
         "FormatDateTime(d, 3) & \"|\" & FormatDateTime(d, vbShortTime)",
         "5/31/2024 1:45:30 PM|Friday, May 31, 2024|5/31/2024|1:45:30 PM|13:45"},
        {"Out.Log TypeName(Now) & TypeName(Date) & TypeName(Time) & (Year(Now) > 2000) & (Time < 1) & (Date <= Now)",
         "DateDateDateTrueTrueTrue"},
        {"Out.Log DateAdd(\"x\", 1, Now)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Out.Log Abs(-3) & \" \" & Abs(-2.5) & \" \" & Int(-2.5) & \" \" & Fix(-2.5) & \" \" & Int(2.7) & \" \" & TypeName(Int(2.7))",
         "3 2.5 -3 -2 2 Double"},
        {"Out.Log Round(2.5) & Round(3.5) & Round(-2.5) & \" \" & Round(1.2345, 2) & \" \" & Sqr(16) & \" \" & Sqr(2)",
         "24-2 1.23 4 1.4142135623731"},
        {"r = Rnd\nOut.Log (r >= 0 And r < 1) & (Rnd(0) = r)\na = Rnd(-1)\nb = Rnd(-1)\nOut.Log (a = b)\nRandomize 5\nOut.Log Rnd < 1",
         "TrueTrue|True|True"},
        {"Out.Log Sqr(-1)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Out.Log TypeName(Rnd) & \" \" & VarType(Rnd) & \" \" & TypeName(Rnd(0)) & \" \" & TypeName(Rnd(-1))",
         "Single 4 Single Single"},
    });
}

// Keys keep the order in which they were added, and renaming one keeps its place and its item.
// Assigning to an absent key adds it, and so does merely reading it: after d("missing") the count
// goes from 2 to 3 and the result is Empty. Exists is the way to ask without adding.
TEST(VBScriptCorpus, ScriptingDictionaryKeepsLookups)
{
    // Keys compare by type as well as by value: the number 1 and the text "1" are two entries, yet
    // CDbl(1) finds the entry added as 1. Case matters unless CompareMode is set, which the script
    // does before adding its first key. In the first result "3103" is the count 3, then 10 for "a"
    // and 3 for "c".
    RunCorpus({
        {"Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1\nd.Add \"b\", 2\nd(\"c\") = 3\nd.Item(\"a\") = 10\n"
         "Out.Log d.Count & d(\"a\") & d.Item(\"c\") & d.Exists(\"b\") & d.Exists(\"B\")\n"
         "For Each k In d\ns = s & k & \"=\" & d(k) & \";\"\nNext\nOut.Log s\nOut.Log Join(d.Keys, \",\") & \" \" & Join(d.Items, \",\")\n"
         "d.Remove \"b\"\nOut.Log Join(d.Keys, \",\")\nd.Key(\"c\") = \"z\"\nOut.Log Join(d.Keys, \",\")\nd.RemoveAll\nOut.Log d.Count",
         "3103TrueFalse|a=10;b=2;c=3;|a,b,c 10,2,3|a,c|a,z|0"},
        {"Set d = CreateObject(\"scripting.dictionary\")\nd.CompareMode = vbTextCompare\nd.Add \"Key\", 1\nOut.Log d.Exists(\"KEY\") & d(\"key\")\n"
         "d.Add 1, \"one\"\nOut.Log d(1) & d.Exists(\"1\")\nx = d(\"missing\")\nOut.Log d.Count & IsEmpty(x)",
         "True1|oneFalse|3True"},
        // Removing or renaming keys: each key still finds its own item.
        {"Set d = CreateObject(\"Scripting.Dictionary\")\nFor Each k In Array(\"a\", \"b\", \"c\", \"d\", \"e\")\n"
         "d.Add k, UCase(k)\nNext\nd.Remove \"b\"\nd.Remove \"a\"\nd(\"d\") = \"D2\"\nd.Remove \"e\"\nd.Add \"f\", \"F\"\n"
         "Out.Log Join(d.Keys, \",\") & \" \" & Join(d.Items, \",\") & \" \" & d(\"c\") & d(\"f\") & d.Exists(\"e\") & d.Count\n"
         "d.Key(\"c\") = \"x\"\nOut.Log d(\"x\") & d.Exists(\"c\") & Join(d.Keys, \",\")\n"
         "d.Add 1, \"n\"\nd.Add \"1\", \"s\"\nOut.Log d(CDbl(1)) & d(\"1\") & d.Count",
         "c,d,f C,D2,F CFFalse3|CFalsex,d,f|ns5"},
        {"Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1\nd.Add \"a\", 2",
         "!This key is already associated with an element of this collection (line 3, pos 1)"},
        {"Set d = CreateObject(\"Scripting.Dictionary\")\nd.Remove \"x\"", "!Element not found (line 2, pos 1)"},
        {"Set x = CreateObject(\"No.Such.Thing\")", "!Cannot create object: 'No.Such.Thing' (line 1, pos 1)"},
    });
}

// Members of C++ objects must behave like those of script classes: default values, indexed
// properties, enumeration and by-reference arguments. Doubler.Twice writes its result back into x,
// taking 4 to 8; with (x) it gets a temporary and x stays 8; the Call form passes the variable
// again and gives 16.
TEST(VBScriptCorpus, HostObjectsThroughTheDispatchLayer)
{
    // Children are indexed from 0, so Children(1) is "b". Host.Names()(0) calls the member first
    // and then indexes the array it returns. Errors raised by the host keep their own wording, so
    // a missing argument to Tag reads differently from the same mistake with a script procedure.
    // Given logs '-' for each argument not given, whether skipped between commas or left off the
    // end, whereas a script procedure sees a skipped one as Empty.
    RunCorpus({
        {"Out.Log Host & \" \" & Host.Value\nHost.Value = 7\nOut.Log Host + 1", "1 1|8"},
        {"Host.Tag(\"a\") = \"x\"\nOut.Log Host.Tag(\"a\") & \"[\" & Host.Tag(\"b\") & \"]\"", "x[]"},
        {"For Each c In Host.Children\ns = s & c.Name\nNext\nOut.Log s & Host.Children.Count & Host.Children(1).Name",
         "abc3b"},
        {"Set kids = Host.Children\nOut.Log kids(2).Name & kids.Item(0).Name", "ca"},
        {"Out.Log Host.Children(7).Name", "!No such child (line 1, pos 1)"},
        {"For Each x In 5\nNext", "!Object required (line 1, pos 1)"},
        {"For Each x In Host\nNext", "!Object not a collection (line 1, pos 1)"},
        {"x = 4\nDoubler.Twice x\nOut.Log x\nDoubler.Twice (x)\nOut.Log x\nCall Doubler.Twice(x)\nOut.Log x", "8|8|16"},
        {"n = Host.Names\nOut.Log UBound(n) & n(1) & Host.Names()(0) & \" \" & Host.Join(Array(1, \"b\"))", "1yx 1+b"},
        {"With Host\n.Value = 3\nOut.Log .Value & .Children.Count\nEnd With", "33"},
        {"Out.Log Host.NoSuch", "!Object doesn't support this property or method: 'NoSuch' (line 1, pos 1)"},
        {"Out.Log Host.Tag()", "!Wrong number of arguments 'Tag'. (line 1, pos 1)"},
        // Arguments left out between commas reach the member as not given.
        {"Out.Log Host.Given(1, , 3)", "1,-,3,-"},
        {"Out.Log Host.Given(, 2)", "-,2,-,-"},
        {"Out.Log Host.Given(1, , , 4)", "1,-,-,4"},
        {"Host.Given 1, , 3\nCall Host.Given(, , 3)\nOut.Log \"ok\"", "ok"},
        {"Sub S(a, b, c)\nOut.Log IsEmpty(b) & c\nEnd Sub\nS 1, , 3", "True3"},
    });
}

// The whole source is parsed before the first statement runs. The valid Out.Log 1 at the start
// proves it: had it been executed, a "1" would stand before the '!' in each result.
TEST(VBScriptCorpus, SyntaxErrorsGiveLineAndColumnAndRunNothing)
{
    // Unlike runtime errors, these give the column of the offending token. In "x = 1 2" that is 7,
    // where the second number stands, and an unterminated string is placed at its opening quote.
    // When the source ends too early, the column is the one just past the last character: "Out.Log
    // 2" has nine, so the missing End If is reported at 10.
    RunCorpus({
        {"Out.Log 1\nIf x Then\nOut.Log 2", "!Expected 'End If' (line 3, pos 10)"},
        {"Out.Log 1\nx = (1 + ", "!Expected expression (line 2, pos 10)"},
        {"Out.Log 1\n  y = \"abc", "!Unterminated string constant (line 2, pos 7)"},
        {"Out.Log 1\nFor i = 1 To 2\nLoop", "!Expected statement (line 3, pos 1)"},
        {"Out.Log 1\nExit Do", "!Invalid 'exit' statement (line 2, pos 6)"},
        {"Out.Log 1\nx = 1 2", "!Expected end of statement (line 2, pos 7)"},
        {"Out.Log 1\nDim a, a", "!Name redefined (line 2, pos 8)"},
        {"Out.Log 1 $", "!Invalid character (line 1, pos 11)"},
        {"Out.Log 1\nSub S(\nEnd Sub", "!Expected identifier (line 2, pos 7)"},
    });
}

// Limits on nesting, call depth and memory must turn into ordinary script errors, because
// exhausting the real stack or heap would take down the process that hosts the engine.
TEST(VBScriptCorpus, HostileScriptsEndInErrorsNotCrashes)
{
    const QString nested = u"x = "_s + QString(500, u'(') + u"1"_s + QString(500, u')');
    CVBScriptRig rig;
    // "x = " takes four columns, so column 125 is the 121st opening parenthesis, well before the
    // 500th. Changing the nesting limit of the parser moves this position.
    EXPECT_EQ(rig.Run(nested), u"!Code nested too deeply (line 1, pos 125)"_s);
    // Recursion from deep inside blocks takes more stack per call: it ends before the stack does.
    QString deep = u"Function Deep(n)\n"_s + u"If True Then\n"_s.repeated(100) + u"Deep = Deep(n + 1)\n"_s +
                   u"End If\n"_s.repeated(100) +
                   u"End Function\nOn Error Resume Next\nDeep 1\nOut.Log Err.Description"_s;
    // The 100 nested blocks parse without error, unlike the 500 parentheses above, so the failure
    // comes from the calls at run time. On Error Resume Next outside the function catches it once
    // the calls have unwound, and the script can still log the description. The result holds this
    // script's output alone, although the rig has already run another.
    EXPECT_EQ(rig.Run(deep), u"Out of stack space"_s);
    // Sizes have to be checked on the full product: each dimension of a(5000, 5000, 5000) is
    // modest, but 5001 elements a side make about 125 billion. A negative length is an invalid
    // argument and not a memory error. Two procedures that call each other count towards the same
    // depth limit as one calling itself, and end in error 28.
    RunCorpus({
        {"x = Space(1073741824)", "!Out of memory (line 1, pos 1)"},
        {"ReDim a(100000000)", "!Out of memory (line 1, pos 1)"},
        {"Dim a(5000, 5000, 5000)", "!Out of memory (line 1, pos 1)"},
        {"x = String(2000000000, \"x\")", "!Out of memory (line 1, pos 1)"},
        {"x = Space(-1)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Sub A()\nB\nEnd Sub\nSub B()\nA\nEnd Sub\nOn Error Resume Next\nA\nOut.Log Err.Number", "28"},
    });
}

// ReDim inside a procedure first looks for a visible variable of that name, be it a local, a class
// field or a global, and resizes that one. Creating a local array without looking would leave the
// caller's array untouched and lose the elements Preserve should keep.
TEST(VBScriptCorpus, ReDimResizesTheArrayTheNameStandsFor)
{
    // The field n is both the number of items and the next free index, so Add must grow the array
    // to n before storing and raise n afterwards. After three calls n is 3 and the upper bound is
    // 2, which gives "a,b,c 2".
    const char* list = "Class List\n"
                       "  Private a()\n"
                       "  Private n\n"
                       "  Private Sub Class_Initialize()\n"
                       "    n = 0\n"
                       "  End Sub\n"
                       "  Public Sub Add(v)\n"
                       "    ReDim Preserve a(n)\n"
                       "    a(n) = v\n"
                       "    n = n + 1\n"
                       "  End Sub\n"
                       "  Public Function Joined()\n"
                       "    Joined = Join(a, \",\") & \" \" & UBound(a)\n"
                       "  End Function\n"
                       "End Class\n";
    // The temporary std::string behind c_str() lives until the end of this full expression, so the
    // pointer stays valid while RunCorpus runs; a table stored in a variable first would be left
    // with a dangling one. In class C the field is declared without parentheses and ReDim still
    // turns it into an array. A fixed-size global stays fixed when ReDim reaches it from a
    // procedure.
    RunCorpus({
        {"Dim g()\nSub Grow\nReDim g(3)\nEnd Sub\nGrow\nOut.Log UBound(g)", "3"},
        {"Dim g()\nReDim g(1)\ng(0) = \"kept\"\nSub Grow(n)\nReDim Preserve g(n)\nEnd Sub\nGrow 4\nOut.Log UBound(g) & g(0)",
         "4kept"},
        {(std::string(list) + "Set l = New List\nl.Add \"a\"\nl.Add \"b\"\nl.Add \"c\"\nOut.Log l.Joined()").c_str(),
         "a,b,c 2"},
        {"Class C\nPrivate items\nPrivate Sub Class_Initialize()\nReDim items(4)\nEnd Sub\n"
         "Public Function Size()\nSize = UBound(items)\nEnd Function\nEnd Class\nSet c = New C\nOut.Log c.Size()",
         "4"},
        // Where no variable of the name is visible, the procedure makes its own.
        {"Sub S\nReDim t(2)\nt(1) = 5\nOut.Log UBound(t) & t(1)\nEnd Sub\nS\nOut.Log IsEmpty(t)", "25|True"},
        // A variable the procedure declares hides the global one.
        {"Dim g()\nReDim g(1)\nSub S\nDim g\nReDim g(5)\nEnd Sub\nS\nOut.Log UBound(g)", "1"},
        {"Dim g(2)\nSub S\nReDim g(5)\nEnd Sub\nS", "!This array is fixed or temporarily locked (line 3, pos 1)"},
    });
}

TEST(VBScriptCorpus, IntegerDivisionAndModRoundTheirOperandsToLong)
{
    // In the loop rows the early passes stay within Long and a later one leaves it: i * 1000000000
    // is 3000000000 when i is 3, so the error must appear even after the same statement has
    // succeeded. Dividing -2147483648 by -1 would give 2147483648, one too many for a Long; in C++
    // both that division and its remainder are undefined for a 32-bit int, so each needs its own
    // handling, and Mod gives 0.
    RunCorpus({
        {"Out.Log 2147483648 Mod 2", "!Overflow (line 1, pos 1)"},
        {"Out.Log 3000000000 \\ 2", "!Overflow (line 1, pos 1)"},
        {"Out.Log 7 Mod 2147483648", "!Overflow (line 1, pos 1)"},
        {"Out.Log -2147483648.6 \\ 3", "!Overflow (line 1, pos 1)"},
        {"Out.Log 2147483647.4 \\ 1 & \" \" & TypeName(2147483647.4 \\ 1) & \" \" & (-2147483648 Mod 7) & \" \" & "
         "(7.5 Mod 2) & \" \" & (6.5 \\ 1)",
         "2147483647 Long -2 0 6"},
        // The same rule where the values are computed as Integers and Longs in a loop.
        {"For i = 1 To 3\nx = i * 1000000000\ny = x Mod 7\nz = x \\ 3\nNext", "!Overflow (line 3, pos 1)"},
        {"For i = 1 To 3\nx = i * 1000000000\nz = x \\ 3\nNext", "!Overflow (line 3, pos 1)"},
        {"x = 2147483647\nFor i = 1 To 2\ny = x Mod 5\nx = x + 1\nNext", "!Overflow (line 3, pos 1)"},
        // A quotient of Longs is a Long: the one beyond its range overflows.
        {"Out.Log -2147483648 \\ -1", "!Overflow (line 1, pos 1)"},
        {"Out.Log CLng(-2147483647 - 1) \\ CInt(-1)", "!Overflow (line 1, pos 1)"},
        {"x = -2147483647\nFor i = 1 To 2\nx = x - 1\ny = x \\ -1\nNext", "!Overflow (line 4, pos 1)"},
        {"Out.Log (-2147483648 \\ 1) & \" \" & TypeName(-2147483648 \\ 1) & \" \" & (-2147483648 Mod -1) & \" \" & "
         "(-2147483647 \\ -1)",
         "-2147483648 Long 0 2147483647"},
    });
}

// A Currency is a 64-bit integer counting ten-thousandths, which sets its limits at
// 922337203685477.5807 and -922337203685477.5808. Adding 0.1 ten times is therefore exactly 1,
// where the same sum in Doubles falls just short.
TEST(VBScriptCorpus, CurrencyKeepsFourDecimalsExactly)
{
    // The other operand decides the type: whole numbers, Booleans and a Single keep Currency, a
    // Double wins over it, '/' gives a Double, and '\\' and Mod give a Long. The limits are
    // uneven, so Abs of the lowest value has no positive counterpart and overflows, and Int of it
    // would have to go down to -922337203685478. With halves rounded to even in the fourth place,
    // "1.00005" becomes 1 but "1.00015" becomes 1.0002.
    RunCorpus({
        {"Out.Log TypeName(CCur(1) + 1) & \" \" & TypeName(CCur(1) - CByte(2)) & \" \" & TypeName(CCur(1) * True) & "
         "\" \" & TypeName(CCur(2) * CCur(3)) & \" \" & TypeName(CCur(1) + 100000)",
         "Currency Currency Currency Currency Currency"},
        {"Out.Log TypeName(CCur(1) + 1.5) & \" \" & TypeName(CCur(1) * CSng(2)) & \" \" & TypeName(CCur(4) / CCur(2)) & "
         "\" \" & TypeName(CCur(7) \\ 2) & \" \" & TypeName(CCur(7) Mod 2) & \" \" & TypeName(-CCur(1))",
         "Double Currency Double Long Long Currency"},
        {"c = CCur(0)\nFor i = 1 To 10\nc = c + CCur(0.1)\nNext\nOut.Log (c = 1) & \" \" & c & \" \" & TypeName(c)",
         "True 1 Currency"},
        {"Out.Log (CCur(0.1) + CCur(0.2) = CCur(0.3)) & \" \" & (CCur(0.3) = 0.3) & \" \" & (CCur(2) > 1) & \" \" & "
         "(CCur(1.5) * CCur(1.5)) & \" \" & -CCur(0.0001) & \" \" & CCur(1.23456)",
         "True True True 2.25 -0.0001 1.2346"},
        {"Out.Log CCur(900000000000) + CCur(0.0001)", "900000000000.0001"},
        {"Out.Log CCur(7.5) \\ 1 & \" \" & CCur(6.5) \\ 1 & \" \" & (CCur(5) And 3)", "8 6 1"},
        {"Out.Log CCur(922337203685477) + 1", "!Overflow (line 1, pos 1)"},
        {"Out.Log CCur(500000000000000) * 100", "!Overflow (line 1, pos 1)"},
        // Abs, Int, Fix and Round of a Currency are Currency, exact to the last of its digits.
        {"c = CCur(\"-1.5\")\nOut.Log TypeName(Abs(c)) & \" \" & Abs(c) & \" \" & TypeName(Int(c)) & \" \" & Int(c) & "
         "\" \" & TypeName(Fix(c)) & \" \" & Fix(c) & \" \" & TypeName(Round(c)) & \" \" & Round(c) & \" \" & Round(CCur(2.5)) & "
         "\" \" & Round(CCur(1.2346), 2) & \" \" & Round(CCur(0.125), 2) & \" \" & TypeName(Round(CCur(1), 2))",
         "Currency 1.5 Currency -2 Currency -1 Currency -2 2 1.23 0.12 Currency"},
        {"c = CCur(\"922337203685477.5807\")\nOut.Log c & \" \" & TypeName(c) & \" \" & CCur(\"-922337203685477.5808\") & "
         "\" \" & Int(c) & \" \" & Fix(-c) & \" \" & Round(c, 2) & \" \" & Abs(-c)",
         "922337203685477.5807 Currency -922337203685477.5808 922337203685477 -922337203685477 922337203685477.58 "
         "922337203685477.5807"},
        // Texts convert exactly, with halves of the last place rounded to even.
        {"Out.Log CCur(\"1.00005\") & \" \" & CCur(\"1.00015\") & \" \" & CCur(\" +12.345678 \") & \" \" & CCur(\"-0.00005\") & "
         "\" \" & CCur(\"1e3\")",
         "1 1.0002 12.3457 0 1000"},
        {"Out.Log CCur(\"922337203685477.5808\")", "!Overflow (line 1, pos 1)"},
        {"Out.Log Abs(CCur(\"-922337203685477.5808\"))", "!Overflow (line 1, pos 1)"},
        {"Out.Log Int(CCur(\"-922337203685477.5808\"))", "!Overflow (line 1, pos 1)"},
    });
}

// Empty parentheses after a variable that holds an object call its default member, whether that is
// a function or a Property Get, and whether the variable is global or local to a procedure.
TEST(VBScriptCorpus, AnObjectCalledWithParenthesesCallsItsDefaultMember)
{
    // TypeName(c) without parentheses still receives the object, hence "42 C". A class with no
    // default member fails even though it has a public Sub, and as no member was named in the
    // script, the error text names none either.
    RunCorpus({
        {"Class C\nPublic Default Function Value()\nValue = 42\nEnd Function\nEnd Class\nSet c = New C\n"
         "Out.Log c() & \" \" & TypeName(c)",
         "42 C"},
        {"Class C\nPublic Default Property Get Name\nName = \"n\"\nEnd Property\nEnd Class\n"
         "Sub S\nSet o = New C\nOut.Log o()\nEnd Sub\nS",
         "n"},
        {"Class C\nPublic Sub Hello\nEnd Sub\nEnd Class\nSet c = New C\nOut.Log c()",
         "!Object doesn't support this property or method (line 6, pos 1)"},
    });
}
