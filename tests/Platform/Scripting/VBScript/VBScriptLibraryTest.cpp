// The language's runtime library: each group of functions as a table of snippets, with the results the
// language reference documents (locale-dependent results under a locale the snippet sets).
#include "VBScriptHost.h"

#include "Platform/Scripting/ScriptLocale.h"

#include <gtest/gtest.h>

namespace
{
// Snippets that set a locale leave the thread's locale as it was.
class VBScriptLibrary : public ::testing::Test
{
protected:
    // GoogleTest makes and destroys a new fixture for each test, so this runs even after failed
    // expectations. The fixture resets once per test, not between the snippets of a list, so the
    // formatting snippets whose output differs by locale start with their own SetLocale.
    ~VBScriptLibrary() override { CScriptLocale::Set(0); }
};
} // namespace

// Filter compares by case unless told otherwise, so "an" finds Banana and "AN" needs
// vbTextCompare. Without a match it gives an empty array, whose UBound is -1, and not an error.
TEST_F(VBScriptLibrary, Strings)
{
    // The B functions count bytes, two to a character: LeftB of 4 is "ab", and the "c" of "abcd"
    // starts at byte 5. InStrB from byte 4 passes the first "b" of "abcb", at byte 3, and finds
    // the one at 7. Unescape leaves malformed sequences such as %zz and the cut-off %4 as they
    // stand.
    ExpectSnippets({
        {"Out.Log StrReverse(\"abc\") & \"|\" & StrReverse(\"\")", "cba|"},
        {"a = Array(\"apple\", \"Banana\", \"cherry\")\n"
         "Out.Log Join(Filter(a, \"an\"), \",\")\n"
         "Out.Log Join(Filter(a, \"AN\", True, vbTextCompare), \",\")\n"
         "Out.Log Join(Filter(a, \"an\", False), \",\")\n"
         "Out.Log UBound(Filter(a, \"zz\"))",
         "Banana|Banana|apple,cherry|-1"},
        {"Out.Log Filter(\"abc\", \"a\")", "!Type mismatch (line 1, pos 1)"},
        {"Out.Log LenB(\"abc\") & \" \" & AscB(\"A\") & \" \" & TypeName(AscB(\"A\")) & \" \" & AscB(ChrB(200))",
         "6 65 Byte 200"},
        {"Out.Log LeftB(\"abcd\", 4) & \" \" & RightB(\"abcd\", 2) & \" \" & MidB(\"abcd\", 3, 4) & \" \" & InStrB(\"abcd\", \"c\") & "
         "\" \" & InStrB(4, \"abcb\", \"b\")",
         "ab d bc 5 7"},
        {"Out.Log Escape(\"a b&c/d\") & \" \" & Escape(Chr(233)) & \" \" & Escape(ChrW(8364))",
         "a%20b%26c/d %E9 %u20AC"},
        {"Out.Log Unescape(\"%u20AC%41%zz%4\") = ChrW(8364) & \"A%zz%4\"", "True"},
    });
}

TEST_F(VBScriptLibrary, FormattingFollowsTheLocale)
{
    // The optional arguments are the number of decimals, the leading zero, parentheses for
    // negatives and grouping; one left out takes its default. So 0.5 without the leading zero is
    // .50, and -5 with parentheses is (5). A value that rounds to zero loses its sign: -0.001
    // gives 0.00, not -0.00. The two error snippets set no locale, as their result does not depend
    // on one.
    ExpectSnippets({
        {"SetLocale 1033\nOut.Log FormatNumber(1234.567) & \" \" & FormatNumber(1234.567, 1) & \" \" & "
         "FormatNumber(0.5, 2, 0) & \" \" & FormatNumber(-5, 0, , -1) & \" \" & FormatNumber(1234.5, 2, , , 0)",
         "1,234.57 1,234.6 .50 (5) 1234.50"},
        {"SetLocale 1033\nOut.Log FormatNumber(-0.001) & \" \" & FormatNumber(-1.5, 0)", "0.00 -2"},
        {"SetLocale 1033\nOut.Log FormatPercent(0.256) & \" \" & FormatPercent(1, 0)", "25.60% 100%"},
        {"SetLocale 1033\nOut.Log FormatCurrency(1234.5) & \" \" & FormatCurrency(-3, 0, , -1)", "$1,234.50 ($3)"},
        {"SetLocale 1031\nOut.Log FormatNumber(1234.5) & \" \" & MonthName(3) & \" \" & WeekdayName(2)",
         "1.234,50 März Montag"},
        {"Out.Log FormatNumber(Null)", "!Invalid use of Null (line 1, pos 1)"},
        {"Out.Log FormatNumber(1, 300)", "!Invalid procedure call or argument (line 1, pos 1)"},
    });
}

TEST_F(VBScriptLibrary, Math)
{
    // Hex and Oct take their width from the argument's type: -1 is an Integer and gives four
    // digits, CLng(-1) gives eight. Fractions round half to even first, so 10.5 becomes A and 11.5
    // becomes C (12). RGB puts red in the lowest byte and caps a part at 255: RGB(300, 1, 0) is
    // 255 + 256 = 511. A negative part is an error instead of being raised to 0.
    ExpectSnippets({
        {"Out.Log Hex(255) & \" \" & Hex(-1) & \" \" & Hex(CLng(-1)) & \" \" & Hex(65536) & \" \" & Hex(10.5) & "
         "\" \" & Hex(11.5) & \" \" & IsNull(Hex(Null))",
         "FF FFFF FFFFFFFF 10000 A C True"},
        {"Out.Log Oct(8) & \" \" & Oct(-1) & \" \" & Oct(0)", "10 177777 0"},
        {"Out.Log Sgn(-3.5) & Sgn(0) & Sgn(7) & TypeName(Sgn(2))", "-101Integer"},
        {"Out.Log Round(Atn(1) * 4, 5) & \" \" & Cos(0) & \" \" & Sin(0) & \" \" & Round(Tan(Atn(1)), 10) & \" \" & "
         "Exp(0) & \" \" & Log(Exp(2))",
         "3.14159 1 0 1 1 2"},
        {"Out.Log Log(0)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Out.Log Exp(1000)", "!Overflow (line 1, pos 1)"},
        {"Out.Log RGB(255, 0, 0) & \" \" & RGB(0, 0, 255) & \" \" & RGB(300, 1, 0) & \" \" & (RGB(1, 2, 3) = &H30201)",
         "255 16711680 511 True"},
        {"Out.Log RGB(-1, 0, 0)", "!Invalid procedure call or argument (line 1, pos 1)"},
    });
}

TEST_F(VBScriptLibrary, Conversions)
{
    // The logged values run together: Byte2717 is the type name, then 2 (2.5 rounded half to
    // even), 7 and the VarType 17. Currency keeps four decimals, so 1.23456 becomes 1.2346, while
    // a Single is written with seven digits. In CCur("12.5") + 1 the sum is taken before the
    // joining, since + binds tighter than &.
    ExpectSnippets({
        {"Out.Log TypeName(CByte(200)) & CByte(2.5) & CByte(\"7\") & VarType(CByte(1))", "Byte2717"},
        {"Out.Log CByte(256)", "!Overflow (line 1, pos 1)"},
        {"Out.Log CByte(-1)", "!Overflow (line 1, pos 1)"},
        {"Out.Log TypeName(CSng(1.5)) & \" \" & CSng(1.1) & \" \" & CSng(1 / 3) & \" \" & VarType(CSng(1))",
         "Single 1.1 0.3333333 4"},
        {"Out.Log TypeName(CCur(1)) & \" \" & CCur(1.23456) & \" \" & CCur(\"12.5\") + 1 & \" \" & VarType(CCur(1)) & "
         "\" \" & CCur(100)",
         "Currency 1.2346 13.5 6 100"},
        {"Out.Log CCur(1E+300)", "!Overflow (line 1, pos 1)"},
        {"Out.Log CSng(\"abc\")", "!Type mismatch (line 1, pos 1)"},
    });
}

TEST_F(VBScriptLibrary, Dates)
{
    // TimeSerial carries parts that are out of range: minute -15 of hour 12 is 11:45, and 3725
    // seconds are 1 hour, 2 minutes and 5 seconds. WeekdayName counts from the first day given, so
    // day 1 from vbMonday is Mon. TimeValue drops the day and leaves day zero of the calendar, 30
    // December 1899, hence the year 1899. IsDate answers False for Null and for a plain number
    // instead of raising an error.
    ExpectSnippets({
        {"SetLocale 1033\nOut.Log MonthName(2) & \" \" & MonthName(2, True) & \" \" & WeekdayName(1) & \" \" & "
         "WeekdayName(1, True, vbMonday) & \" \" & WeekdayName(7)",
         "February Feb Sunday Mon Saturday"},
        {"Out.Log MonthName(13)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"t = TimeSerial(12, -15, 0)\nOut.Log Hour(t) & \":\" & Minute(t) & \" \" & TypeName(t)", "11:45 Date"},
        {"t = TimeSerial(0, 0, 3725)\nOut.Log Hour(t) & \":\" & Minute(t) & \":\" & Second(t)", "1:2:5"},
        {"Out.Log IsDate(\"2024-05-31\") & IsDate(\"hello\") & IsDate(5) & IsDate(#2024-01-01#) & IsDate(Null)",
         "TrueFalseFalseTrueFalse"},
        {"d = DateValue(\"2024-05-31 13:45\")\nt = TimeValue(\"2024-05-31 13:45\")\n"
         "Out.Log Year(d) & \" \" & Hour(d) & \" \" & Hour(t) & \":\" & Minute(t) & \" \" & Year(t)",
         "2024 0 13:45 1899"},
        {"Out.Log DateValue(\"no date\")", "!Type mismatch (line 1, pos 1)"},
        {"Out.Log TypeName(Timer) & (Timer >= 0 And Timer < 86400)", "SingleTrue"},
    });
}

// With weeks from Monday, 1 to 3 January 2021 are three days, too few for vbFirstFourDays, so the
// 1st belongs to week 53 of the year before and the 4th opens week 1. With vbFirstFullWeek from
// Sunday, the 2nd is still in week 52 and the 3rd opens week 1.
TEST_F(VBScriptLibrary, WeeksFollowTheFirstDayAndFirstWeekGiven)
{
    // For "ww", DateDiff counts how often the first day of the week comes after the start, up to
    // and including the end: Sundays 3 and 10 January give 2, while Monday 4 January alone gives
    // 1. The first-week rule does not change that count. A first week of 4 and a first day of 8 or
    // 9 lie outside the constants and are refused.
    ExpectSnippets({
        // 1 January 2021 is a Friday.
        {"d = #1/1/2021#\nOut.Log DatePart(\"ww\", d) & \" \" & DatePart(\"ww\", d, vbMonday, vbFirstFourDays) & \" \" & "
         "DatePart(\"ww\", #1/4/2021#, vbMonday, vbFirstFourDays) & \" \" & DatePart(\"ww\", #1/2/2021#, vbSunday, vbFirstFullWeek) & "
         "\" \" & DatePart(\"ww\", #1/3/2021#, vbSunday, vbFirstFullWeek) & \" \" & DatePart(\"ww\", #12/31/2021#, vbMonday, vbFirstJan1)",
         "1 53 1 52 1 53"},
        {"d = #1/1/2021#\nOut.Log DatePart(\"w\", d) & DatePart(\"w\", d, vbMonday) & DatePart(\"w\", d, vbUseSystemDayOfWeek) & "
         "\" \" & Weekday(d) & Weekday(d, vbMonday) & Weekday(d, vbSaturday) & Weekday(d, vbUseSystemDayOfWeek)",
         "656 6576"},
        {"Out.Log DateDiff(\"ww\", #1/1/2021#, #1/10/2021#) & DateDiff(\"ww\", #1/1/2021#, #1/10/2021#, vbMonday) & "
         "DateDiff(\"ww\", #1/1/2021#, #1/10/2021#, vbMonday, vbFirstFourDays)",
         "211"},
        {"Out.Log DatePart(\"ww\", #1/1/2021#, vbMonday, 4)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Out.Log DatePart(\"w\", #1/1/2021#, 8)", "!Invalid procedure call or argument (line 1, pos 1)"},
        {"Out.Log DateDiff(\"ww\", #1/1/2021#, #1/10/2021#, 9)", "!Invalid procedure call or argument (line 1, pos 1)"},
    });
}

TEST_F(VBScriptLibrary, NullAndBytesInTextFunctions)
{
    // Replace from position 3 also drops the text before it, so "a-b-c-d" gives "b+c-d". The first
    // byte of a pair is the low one: 65 and 66 make &H4241. A single byte has LenB 1 but Len 0, as
    // it fills no character. The loop appends one byte at a time, so its text passes through odd
    // lengths and still ends as two whole characters. RightB("ab", 1) is the high byte of "b",
    // which is 0.
    ExpectSnippets({
        {"Out.Log Replace(Null, \"a\", \"b\")", "!Invalid use of Null (line 1, pos 1)"},
        {"Out.Log Replace(\"abc\", Null, \"b\")", "!Invalid use of Null (line 1, pos 1)"},
        {"Out.Log Replace(\"a-b-c-d\", \"-\", \"+\", 3, 1) & \" \" & Replace(\"aXbxc\", \"x\", \"\", 1, -1, vbTextCompare)",
         "b+c-d abc"},
        // Texts of bytes may have an odd length; joined, their bytes pair into characters.
        {"Out.Log LenB(ChrB(65)) & Len(ChrB(65)) & LenB(ChrB(65) & ChrB(66)) & \" \" & (ChrB(65) & ChrB(0) = \"A\") & \" \" & "
         "(ChrB(65) & ChrB(66) = ChrW(&H4241)) & \" \" & (ChrB(65) + ChrB(66) = ChrW(&H4241))",
         "102 True True True"},
        {"s = \"\"\nFor i = 65 To 68\ns = s & ChrB(i)\nNext\nOut.Log s & \" \" & LenB(s) & \" \" & (\"x\" & ChrB(65) & ChrB(0) = \"xA\")",
         "\u4241\u4443 4 True"},
        {"Out.Log LenB(LeftB(\"abcd\", 3)) & \" \" & AscB(MidB(\"abc\", 3)) & \" \" & AscB(RightB(\"ab\", 1)) & \" \" & "
         "InStrB(ChrB(1) & ChrB(2) & ChrB(3), ChrB(2)) & \" \" & LenB(MidB(ChrB(1) & ChrB(2) & ChrB(3), 2))",
         "3 98 0 2 2"},
    });
}

TEST_F(VBScriptLibrary, LocaleIsSetAndRead)
{
    // SetLocale returns the locale that was in force before, here 1033. The GetLocale in the same
    // expression logs 1031 because operands are evaluated from left to right. A locale is taken by
    // number or by name, and "en-gb" reads back as 2057.
    ExpectSnippets({
        {"SetLocale 1033\nOut.Log SetLocale(1031) & \" \" & GetLocale\nSetLocale \"en-gb\"\nOut.Log GetLocale",
         "1033 1031|2057"},
        {"SetLocale 1\n", "!Invalid procedure call or argument (line 1, pos 1)"},
    });
}

// Eval reads its text as an expression, so "x = 5" compares and gives True; Execute reads the same
// form as an assignment. Both see the locals of the calling procedure, as the snippet with n
// shows.
TEST_F(VBScriptLibrary, CodeRunAtRunTime)
{
    // A syntax error in the text is raised when the statement runs, as number 1002, so On Error
    // Resume Next catches it and the rest of the script still works. GetRef gives a callable
    // object whose TypeName is Object, and names the procedure it could not find in its error.
    // Stop lets the script go on.
    ExpectSnippets({
        {"x = 5\nOut.Log Eval(\"1 + 2 * 3\") & \" \" & Eval(\"x * 2\") & \" \" & Eval(\"x = 5\")", "7 10 True"},
        {"Sub S\nDim n\nn = 3\nOut.Log Eval(\"n + 1\")\nExecute \"n = 7\"\nOut.Log n\nEnd Sub\nS", "4|7"},
        {"Execute \"y = 42 : z = y + 1\"\nOut.Log y & \" \" & z", "42 43"},
        {"ExecuteGlobal \"Function Twice(v)\" & vbCrLf & \"Twice = v * 2\" & vbCrLf & \"End Function\"\nOut.Log Twice(21)",
         "42"},
        {"On Error Resume Next\nExecute \"x = (\"\nOut.Log Err.Number\nErr.Clear\nv = Eval(\"1 +\")\nOut.Log Err.Number",
         "1002|1002"},
        {"\nExecute \"a = 1\" & vbCrLf & \"b = 1 / 0\"", "!Division by zero (line 2, pos 1)"},
        {"Function Add(a, b)\nAdd = a + b\nEnd Function\nSet f = GetRef(\"Add\")\nOut.Log f(2, 3) & TypeName(f)",
         "5Object"},
        {"Set f = GetRef(\"Nope\")", "!Invalid procedure call or argument: 'Nope' (line 1, pos 1)"},
        {"Out.Log ScriptEngine & ScriptEngineMajorVersion & \".\" & ScriptEngineMinorVersion & "
         "(ScriptEngineBuildVersion > 0)",
         "VBScript5.8True"},
        {"Stop\nOut.Log 1", "1"},
    });
}

// Names in a procedure cannot be bound once and for all: in Inner the same Out.Log x gives the
// global "g" before its Execute and "inner" after it. A lookup fixed when the procedure is
// compiled would miss the variable that Execute declares.
TEST_F(VBScriptLibrary, ExecuteInAProcedureWorksInItsScope)
{
    ExpectSnippets({
        // Declared by Execute: a variable of the procedure, which the global of the name never sees.
        {"x = \"global\"\nSub S()\n  Execute \"Dim x : x = 1\"\n  Out.Log x\nEnd Sub\nS\nOut.Log x", "1|global"},
        {"Sub S()\n  Execute \"Dim x : x = 1\"\n  Execute \"x = x + 1\"\n  Out.Log Eval(\"x\")\nEnd Sub\nS\n"
         "Out.Log IsEmpty(x)",
         "2|True"},
        {"Sub S()\n  Execute \"Dim a(2) : a(1) = 9\"\n  Out.Log a(1)\nEnd Sub\nS\nOut.Log IsEmpty(a)", "9|True"},
        {"Const K = 1\nSub S()\n  Execute \"Const K = 2\"\n  Out.Log K\n  K = 3\nEnd Sub\nS\nOut.Log K",
         "2!Illegal assignment: 'K' (line 5, pos 3)"},
        // Parameters and locals are changed in place, by-reference arguments with them; globals stay in sight.
        {"Sub S(a)\n  Dim b\n  b = 10\n  Execute \"a = a + b : b = 0\"\n  Out.Log a & \" \" & b\nEnd Sub\n"
         "n = 1\nS n\nOut.Log n",
         "11 0|11"},
        {"g = 5\nSub S(a)\n  Execute \"Out.Log g + a\"\nEnd Sub\nS 1", "6"},
        // A name first assigned there is the global where one exists, else the procedure's.
        {"z = 1\nSub S()\n  Execute \"z = 3\"\nEnd Sub\nS\nOut.Log z", "3"},
        {"Sub S()\n  Execute \"w = 3\"\n  Out.Log w\nEnd Sub\nS\nOut.Log IsEmpty(w)", "3|True"},
        {"Option Explicit\nSub S()\n  Execute \"u = 1\"\nEnd Sub\nS", "!Variable is undefined: 'u' (line 3, pos 3)"},
        // Each activation has its own, and a procedure called from there sees only the globals.
        {"x = \"g\"\nSub Inner()\n  Out.Log x\n  Execute \"Dim x : x = \"\"inner\"\"\"\n  Out.Log x\nEnd Sub\n"
         "Sub Outer()\n  Execute \"Dim x : x = \"\"outer\"\"\"\n  Inner\n  Out.Log x\nEnd Sub\nOuter\nOut.Log x",
         "g|inner|outer|g"},
        {"Sub R(n)\n  Execute \"Dim v : v = n\"\n  If n < 2 Then R n + 1\n  Out.Log v\nEnd Sub\nR 0", "2|1|0"},
        {"Sub R(n)\n  If n = 1 Then Execute \"Dim v : v = 7\"\n  If n < 2 Then R n + 1\n  Out.Log v & \".\"\n"
         "End Sub\nR 0",
         ".|7.|."},
        // ExecuteGlobal, and Execute in the global code, declare globals.
        {"x = 1\nSub S()\n  ExecuteGlobal \"Dim x : x = 2 : Dim y : y = 3\"\n  Out.Log x & y\nEnd Sub\nS\n"
         "Out.Log x & y",
         "23|23"},
        {"Execute \"Dim q : q = 7\"\nSub S()\n  Out.Log q\nEnd Sub\nS", "7"},
    });
}

TEST_F(VBScriptLibrary, DefaultPropertyOfAClass)
{
    // An assignment without Set, or a join with &, asks the object for the value of its default
    // member. Parentheses on the object pass their arguments to that member, so l(3) is l.Item(3),
    // 30. A function can be the default as well as a property.
    ExpectSnippets({
        {"Class C\nPublic Default Property Get V\nV = \"dv\"\nEnd Property\nEnd Class\n"
         "Set o = New C\ns = o\nOut.Log s & \" \" & (o & \"!\") & \" \" & o.V",
         "dv dv! dv"},
        {"Class L\nPublic Default Property Get Item(i)\nItem = i * 10\nEnd Property\nEnd Class\n"
         "Set l = New L\nOut.Log l(3) & \" \" & l.Item(4)",
         "30 40"},
        {"Class F\nPublic Default Function Run(x)\nRun = x & \"!\"\nEnd Function\nEnd Class\nSet f = New F\nOut.Log f(\"go\")",
         "go!"},
    });
}

// Global is False at first, so Execute and Replace stop after the first match until it is set.
// FirstIndex counts from 0: "30-40" starts at 8 in "1-2 and 30-40". A group that took no part in
// the match is Empty, and $3 stays as text when the pattern has two groups.
TEST_F(VBScriptLibrary, RegExp)
{
    ExpectSnippets({
        {"Set r = New RegExp\nr.Pattern = \"(\\d+)-(\\d+)\"\nOut.Log r.Test(\"a 12-34 b\") & r.Test(\"none\") & TypeName(r)",
         "TrueFalseIRegExp2"},
        {"Set r = New RegExp\nr.Pattern = \"(\\d+)-(\\d+)\"\nr.Global = True\nSet ms = r.Execute(\"1-2 and 30-40\")\n"
         "Out.Log ms.Count & \" \" & ms(1).Value & \" \" & ms(1).FirstIndex & \" \" & ms(1).Length & \" \" & "
         "ms(1).SubMatches(0) & \" \" & ms.Item(0).SubMatches.Count & \" \" & ms(0)\n"
         "For Each m In ms\ns = s & m & \";\"\nNext\nOut.Log s",
         "2 30-40 8 5 30 2 1-2|1-2;30-40;"},
        {"Set r = New RegExp\nr.Pattern = \"\\d\"\nOut.Log r.Execute(\"a1b2\").Count & r.Replace(\"a1b2\", \"#\")\n"
         "r.Global = True\nOut.Log r.Replace(\"a1b2\", \"#\")",
         "1a#b2|a#b#"},
        {"Set r = New RegExp\nr.Pattern = \"(\\w+)@(\\w+)\"\nOut.Log r.Replace(\"joe@site x\", \"$2 at $1 [$&] $$ $3\")",
         "site at joe [joe@site] $ $3 x"},
        {"Set r = New RegExp\nr.Pattern = \"abc\"\nOut.Log r.Test(\"xABC\")\nr.IgnoreCase = True\nOut.Log r.Test(\"xABC\")",
         "False|True"},
        // '^', '$' and '.' as the language has them: whole text unless Multiline, no line end for '.'.
        {"Set r = New RegExp\nr.Pattern = \"^b$\"\nOut.Log r.Test(\"a\" & vbLf & \"b\")\nr.Multiline = True\n"
         "Out.Log r.Test(\"a\" & vbCrLf & \"b\" & vbCrLf)\nr.Multiline = False\nr.Pattern = \"a$\"\n"
         "Out.Log r.Test(\"a\" & vbLf)\nr.Pattern = \"a.b\"\nOut.Log r.Test(\"a\" & vbCr & \"b\") & r.Test(\"a-b\")",
         "False|True|False|FalseTrue"},
        {"Set r = New RegExp\nr.Pattern = \"\\u0041[^]\"\nOut.Log r.Test(\"A\" & vbLf)", "True"},
        {"Set r = New RegExp\nr.Pattern = \"(a)|(b)\"\nSet m = r.Execute(\"b\")(0)\n"
         "Out.Log IsEmpty(m.SubMatches(0)) & m.SubMatches(1)",
         "Trueb"},
        {"Set r = New RegExp\nr.Pattern = \"x*\"\nr.Global = True\nOut.Log r.Execute(\"ab\").Count & r.Replace(\"ab\", \"-\")",
         "3-a-b-"},
        {"Set r = New RegExp\nr.Pattern = \"(\"\nOut.Log r.Test(\"x\")",
         "!Syntax error in regular expression (line 3, pos 1)"},
    });
}
