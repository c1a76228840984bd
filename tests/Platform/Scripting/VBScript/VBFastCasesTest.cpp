// The interpreter's quick cases (Integer and Long operators, For counters, array elements, text appended in
// place) give the values, types and errors of the language's general rules, whether a statement runs for
// the first time or again, and read the variables of the frame and object that run them.
#include "VBScriptHost.h"

#include <gtest/gtest.h>

#include <random>
#include <span>

namespace
{
// An expression after some setup, computed three times in a loop; what the last pass gave.
struct CExpression
{
    const char* setup;
    const char* expression;
    const char* expected;
};

// Each expression with the quick cases on and off.
void ExpectExpressions(std::span<const CExpression> cases)
{
    for (const CExpression& c : cases) {
        const QString code = QString::fromUtf8(c.setup) + u"\nFor pass = 1 To 3\n  r = "_qs +
                             QString::fromUtf8(c.expression) + u"\nNext\nOut.Log TypeName(r) & \" \" & r"_qs;
        for (const bool fastCases : {true, false}) {
            CVBScriptRig rig;
            rig.SetFastCases(fastCases);
            EXPECT_EQ(rig.Run(code).toStdString(), c.expected)
                << c.setup << " / " << c.expression << " / " << fastCases;
        }
    }
}
} // namespace

TEST(VBFastCases, ArithmeticKeepsTheLanguagesTypesAndPromotions)
{
    const CExpression cases[] = {
        {"a = 200 : b = 100", "a + b * 3 - (a Mod 7)", "Integer 496"},
        {"a = 32767 : b = 1", "a + b", "Long 32768"},
        {"a = -32767 - 1", "-a", "Long 32768"},
        {"a = 300 : b = 300", "a * b", "Long 90000"},
        {"a = 2147483647 : b = 1", "a + b", "Double 2147483648"},
        {"a = 65536", "a * a", "Double 4294967296"},
        {"a = -2147483647 - 1", "-a", "Double 2147483648"},
        {"a = -2147483647 - 1", "a \\ -1", "!Overflow (line 3, pos 3)"},
        {"a = -2147483647 - 1", "a Mod -1", "Long 0"},
        {"a = -2147483647 - 1", "a Mod 1000003", "Long -477207"},
        {"a = -2147483647 - 1", "a Mod 2147483647", "Long -1"},
        {"a = -7", "a Mod 3", "Integer -1"},
        {"a = 7", "a Mod -3", "Integer 1"},
        {"a = 7", "a Mod 1", "Integer 0"},
        {"a = -32767 - 1", "a Mod 32767", "Integer -1"},
        {"a = 5", "a Mod 100000", "Long 5"},
        {"a = 2147483647", "a Mod 65536", "Long 65535"},
        {"a = -2147483647", "(a + 0) Mod 10", "Long -7"},
        {"a = 7.6", "a Mod 3", "Long 2"},
        {"a = 17 : b = -5", "a \\ b & \" \" & a Mod b", "String -3 2"},
        {"a = Empty", "a + 1", "Integer 1"},
        {"a = True", "a + 1", "Integer 0"},
        {"a = \"5\"", "a + 1", "Double 6"},
        {"a = 3 : b = 70000", "a < b", "Boolean True"},
        {"a = 3 : b = 4", "(a < b) + 1", "Integer 0"},
        {"a = 3 : b = 4", "(a < b) = (b < a)", "Boolean False"},
        {"a = 3 : b = 4", "(a < b) + (a < b)", "Integer -2"},
        {"a = 3 : b = 4", "(a < b) * 40000", "Long -40000"},
        {"a = 3 : b = 4", "-(a < b)", "Integer 1"},
        {"a = 3 : b = 4", "Not (a < b)", "Boolean False"},
        {"a = 3 : b = 4", "(a < b) And (b < a)", "Boolean False"},
        {"a = 3 : b = 4", "(a < b) Or (b < a)", "Boolean True"},
        {"a = 3 : b = 4", "(a < b) Xor 6", "Integer -7"},
        {"a = 12 : b = 10", "a And b", "Integer 8"},
        {"a = 12 : b = 70000", "a Or b", "Long 70012"},
        {"a = 5", "Not a", "Integer -6"},
        {"a = 70000", "Not a", "Long -70001"},
        {"a = CByte(5)", "Not a", "Byte 250"},
        {"a = 5", "-a", "Integer -5"},
        {"a = 5", "-(a * 10000)", "Long -50000"},
        {"Dim v(3) : v(0) = 5 : v(1) = \"x\" : v(2) = 40000 : i = 1", "v(i + 1) + v(i - 1)", "Long 40005"},
        {"Dim m(2, 2) : m(1, 2) = 7 : i = 1", "m(i, i + 1) * 2 + m(0, 0)", "Integer 14"},
        {"Dim v(1) : v(0) = 2.5 : i = 0", "v(i) * 2", "Double 5"},
        {"Dim v(1) : v(1) = 4 : i = True", "v(i + 2)", "Integer 4"},
        {"Const K = 7 : a = 3", "a * K - vbCr", "!Type mismatch (line 3, pos 3)"},
        {"a = 0", "5 Mod a", "!Division by zero (line 3, pos 3)"},
        {"a = 1", "5 Mod (a - 1)", "!Division by zero (line 3, pos 3)"},
        {"Dim v(1) : i = 2", "v(i) + 1", "!Subscript out of range (line 3, pos 3)"},
        {"Dim v(1) : i = -1", "v(i) + 1", "!Subscript out of range (line 3, pos 3)"},
        {"Dim m(2, 2) : i = 1", "m(i) + 1", "!Subscript out of range (line 3, pos 3)"},
        // An operand read before code that runs after it changes the variable; a sum that overflows in the
        // middle of the expression; Integers under an operator on another type.
        {"Function Bump()\n  a = a * 2\n  Bump = 1\nEnd Function\na = 1", "a + Bump()", "Integer 5"},
        {"Function Bump()\n  a = a * 2\n  Bump = 1\nEnd Function\na = 1", "(a * 3) - Bump()", "Integer 11"},
        {"a = 65536", "a * a - 1", "Double 4294967295"},
        {"a = 32767", "(a + 1) - 1", "Long 32767"},
        {"a = 2 : b = 2.5", "(a + 1) * b", "Double 7.5"},
        {"a = 7 : b = 3", "((a)) * (2) - ((b) Mod (a))", "Integer 11"},
    };
    ExpectExpressions(cases);
}

TEST(VBFastCases, SinglesStaySinglesUnderTheOperators)
{
    const CExpression cases[] = {
        {"a = CSng(0.1) : b = CSng(0.2)", "a + b", "Single 0.3"},
        {"a = CSng(0.1) : b = CSng(0.2)", "a + b = CSng(0.3)", "Boolean True"},
        {"a = CSng(0.1) : b = CSng(0.2)", "b - a - a", "Single 0"},
        {"a = CSng(1.1) : b = 3", "a * b", "Single 3.3"},
        {"a = CSng(1.5) : b = CByte(2)", "a - b", "Single -0.5"},
        {"a = CSng(1.5) : b = True", "a + b", "Single 0.5"},
        {"a = CSng(1.5) : b = Empty", "b - a", "Single -1.5"},
        {"a = CSng(1.1)", "-a", "Single -1.1"},
        {"a = CSng(1) : b = 3", "a / b", "Single 0.3333333"},
        {"a = CSng(1) : b = CSng(3)", "a / b * b", "Single 1"},
        {"a = CSng(2.5)", "a \\ 2", "Long 1"},
        // A Long, a Double or a text brings a Double, as does a Single beyond its range.
        {"a = 1 : b = 4", "a / b", "Double 0.25"},
        {"a = CSng(1.5) : b = 70000", "a + b", "Double 70001.5"},
        {"a = CSng(0.5) : b = 0.25", "a + b", "Double 0.75"},
        {"a = CSng(1.5) : b = \"2\"", "a + b", "Double 3.5"},
        {"a = CSng(2 ^ 127) : b = 4", "a * b", "Double 6.80564733841877E+38"},
        {"a = CSng(1.5) : b = 70000", "a / b", "Double 2.14285714285714E-05"},
    };
    ExpectExpressions(cases);
}

TEST(VBFastCases, SinglesWithCurrencyGiveCurrency)
{
    const CExpression cases[] = {
        // The Single is taken to four decimals, then the operator works on Currency.
        {"a = CSng(1.1) : b = CCur(3)", "a * b", "Currency 3.3"},
        {"a = CSng(1.1) : b = CCur(3)", "b * a", "Currency 3.3"},
        {"a = CSng(1.1) : b = CCur(3)", "a + b", "Currency 4.1"},
        {"a = CSng(1.1) : b = CCur(3)", "b - a", "Currency 1.9"},
        {"a = CSng(1.23456) : b = CCur(0)", "a + b", "Currency 1.2346"},
        {"a = CSng(0.1) : b = CCur(0.2)", "a + b = CCur(0.3)", "Boolean True"},
        {"a = CSng(1E+30) : b = CCur(1)", "a * b", "!Overflow (line 3, pos 3)"},
        // Compared as Currency too; a Single beyond Currency's range still compares.
        {"a = CSng(1.1) : b = CCur(1.1)", "a = b", "Boolean True"},
        {"a = CSng(0.1) : b = CCur(0.1)", "a > b", "Boolean False"},
        {"a = CSng(1.1) : b = CCur(1.1)", "b >= a And a <= b", "Boolean True"},
        {"a = CSng(1.25) : b = CCur(1.2)", "a > b", "Boolean True"},
        {"a = CSng(1E+30) : b = CCur(1)", "a > b", "Boolean True"},
        {"a = CSng(-1E+30) : b = CCur(1)", "a < b", "Boolean True"},
        // A quotient is a Double of the Single's own value; \ and Mod round both to Longs.
        {"a = CSng(2.5) : b = CCur(2)", "a / b", "Double 1.25"},
        {"a = CSng(1.1) : b = CCur(1)", "a / b", "Double 1.10000002384186"},
        {"a = CSng(7.5) : b = CCur(2)", "a \\ b", "Long 4"},
        {"a = CSng(7.5) : b = CCur(2.5)", "a Mod b", "Long 0"},
        // A Double beats a Currency.
        {"a = 1.1 : b = CCur(3)", "a * b", "Double 3.3"},
        {"a = 0.5 : b = CCur(3)", "a + b", "Double 3.5"},
    };
    ExpectExpressions(cases);
}

TEST(VBFastCases, AbsIntFixAndRoundKeepTheNumbersType)
{
    const CExpression cases[] = {
        {"a = CSng(-1.1)", "Abs(a)", "Single 1.1"},
        {"a = CSng(-1.5)", "Int(a)", "Single -2"},
        {"a = CSng(-1.5)", "Fix(a)", "Single -1"},
        {"a = CSng(2.5)", "Round(a)", "Single 2"},
        {"a = CSng(1.2345)", "Round(a, 2)", "Single 1.23"},
        {"a = CSng(-1.5)", "Sgn(a)", "Integer -1"},
        {"a = CByte(200)", "Abs(a)", "Byte 200"},
        {"a = CByte(200)", "TypeName(Int(a)) & TypeName(Fix(a)) & TypeName(Round(a))", "String ByteByteByte"},
        {"a = CByte(0)", "Sgn(a)", "Integer 0"},
        {"a = CInt(-5)", "Abs(a)", "Integer 5"},
        {"a = -32767 - 1", "Abs(a)", "Long 32768"},
        {"a = CLng(-70000)", "Abs(a)", "Long 70000"},
        {"a = -2147483647 - 1", "Abs(a)", "Double 2147483648"},
        {"a = CCur(-1.5)", "Abs(a)", "Currency 1.5"},
        {"a = CCur(0.0001)", "Sgn(a)", "Integer 1"},
        {"a = -1.5", "Abs(a) & TypeName(Int(a)) & TypeName(Fix(a))", "String 1.5DoubleDouble"},
        {"a = True", "Abs(a) & TypeName(Int(a)) & TypeName(Fix(a))", "String 1IntegerInteger"},
        {"a = Empty", "Abs(a)", "Integer 0"},
        {"a = \"-2.5\"", "Abs(a)", "Double 2.5"},
        {"a = Null", "Abs(a)", "Null "},
    };
    ExpectExpressions(cases);
}

TEST(VBFastCases, ForLoopsCountAsTheLanguageDoes)
{
    ExpectSnippets({
        // The counter written in the body, the bounds changed in it, a negative step.
        {"For i = 1 To 10\n  i = i + 2\n  Out.Log i\nNext", "3|6|9|12"},
        {"n = 3\nFor i = 1 To n\n  n = 10\n  Out.Log i\nNext\nOut.Log i", "1|2|3|4"},
        {"For i = 10 To 1 Step -3\n  Out.Log i\nNext", "10|7|4|1"},
        {"For i = 1 To 10\n  i = i * 2\nNext\nOut.Log i", "15"},
        {"For i = 32760 To 32770\n  t = t + i\nNext\nOut.Log TypeName(i) & \" \" & i & \" \" & TypeName(t) & \" \" & t",
         "Long 32771 Long 360415"},
        {"For i = 1 To 5\n  Out.Log i\n  i = i + 0.5\nNext", "1|2.5|4"},
        {"For i = 1 To 3\n  i = \"2\"\n  Out.Log TypeName(i)\n  If k = 1 Then Exit For\n  k = 1\nNext\nOut.Log i",
         "String|String|2"},
        // Past the largest Long the counter becomes a Double, and the loop ends.
        {"For i = 2147483646 To 2147483647\nNext\nOut.Log TypeName(i) & \" \" & i", "Double 2147483648"},
        {"For i = 32766 To 32767\nNext\nOut.Log TypeName(i) & \" \" & i", "Long 32768"},
        {"For i = CSng(0.5) To 2 Step CSng(0.5)\nNext\nOut.Log TypeName(i) & \" \" & i", "Single 2.5"},
        // Plain values assigned: variables of changing types, literals, a function named without arguments.
        {"x = \"s\"\nFor i = 1 To 3\n  y = x\n  x = i\nNext\nOut.Log TypeName(y) & y", "Integer2"},
        {"For i = 1 To 4\n  x = i\n  If i = 3 Then x = \"t\"\n  y = x\n  Out.Log TypeName(y)\nNext",
         "Integer|Integer|String|Integer"},
        {"c = 0\nFunction F()\n  c = c + 1\n  F = c * 10\nEnd Function\nFor i = 1 To 3\n  x = F\n  y = 7\nNext\n"
         "Out.Log x & \" \" & y & \" \" & c",
         "30 7 3"},
        // Values that outgrow Integer and Long on the way go on as Doubles.
        {"t = 1\nFor i = 1 To 40\n  t = t * 2\nNext\nOut.Log TypeName(t) & \" \" & t", "Double 1099511627776"},
        {"t = 0\nFor i = 0 To 999\n  t = (t + i * 3 - (i Mod 7)) Mod 1003\nNext\nOut.Log TypeName(t) & \" \" & t",
         "Integer 30"},
        // The global scope gains names while the loop runs.
        {"For i = 1 To 3\n  ExecuteGlobal \"Dim g\" & i\n  t = t + i\nNext\nOut.Log t & \" \" & i", "6 4"},
        // ...among them the counter's own name, which from then on stands for the global.
        {"Sub F\n  For i = 1 To 3\n    Out.Log i\n    If i = 2 Then ExecuteGlobal \"i = 100\"\n  Next\n  Out.Log i\n"
         "End Sub\nF\nOut.Log i",
         "1|2|101|101"},
        // A counter passed by reference counts in the caller's variable.
        {"Sub Count(c)\n  For c = 1 To 3\n    s = s + c\n  Next\n  Out.Log s\nEnd Sub\nz = 0\nCount z\nOut.Log z",
         "6|4"},
    });
}

// Loops whose passes run without the general rules keep what every variable holds right, however
// the variables are reached and wherever the passes hand back.
TEST(VBFastCases, LoopsKeepEveryVariableAsTheLanguageDoes)
{
    ExpectSnippets({
        // A parameter passed by reference and the global it stands for are one variable.
        {"g = 1\nSub F(x)\n  For i = 1 To 4\n    x = x + 1\n    g = g * 2 + x\n  Next\nEnd Sub\nF g\nOut.Log g", "201"},
        // An element passed by reference, read through its array in the same loop.
        {"Dim a(1)\na(0) = 1\nSub F(x)\n  For i = 1 To 4\n    x = x + a(0)\n  Next\nEnd Sub\nF a(0)\nOut.Log a(0)",
         "16"},
        // A pass handed back in its middle (a Long outgrows its type) goes on from the values of that moment.
        {"For i = 1 To 9\n  t = t + i\n  u = 2147483000 + i * 100\n  w = t * 2\nNext\n"
         "Out.Log t & \" \" & TypeName(u) & \" \" & u & \" \" & w",
         "45 Double 2147483900 90"},
        // Comparisons assigned in the loop stay Booleans.
        {"For i = 1 To 5\n  b = i > 3\n  n = n + 1\nNext\nOut.Log TypeName(b) & \" \" & b & \" \" & n",
         "Boolean True 5"},
        // The same loop run again counting the other way.
        {"For s = -1 To 1 Step 2\n  For i = 0 To 3 * s Step s\n    n = n + i\n  Next\n  Out.Log n & \" \" & i\nNext",
         "-6 -4|0 4"},
        // Elements at indexes of several dimensions, and at a computed index.
        {"Dim m(2, 3)\nFor i = 0 To 2\n  For j = 0 To 3\n    m(i, j) = i * 10 + j\n  Next\nNext\n"
         "For i = 0 To 2\n  For j = 0 To 3\n    t = t + m(i, j) * (j + 1)\n  Next\nNext\nOut.Log t",
         "360"},
        {"Dim v(2)\nv(0) = 5\nv(1) = 7\nv(2) = 11\nFor i = 0 To 8\n  s = s + v(i Mod 3)\nNext\nOut.Log s", "69"},
        // An Integer that takes the place of a text or an object: the object goes after the variable changed.
        {"x = \"abc\"\nFor i = 1 To 2\n  x = i * 2\nNext\nOut.Log TypeName(x) & x", "Integer4"},
        {"Class C\n  Sub Class_Terminate\n    Out.Log \"gone \" & v\n  End Sub\nEnd Class\nSet v = New C\n"
         "For i = 1 To 2\n  v = i + 0\nNext\nOut.Log v",
         "gone 1|2"},
        // Elements written in a loop leave a copy of the array made before as it was.
        {"Dim a(2)\na(0) = 1\nb = a\nFor i = 0 To 2\n  a(i) = i + 10\nNext\nOut.Log a(0) & \" \" & b(0) & \" \" & "
         "TypeName(b(1)) & \" \" & a(2)",
         "10 1 Empty 12"},
    });
}

// Conditions of If, Do While and Loop Until decide as their value's truth does, at the top level (globals) and
// in a procedure (its own variables): comparisons of Integers and Longs, and of the operands that the general
// rules compare (a Long grown into a Double, Empty, Null, texts, Booleans), and Integer values.
TEST(VBFastCases, ConditionsDecideAsTheirValuesTruth)
{
    const struct
    {
        const char* setup;
        const char* condition;
        bool holds;
    } cases[] = {
        {"a = 32767 : b = a + 1", "b > a", true},
        {"a = 2147483647 : b = a + 1", "b > a", true},
        {"a = 2147483647", "a + 1 > a", true},
        {"a = -2147483647 - 1", "a - 1 < a", true},
        {"a = 5 : b = 5", "a <> b", false},
        {"a = 5 : b = 70000", "a >= b", false},
        {"a = Empty", "a < 1", true},
        {"a = Empty", "a = 0", true},
        {"a = Null", "a = 1", false},
        {"a = Null", "a", false},
        {"a = 6", "a Mod 2", false},
        {"a = 7", "a Mod 2", true},
        {"a = 0", "a", false},
        {"a = \"10\"", "a > 9", false},
        {"a = \"10\" : b = 9", "a < b", false},
        {"a = True", "a = -1", true},
        {"a = 1.5", "a > 1", true},
        {"a = 3 : b = 4", "a < b And b < 5", true},
        {"a = 3 : b = 4", "Not (a < b)", false},
        {"a = 3 : b = 4", "(a < b) = (b < a)", false},
    };
    for (const auto& c : cases) {
        // The condition is read again on each pass; Do While counts the passes it allows (at most two), Loop
        // Until those before it holds.
        const QString body = QString::fromUtf8(c.setup) + u"\nFor pass = 1 To 3\n  If "_qs +
                             QString::fromUtf8(c.condition) +
                             u" Then r = \"T\" Else r = \"F\"\nNext\n"
                             u"n = 0\nDo While "_qs +
                             QString::fromUtf8(c.condition) +
                             u"\n  n = n + 1\n  If n = 2 Then Exit Do\nLoop\n"
                             u"m = 0\nDo\n  m = m + 1\n  If m = 2 Then Exit Do\nLoop Until "_qs +
                             QString::fromUtf8(c.condition) + u"\nOut.Log r & n & m"_qs;
        for (const QString& code : {body, u"Sub Run()\n"_qs + body + u"\nEnd Sub\nRun"_qs}) {
            for (const bool fastCases : {true, false}) {
                CVBScriptRig rig;
                rig.SetFastCases(fastCases);
                EXPECT_EQ(rig.Run(code).toStdString(), c.holds ? "T21" : "F02")
                    << c.setup << " / " << c.condition << " / " << fastCases << " / " << code.toStdString();
            }
        }
    }
}

// Integer values stored without values made for them land where the general rules store them: in the variable
// a parameter refers to, a global that a called procedure changes, a function's result, an array's element (of
// an array passed by reference, or an object's default member), with the errors of the general rules.
TEST(VBFastCases, IntegersAreStoredWhereTheLanguageStoresThem)
{
    ExpectSnippets({
        {"Sub Bump(x)\n  x = x + 1\nEnd Sub\ng = 1\nFor k = 1 To 3\n  Bump g\nNext\nOut.Log g", "4"},
        {"Sub Advance()\n  i = i + 2\nEnd Sub\ni = 0\nDo While i < 7\n  Advance\nLoop\nOut.Log i", "8"},
        {"Sub Run()\n  Dim i\n  Do While i < 7\n    i = i + 2\n  Loop\n  Out.Log i\nEnd Sub\ni = 100\nRun\nOut.Log i",
         "8|100"},
        {"i = 2147483640\nDo While i < 2147483650\n  i = i + 3\nLoop\nOut.Log TypeName(i) & i", "Double2147483652"},
        {"i = 0\nDo Until i >= 5\n  i = i + 1\n  If i = 3 Then i = \"4\"\nLoop\nOut.Log TypeName(i) & i", "Double5"},
        {"Function F(n)\n  F = n * 2\n  F = F + 1\nEnd Function\nOut.Log F(20)", "41"},
        {"Dim o\nSet o = CreateObject(\"Scripting.Dictionary\")\no = 1 + 1\nOut.Log TypeName(o) & o", "Integer2"},
        {"Sub Run()\n  Const C = 1\n  C = 2 + 1\nEnd Sub\nRun", "!Illegal assignment: 'C' (line 3, pos 3)"},
        {"Dim a(2)\nFor i = 0 To 2\n  a(i) = i * 30000\nNext\nOut.Log TypeName(a(1)) & a(1) & TypeName(a(2)) & a(2)",
         "Integer30000Long60000"},
        {"Dim a(2)\nFor i = 0 To 3\n  a(i) = i * 2\nNext", "!Subscript out of range (line 3, pos 3)"},
        {"Sub Fill(v)\n  For i = 0 To 2\n    v(i) = i + 1\n  Next\nEnd Sub\nDim a(2)\nFill a\nOut.Log a(0) & a(1) & a(2)",
         "123"},
        {"Set d = CreateObject(\"Scripting.Dictionary\")\nFor i = 1 To 3\n  d(i) = i * 2\nNext\nOut.Log d(2) & d.Count",
         "43"},
        {"Dim m(1, 1)\nFor i = 0 To 1\n  For j = 0 To 1\n    m(i, j) = i * 2 + j\n  Next\nNext\n"
         "Out.Log m(0, 0) & m(0, 1) & m(1, 0) & m(1, 1)",
         "0123"},
        {"x = 5\nx(1) = 2 + 1", "!Type mismatch: 'x' (line 2, pos 1)"},
    });
}

// An operand that was of another type (or a call) for many passes and is an Integer again, or the other way
// round, is computed by the rules of the value it has on each pass.
TEST(VBFastCases, OperandsThatChangeTypeAreComputedByTheirValueOnEachPass)
{
    ExpectSnippets({
        {"For i = 1 To 40\n  If i <= 20 Then x = 0.5 Else x = 32767\n  y = x + i\nNext\nOut.Log TypeName(y) & y",
         "Long32807"},
        {"For i = 1 To 40\n  If i <= 20 Then x = 3 Else x = \"3\"\n  y = x * 2\nNext\nOut.Log TypeName(y) & y",
         "Double6"},
        {"For i = 1 To 40\n  If i <= 20 Then x = \"5\" Else x = 5\n  If x > 4 Then n = n + 1\n  If x < i Then m = m + 1\n"
         "Next\nOut.Log n & \" \" & m",
         "40 20"},
        {"Function G(n)\n  G = n\nEnd Function\nFor i = 1 To 40\n  t = (t + G(i)) Mod 7\nNext\nOut.Log TypeName(t) & t",
         "Integer1"},
        {"Function G(n)\n  If n > 20 Then G = n Else G = n / 2\nEnd Function\nFor i = 1 To 40\n  t = t + G(i) * 2\n"
         "Next\nOut.Log TypeName(t) & t",
         "Double1430"},
        {"Dim v(1)\nFor i = 1 To 40\n  If i = 30 Then v(1) = 2147483647\n  v(0) = v(1) + 1\nNext\nOut.Log TypeName(v(0)) & v(0)",
         "Double2147483648"},
    });
}

namespace
{
// A random expression of the loop's variables, its counter and literals near the types' limits, now and
// then of another type (a Double, a text, a Boolean, Empty), under arithmetic, comparison and logical
// operators.
QString RandomExpression(std::mt19937& random, int depth)
{
    static const char* const leaves[] = {
        "a",   "b",      "c",    "t", "i",          "i", "3", "7", "100", "32767", "0", "v(i Mod 4)", "m(i Mod 2, 1)",
        "1.5", "\"12\"", "True", "e", "-2147483647"};
    static const char* const operators[] = {" + ",  " - ", " * ", " \\ ",  " Mod ", " < ",  " = ",
                                            " >= ", " & ", " / ", " And ", " Or ",  " Xor "};
    if (depth == 0 || random() % 3 == 0)
        return QString::fromLatin1(leaves[random() % std::size(leaves)]);
    const QString left = RandomExpression(random, depth - 1);
    const QString right = RandomExpression(random, depth - 1);
    const QString op = QString::fromLatin1(operators[random() % std::size(operators)]);
    static const char* const prefixes[] = {"-(", "Not (", "(", "("};
    return QString::fromLatin1(prefixes[random() % std::size(prefixes)]) + left + op + right + u")"_qs;
}
} // namespace

// Random programs give the same with the quick cases on and off: For loops over Integers and Longs near
// their limits, Do While loops, and bodies whose values leave the Integers and Longs (overflow to Double,
// division by zero, texts, Booleans), errors going on to the next statement.
TEST(VBFastCases, RandomProgramsGiveWhatTheGeneralRulesGive)
{
    std::mt19937 random(20261215);
    for (int script = 0; script < 300; ++script) {
        static const char* const starts[] = {"0", "4", "32760", "2147483640"};
        static const char* const steps[] = {"1", "2", "-1", "3"};
        const QString start = QString::fromLatin1(starts[random() % std::size(starts)]);
        const QString step = QString::fromLatin1(steps[random() % std::size(steps)]);
        const QString end = step.startsWith(u'-') ? start + u" - 20"_qs : start + u" + 20"_qs;
        QString body;
        const int statements = 1 + int(random() % 4);
        for (int k = 0; k < statements; ++k) {
            static const char* const targets[] = {"a", "b", "c", "t", "v(i Mod 4)", "s"};
            // Most values are kept small, so that most passes stay in the quick cases.
            const QString value = RandomExpression(random, 3);
            const QString target = QString::fromLatin1(targets[random() % std::size(targets)]);
            if (target == u"s"_qs) {
                // Now and then several operands joined at once.
                const QString more = random() % 2 == 0 ? u" & \",\" & "_qs + RandomExpression(random, 2) : QString();
                body += u"  s = s & "_qs + value + more + u"\n"_qs;
            } else
                body += u"  "_qs + target + u" = "_qs +
                        (random() % 4 == 0 ? value : u"("_qs + value + u") Mod 9973"_qs) + u"\n"_qs;
        }
        const QString setup =
            u"On Error Resume Next\nDim v(3), m(1, 1)\nv(0) = 5 : v(1) = 40000 : v(2) = -3 : v(3) = 9\n"
            u"m(0, 1) = 2 : m(1, 1) = 300\na = 1 : b = 200 : c = 30000 : t = 0 : s = \"\"\n"_qs;
        QString loop;
        if (random() % 3 == 0) {
            loop = u"i = "_qs + start + u"\nDo While i "_qs + (step.startsWith(u'-') ? u">= "_qs : u"<= "_qs) + end +
                   u"\n"_qs + body + u"  i = i + "_qs + step + u"\nLoop\n"_qs;
        } else {
            loop = u"For i = "_qs + start + u" To "_qs + end + u" Step "_qs + step + u"\n"_qs + body + u"Next\n"_qs;
        }
        const QString report = u"Out.Log TypeName(a) & a & TypeName(b) & b & TypeName(c) & c & TypeName(t) & t & "
                               u"TypeName(i) & i & Len(s) & Right(s, 20) & v(0) & v(1) & v(2) & v(3)"_qs;
        const QString program = setup + loop + report;
        CVBScriptRig quick;
        CVBScriptRig general;
        general.SetFastCases(false);
        EXPECT_EQ(quick.Run(program).toStdString(), general.Run(program).toStdString()) << program.toStdString();
    }
}

TEST(VBFastCases, ErrorsInLoopsStopAtTheirStatement)
{
    ExpectSnippets({
        {"x = 0\nFor i = 1 To 5\n  x = x + 1\n  y = 10 \\ (3 - i)\nNext", "!Division by zero (line 4, pos 3)"},
        {"Dim v(3)\nFor i = 0 To 5\n  v(i) = i\n  t = t + v(i) * 2\nNext", "!Subscript out of range (line 3, pos 3)"},
        {"On Error Resume Next\nr = 0\nFor i = 1 To 4\n  r = 12 \\ (2 - i)\n  Out.Log i & \":\" & r & \":\" & Err.Number\n"
         "  Err.Clear\nNext",
         "1:12:0|2:12:11|3:-12:0|4:-6:0"},
        {"Const C = 1\nFor i = 1 To 3\n  C = i + 1\nNext", "!Illegal assignment: 'C' (line 3, pos 3)"},
    });
}

TEST(VBFastCases, NamesAreBoundToTheFrameAndObjectThatRunTheCode)
{
    ExpectSnippets({
        {"Function F(n)\n  If n <= 1 Then F = 1 Else F = n * F(n - 1)\nEnd Function\nOut.Log F(7)", "5040"},
        {"Sub AddTo(v, n)\n  v = v + n * 2\nEnd Sub\na = 1\nb = 100\nAddTo a, 3\nAddTo b, 4\nAddTo a, 1\nOut.Log a & \" \" & b",
         "9 108"},
        {"Class C\n  Public n\n  Function Twice()\n    Twice = n * 2 + 1\n  End Function\nEnd Class\n"
         "For k = 1 To 3\n  Set o = New C\n  o.n = k\n  Set p = New C\n  p.n = k * 10\n  Out.Log o.Twice() & \" \" & p.Twice()\nNext",
         "3 21|5 41|7 61"},
        // A method without variables of its own, run for one object after another.
        {"Class C\n  Public n\n  Sub Show()\n    Out.Log n * 2 + 1\n  End Sub\nEnd Class\n"
         "Set o = New C\no.n = 1\nSet p = New C\np.n = 10\no.Show\np.Show\no.Show",
         "3|21|3"},
        {"Function Sum(n)\n  Dim a(2)\n  a(1) = n\n  Sum = a(1) + n\n  If n > 0 Then Sum = Sum + Sum(n - 1)\nEnd Function\nOut.Log Sum(3)",
         "12"},
        {"x = 5\nSub Shadow()\n  Dim x\n  x = 2\n  Out.Log x * 3\nEnd Sub\nShadow\nOut.Log x * 3", "6|15"},
    });
}
