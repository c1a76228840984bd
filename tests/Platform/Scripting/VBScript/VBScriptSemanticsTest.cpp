// The language's semantics as its reference gives them: objects ending with their last reference, Me,
// array elements by reference, dates by the locale, the language's error numbers, constants, and the
// limits of recursion and strings. Each snippet gives the lines it logs and, after '!', its error.
#include "VBScriptHost.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Holds bare pointers and owns nothing, so it suits string literals only. Tests that build their
// code at run time with WithNamed keep a QByteArray in their own case type, which keeps the bytes
// alive.
struct CSnippet
{
    const char* code;
    const char* expected;
};

// Each snippet gets a rig of its own, so globals, constants and error state do not carry over to
// the next. A mismatch is recorded with the snippet's code and the loop goes on, so one run shows
// every snippet that differs.
void RunSnippets(std::initializer_list<CSnippet> snippets)
{
    for (const CSnippet& snippet : snippets) {
        CVBScriptRig rig;
        EXPECT_EQ(rig.Run(QString::fromUtf8(snippet.code)).toStdString(), std::string(snippet.expected))
            << "code:\n"
            << snippet.code;
    }
}

// A class whose objects log their end with their name.
constexpr const char* kNamed = "Class Named\n"
                               "  Public Name\n"
                               "  Private Sub Class_Terminate()\n"
                               "    Out.Log \"end \" & Name\n"
                               "  End Sub\n"
                               "End Class\n";

QByteArray WithNamed(const char* code)
{
    return QByteArray(kNamed) + code;
}

// Sets the process's locale for the time of a test.
class CLocaleScope
{
public:
    // m_saved is initialised before this body runs, and a default-constructed QLocale takes the
    // default locale of that moment. It therefore holds the locale from before the change; filling
    // it after setDefault would save the new one.
    explicit CLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~CLocaleScope() { QLocale::setDefault(m_saved); }
    // A copy would put the saved locale back a second time, possibly in the middle of another
    // scope.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    QLocale m_saved;
};

// A member that wants an object of its own kind and refuses anything else, as the object model does.
class CPicky : public CDispatchImpl
{
protected:
    const CMemberTable& Members() const override
    {
        // Built on the first call and shared by all objects of the class, so the reference
        // returned stays valid after any one object is gone.
        static const CMemberTable table = CMembers<CPicky>()
                                              .Method(u"Take"_s, 1, {{VarType::Variant}},
                                                      [](CPicky&, std::span<const CVariant>) -> CVariant {
                                                          // Throws whatever the argument is, so the test sees
                                                          // how this result code is turned into a script
                                                          // error, apart from any conversion of arguments.
                                                          ThrowCOMException(HResult::E_INVALIDARG_);
                                                      })
                                              .Table();
        return table;
    }
};
} // namespace

TEST(VBScriptSemantics, ClassTerminateRunsWhenTheLastReferenceGoes)
{
    // The position of "after" in the log is what each case checks: the object has to end at the
    // statement that drops its last reference, not at some later collection. A second variable or
    // a dictionary entry keeps it alive, and a local goes when its procedure returns. In "after
    // 12" the 1 is the dictionary's count and the 2 the value of the remaining entry.
    const struct
    {
        QByteArray code;
        const char* expected;
    } cases[] = {
        {WithNamed("Set x = New Named : x.Name = \"a\"\nSet x = Nothing\nOut.Log \"after\""), "end a|after"},
        {WithNamed("Set x = New Named : x.Name = \"a\"\nSet y = x\nSet x = Nothing\nOut.Log \"kept\"\n"
                   "Set y = Nothing\nOut.Log \"after\""),
         "kept|end a|after"},
        {WithNamed("Sub Work()\n  Dim local\n  Set local = New Named : local.Name = \"l\"\n  Out.Log \"in\"\nEnd Sub\n"
                   "Work\nOut.Log \"after\""),
         "in|end l|after"},
        {WithNamed("Set x = New Named : x.Name = \"a\"\nSet x = New Named\nOut.Log \"replaced\""), "end a|replaced"},
        {WithNamed("Set d = CreateObject(\"Scripting.Dictionary\")\nSet x = New Named : x.Name = \"in dictionary\"\n"
                   "d.Add 1, x\nSet x = Nothing\nOut.Log \"still held\"\nd.RemoveAll\nOut.Log \"after\""),
         "still held|end in dictionary|after"},
        {WithNamed("Set d = CreateObject(\"Scripting.Dictionary\")\nSet x = New Named : x.Name = \"removed\"\n"
                   "d.Add 1, x\nd.Add 2, 2\nSet x = Nothing\nd.Remove 1\nOut.Log \"after \" & d.Count & d(2)"),
         "end removed|after 12"},
        // An error in Class_Terminate ends it alone.
        {"Class Bad\n  Private Sub Class_Terminate()\n    Out.Log \"ending\"\n    x = 1 / 0\n    Out.Log \"never\"\n"
         "  End Sub\nEnd Class\nSet b = New Bad\nSet b = Nothing\nOut.Log \"after\"",
         "ending|after"},
    };
    for (const auto& c : cases) {
        CVBScriptRig rig;
        EXPECT_EQ(rig.Run(QString::fromUtf8(c.code)).toStdString(), c.expected) << c.code.constData();
    }
}

TEST(VBScriptSemantics, ObjectsLeftAtTheEndOfTheScriptEndWithIt)
{
    QStringList lines;
    {
        CVBScriptRig rig;
        // Only "ran" is logged so far, since the global x still holds the object once the script's
        // code has run.
        EXPECT_EQ(rig.Run(QString::fromUtf8(WithNamed("Set x = New Named : x.Name = \"global\"\nOut.Log \"ran\""))),
                  u"ran"_s);
        // Letting go of the engine ends the script's globals, and with them the object. Its
        // Class_Terminate still calls Out.Log, so the rig that collects the lines must outlive the
        // engine.
        rig.engine.Release();
        // Copied after the release, to include the line logged at the end, and before the rig and
        // its list go out of scope.
        lines = rig.lines;
    }
    EXPECT_EQ(lines, (QStringList{u"ran"_s, u"end global"_s}));
}

TEST(VBScriptSemantics, MeNamesTheObjectInAssignmentsAndCalls)
{
    // In Q the assignment to Me.Value has to run the Property Let, which fills the private m; the
    // later q.Value reads it back through the Property Get. In R, Set through Me must store the
    // dictionary itself, as r.Items.Add works on it afterwards.
    RunSnippets({
        {"Class P\n  Public V\n  Public Sub SetIt(x)\n    Me.V = x\n    Me.Show \"set\"\n  End Sub\n"
         "  Public Sub Show(what)\n    Out.Log what & \" \" & Me.V\n  End Sub\nEnd Class\n"
         "Set p = New P\np.SetIt 21\nOut.Log p.V * 2",
         "set 21|42"},
        {"Class Q\n  Private m\n  Public Property Let Value(x)\n    m = x\n  End Property\n"
         "  Public Property Get Value()\n    Value = m\n  End Property\n"
         "  Public Sub Init()\n    Me.Value = \"through the property\"\n  End Sub\nEnd Class\n"
         "Set q = New Q\nq.Init\nOut.Log q.Value",
         "through the property"},
        {"Class R\n  Public Items\n  Private Sub Class_Initialize()\n    Set Me.Items = CreateObject(\"Scripting.Dictionary\")\n"
         "  End Sub\nEnd Class\nSet r = New R\nr.Items.Add \"k\", 1\nOut.Log r.Items.Count",
         "1"},
    });
}

TEST(VBScriptSemantics, ArrayElementsPassByReference)
{
    RunSnippets({
        {"Sub Inc(n)\n  n = n + 1\nEnd Sub\nDim a(2)\na(1) = 5\nInc a(1)\nOut.Log a(1)", "6"},
        {"Sub Inc(ByRef n)\n  n = n + 1\nEnd Sub\nReDim b(1, 1)\nb(1, 0) = 1\nCall Inc(b(1, 0))\nOut.Log b(1, 0) & b(0, 0)",
         "2"},
        {"Function Swap(x, y)\n  t = x : x = y : y = t\nEnd Function\nv = Array(\"a\", \"b\")\nSwap v(0), v(1)\n"
         "Out.Log v(0) & v(1)",
         "ba"},
        {"Sub Inc(ByVal n)\n  n = n + 1\nEnd Sub\nDim a(0)\na(0) = 5\nInc a(0)\nOut.Log a(0)", "5"},
        {"Sub Inc(n)\n  n = n + 1\nEnd Sub\nDim a(0)\na(0) = 5\nInc (a(0))\nOut.Log a(0)", "5"},
        {"Sub Inc(n)\n  n = n + 1\nEnd Sub\nDim a(0)\na(0) = 5\nInc a(0 + 1)",
         "!Subscript out of range (line 6, pos 1)"},
        {"Class C\n  Public Sub Inc(n)\n    n = n + 1\n  End Sub\n  Public Sub Twice(list)\n    Inc list(0)\n"
         "    Inc list(0)\n  End Sub\nEnd Class\nDim a(0)\na(0) = 1\nSet c = New C\nc.Twice a\nOut.Log a(0)",
         "3"},
        // While its element is passed the array keeps its size.
        {"Sub Grow(list, n)\n  ReDim list(5)\nEnd Sub\nDim a()\nReDim a(1)\nOn Error Resume Next\nGrow a, a(0)\n"
         "Out.Log Err.Number & \" \" & UBound(a)\nErr.Clear\nGrow a, 0\nOut.Log Err.Number & \" \" & UBound(a)",
         "10 1|0 5"},
    });
}

TEST(VBScriptSemantics, DatesAreReadAndWrittenByTheLocale)
{
    // A literal between # signs is read month first in each of these locales; only its text
    // follows the locale, so #5/31/2024# is 31.05.2024 in German. Strings follow the locale when
    // read too: 01/02/2024 is in February for en_GB. The year-first form reads the same in both
    // locales that try it. Midnight is left out of the text, and a time without a day is written
    // alone.
    const struct
    {
        QLocale locale;
        const char* code;
        const char* expected;
    } cases[] = {
        {QLocale(u"en_US"_s), "Out.Log CStr(#5/31/2024#) & \"|\" & #5/31/2024 1:45:10 PM# & \"|\" & #13:45:10#",
         "5/31/2024|5/31/2024 1:45:10 PM|1:45:10 PM"},
        {QLocale(u"en_US"_s),
         "d = CDate(\"5/31/2024\")\nOut.Log Year(d) & \" \" & Month(d) & \" \" & Day(d) & \" \" & d",
         "2024 5 31 5/31/2024"},
        {QLocale(u"en_US"_s),
         "Out.Log CDate(\"2024-05-31 08:05\") & \"|\" & CDate(\"May 31, 2024\") & \"|\" & "
         "CDate(\"31 May 2024\") & \"|\" & CDate(\"3:04 pm\")",
         "5/31/2024 8:05:00 AM|5/31/2024|5/31/2024|3:04:00 PM"},
        // Day and month the other way round when the locale's order gives no date.
        {QLocale(u"en_US"_s), "Out.Log Month(CDate(\"31/5/2024\"))", "5"},
        {QLocale(u"en_US"_s), "Out.Log CDate(\"someday\")", "!Type mismatch (line 1, pos 1)"},
        {QLocale(u"de_DE"_s), "Out.Log CStr(#5/31/2024#) & \"|\" & #5/31/2024 1:45:10 PM#",
         "31.05.2024|31.05.2024 13:45:10"},
        {QLocale(u"de_DE"_s),
         "d = CDate(\"1.2.2024\")\nOut.Log Day(d) & \" \" & Month(d) & \" \" & d & \" \" & CDate(\"2024-05-31\")",
         "1 2 01.02.2024 31.05.2024"},
        {QLocale(u"de_DE"_s), "Out.Log CDate(\"31. Mai 2024\") & \"|\" & (CDate(\"31.05.2024\") = #5/31/2024#)",
         "31.05.2024|True"},
        {QLocale(u"en_GB"_s), "Out.Log #5/31/2024# & \" \" & Month(CDate(\"01/02/2024\"))", "31/05/2024 2"},
    };
    for (const auto& c : cases) {
        // Comes before the rig, so the engine is created under the new locale and is gone before
        // the old one is put back.
        const CLocaleScope scope(c.locale);
        CVBScriptRig rig;
        EXPECT_EQ(rig.Run(QString::fromUtf8(c.code)).toStdString(), c.expected)
            << c.locale.name().toStdString() << ": " << c.code;
    }
}

TEST(VBScriptSemantics, ErrorsCarryTheLanguagesNumbers)
{
    // Too many arguments give 450 both for the host's Tag and for the script's own S. For the
    // host's Children, an index of the wrong type gives 13, an index out of range 9, and a member
    // that does not exist 438.
    RunSnippets({
        {"On Error Resume Next\nDoubler.Twice\nOut.Log Err.Number", "450"},
        {"On Error Resume Next\nx = Host.Tag(\"a\", \"b\")\nOut.Log Err.Number", "450"},
        {"Sub S(a)\nEnd Sub\nOn Error Resume Next\nS 1, 2\nOut.Log Err.Number", "450"},
        {"On Error Resume Next\nSet c = Host.Children(\"first\")\nOut.Log Err.Number", "13"},
        {"On Error Resume Next\nSet c = Host.Children(7)\nOut.Log Err.Number", "9"},
        {"On Error Resume Next\nHost.NoSuch\nOut.Log Err.Number", "438"},
    });
    CVBScriptRig rig;
    // The site holds the object under the name, and AddNamedItem makes that name known to the
    // engine. Both are done before the script that uses it runs.
    rig.site->items.insert(u"Picky"_s, CPtr<IDispatch>(MakeObject<CPicky>().Get()));
    rig.engine->AddNamedItem(u"Picky"_s);
    // The member's E_INVALIDARG reaches the script as 13, a type mismatch.
    EXPECT_EQ(rig.Run(u"On Error Resume Next\nPicky.Take \"a text\"\nOut.Log Err.Number"_s), u"13"_s);
}

TEST(VBScriptSemantics, AnErrorRaisedInTheGlobalModuleReachesTheScriptWithItsNumber)
{
    CVBScriptRig rig;
    // A second engine on the same site, whose code the first one reaches only through the object
    // that ParseScriptText returns.
    const CPtr<ILanguageEngine> module =
        CreateLanguageEngine(u"VBScript"_s, CPtr<IScriptEngineSite>(rig.site.Get()), false);
    const CPtr<IDispatch> global =
        module->ParseScriptText(u"Sub Refuse(why)\n  Err.Raise 1001, \"Module\", \"Refused: \" & why\nEnd Sub\n"
                                u"Sub Fail()\n  x = 1 / 0\nEnd Sub"_s);
    rig.site->items.insert(u"GlobalModule"_s, global);
    rig.engine->AddNamedItem(u"GlobalModule"_s);
    // On Error Resume Next stands in the calling script and catches errors that were raised inside
    // the module. The number and description given to Err.Raise arrive unchanged, and so does the
    // 11 of a division by zero.
    EXPECT_EQ(
        rig.Run(u"On Error Resume Next\nGlobalModule.Refuse \"no\"\nOut.Log Err.Number & \" \" & Err.Description\n"
                u"Err.Clear\nGlobalModule.Fail\nOut.Log Err.Number"_s),
        u"1001 Refused: no|11"_s);
    EXPECT_EQ(rig.Run(u"GlobalModule.Refuse \"stop\""_s), u"!Refused: stop (line 2, pos 3) (line 1, pos 1)"_s);
    // The module was created with this site, and the site's items hold the module's object. Taking
    // the entry out ends that hold before the rig goes.
    rig.site->items.remove(u"GlobalModule"_s);
}

TEST(VBScriptSemantics, ConstantsCannotBeAssigned)
{
    // The rule covers constants of the script, of a procedure and of the language itself, such as
    // vbCrLf, and also the form T = T & "b", which appends to its own variable. After a caught
    // error 501 the constant keeps its value, 1.
    RunSnippets({
        {"Const A = 1\nA = 2", "!Illegal assignment: 'A' (line 2, pos 1)"},
        {"Sub S()\n  Const B = \"b\"\n  Out.Log B\n  B = 3\nEnd Sub\nS", "b!Illegal assignment: 'B' (line 4, pos 3)"},
        {"Const G = 1\nSub S()\n  G = 2\nEnd Sub\nS", "!Illegal assignment: 'G' (line 3, pos 3)"},
        {"vbCrLf = 1", "!Illegal assignment: 'vbCrLf' (line 1, pos 1)"},
        {"Const T = \"a\"\nT = T & \"b\"", "!Illegal assignment: 'T' (line 2, pos 1)"},
        {"On Error Resume Next\nConst A = 1\nA = 2\nOut.Log Err.Number & \" \" & A", "501 1"},
    });
}

// Integers and Longs keep the language's types on every path: an Integer that overflows becomes a Long, a
// Long a Double; errors, array elements, constants and a function's own name stay what they are.
TEST(VBScriptSemantics, IntegerArithmeticKeepsTheLanguagesTypes)
{
    RunSnippets({
        {"x = 32767\ny = x + 1\nOut.Log TypeName(x) & \" \" & TypeName(y) & \" \" & y", "Integer Long 32768"},
        {"x = 2147483647\ny = x + 1\nOut.Log TypeName(y) & \" \" & y", "Double 2147483648"},
        {"x = -32768\nOut.Log TypeName(-x) & \" \" & -x", "Long 32768"},
        {"x = -2147483647 - 1\nOut.Log TypeName(x) & \" \" & (x Mod -1)", "Long 0"},
        {"x = -2147483647 - 1\nOut.Log TypeName(x \\ -1)", "!Overflow (line 2, pos 1)"},
        {"On Error Resume Next\nx = 5\ny = 0\nz = x Mod y\nOut.Log Err.Number", "11"},
        {"i = 3\nj = 70000\nOut.Log TypeName(i < j) & \" \" & (i < j) & \" \" & (i = 3)", "Boolean True True"},
        {"Dim a(2)\na(0) = 5\na(1) = \"x\"\na(2) = 40000\n"
         "Out.Log a(0) * 2 & \" \" & a(1) & \" \" & TypeName(a(2) + a(0)) & \" \" & a(2) + a(0)",
         "10 x Long 40005"},
        {"On Error Resume Next\nDim a(2)\nx = a(3) + 1\nOut.Log Err.Number", "9"},
        {"Dim m(1, 2)\nm(1, 2) = 7\nOut.Log m(1, 2) + m(0, 0)", "7"},
        {"For i = 32766 To 32768\n  Out.Log TypeName(i) & \" \" & i\nNext", "Integer 32766|Integer 32767|Long 32768"},
        {"On Error Resume Next\nConst C = 1\nFor C = 1 To 2\nNext\nOut.Log Err.Number & \" \" & C", "501 1"},
        {"Function F(n)\n  If n = 0 Then F = 0 Else F = F(n - 1) + 1\nEnd Function\nOut.Log F(3)", "3"},
        {"Const K = 7\nOut.Log TypeName(3 * K) & \" \" & 3 * K", "Integer 21"},
    });
}

TEST(VBScriptSemantics, RecursionGoesThousandsOfCallsDeepAndEndsInACatchableError)
{
    // The endless calls must be stopped by the engine's own limit, since a real overflow of the
    // native stack would end the process and could not be caught. The limit still has to leave
    // room for 5000 nested function calls and 3000 method calls through Me. Caught, the error is
    // number 28; uncaught, it gives one position, the recursive call, and not one for each level.
    RunSnippets({
        {"Function Depth(n)\n  If n = 0 Then\n    Depth = 0\n  Else\n    Depth = Depth(n - 1) + 1\n  End If\nEnd Function\n"
         "Out.Log Depth(5000)",
         "5000"},
        {"Class Node\n  Public Function Walk(n)\n    If n > 0 Then Walk = Me.Walk(n - 1) + 1 Else Walk = 0\n  End Function\n"
         "End Class\nSet node = New Node\nOut.Log node.Walk(3000)",
         "3000"},
        {"Function Down(n)\n  Down = Down(n + 1)\nEnd Function\nOn Error Resume Next\nDown 1\n"
         "Out.Log Err.Number & \" \" & Err.Description",
         "28 Out of stack space"},
        {"Sub Down(n)\n  Down n + 1\nEnd Sub\nDown 1", "!Out of stack space (line 2, pos 3)"},
    });
}

// Appending may reuse the variable's storage only where nobody can notice: after t = s, adding "b"
// to s must leave t as "a". The left value also counts as taken before the right side runs, so
// Change() setting s to "new" still gives "old!". Null & Null stays Null, while Null joined to
// text adds nothing.
TEST(VBScriptSemantics, StringsGrowAsLongAsMemoryAllows)
{
    // Doubling one character 25 times gives 2^25 = 33554432, and Mid from that position returns
    // the last one. The 100000 single appends end in the digits 8, 9 and 0. In the later list, s &
    // Array(1) fails before Mark() is called, so s is still "a", n is Empty and the error is 13:
    // "a13". A byte between two characters gives 2 + 1 + 2 = 5 bytes.
    RunSnippets({
        {"s = \"x\"\nFor i = 1 To 25\n  s = s & s\nNext\nOut.Log Len(s) & Mid(s, 33554432)", "33554432x"},
        {"s = \"\"\nFor i = 1 To 100000\n  s = s & Chr(48 + i Mod 10)\nNext\nOut.Log Len(s) & Right(s, 3)",
         "100000890"},
        // The right side may change the variable it is appended to.
        {"Function Change()\n  s = \"new\"\n  Change = \"!\"\nEnd Function\ns = \"old\"\ns = s & Change()\nOut.Log s",
         "old!"},
        {"s = \"a\"\nt = s\ns = s & \"b\"\nOut.Log s & t", "aba"},
        {"s = 5\ns = s & 1\nOut.Log s & TypeName(s)", "51String"},
        {"s = Null\ns = s & Null\nOut.Log IsNull(s)", "True"},
        {"x = Space(1073741824)", "!Out of memory (line 1, pos 1)"},
    });
    // Several operands appended at once, each as its own join would take it, in their order.
    ExpectSnippets({
        {"s = \"a\"\nFor i = 1 To 3\n  s = s & i & Null & \",\" & vbTab\nNext\nOut.Log Replace(s, vbTab, \"\")",
         "a1,2,3,"},
        {"Function Change()\n  s = \"new\"\n  Change = \"!\"\nEnd Function\ns = \"old\"\ns = s & \"<\" & Change() & \">\"\n"
         "Out.Log s",
         "old<!>"},
        {"Function Mark()\n  n = n + 1\n  Mark = \"m\"\nEnd Function\nOn Error Resume Next\ns = \"a\"\n"
         "s = s & Array(1) & Mark()\nOut.Log s & n & Err.Number",
         "a13"},
        {"s = \"a\"\ns = s & ChrB(66) & \"c\"\nOut.Log LenB(s)", "5"},
    });
}

// Code of the other language that a script calls runs as it would called from the host, deep calls too.
TEST(VBScriptSemantics, JScriptCalledFromAScriptRunsAsFromTheHost)
{
    CVBScriptRig rig;
    const CPtr<ILanguageEngine> module =
        CreateLanguageEngine(u"JScript"_s, CPtr<IScriptEngineSite>(rig.site.Get()), false);
    const CPtr<IDispatch> global = module->ParseScriptText(
        u"function Twice(x) { return x * 2; }\nfunction Depth(n) { return n == 0 ? 0 : Depth(n - 1) + 1; }"_s);
    rig.site->items.insert(u"JS"_s, global);
    rig.engine->AddNamedItem(u"JS"_s);
    // Down(200) nests 200 further script calls before the innermost one enters JScript, which then
    // goes 500 calls deep itself. Both depths add up on one thread, and the result has to come
    // back through all of them.
    EXPECT_EQ(rig.Run(u"Function Down(n)\n  If n = 0 Then Down = JS.Depth(500) Else Down = Down(n - 1)\nEnd Function\n"
                      u"Out.Log JS.Twice(21) & \" \" & Down(200)"_s),
              u"42 500"_s);
    // Ends the site's hold on the JScript module's object while the rig is still whole.
    rig.site->items.remove(u"JS"_s);
}

// A name in brackets names a variable, a procedure or a member even where it spells a word of the language, as
// a host's member Exit must be written.
TEST(VBScriptSemantics, ANameInBracketsIsNeverAWordOfTheLanguage)
{
    // Without the brackets, True = Empty would be False and log nothing; [True] is a variable
    // never assigned, so it equals Empty. Inside the function, [Exit] sets the return value as any
    // function's name does. A bare Exit stays a keyword, and the syntax error points at the =
    // sign, position 6, where a word such as Sub was due.
    RunSnippets({
        {"Dim [End], [my value]\n[End] = 1\n[my value] = [End] + 1\nOut.Log [my value]", "2"},
        {"Function [Exit]()\n  [Exit] = \"left\"\nEnd Function\nOut.Log [Exit]()", "left"},
        {"If [True] = Empty Then Out.Log \"a variable\"", "a variable"},
        {"Exit = 1", "!Syntax error (line 1, pos 6)"},
    });
}
