// The VBScript engine behind the engine interface: procedures with their object, the global scope,
// named items, the time-out, windows, and the system's own script host.
#include "VBScriptHost.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/ScriptErrorInfo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The only argument of the DISPID_VALUE call is the object whose members the procedure reaches by
// bare name, so Value and Tag are the host's while n and count are variables. The host's value
// starts at 1: the first run sets n to 2 and Value to 3, the second sets n to 6 and Value to 7.
TEST(VBScriptEngine, AProcedureNamesTheMembersOfItsObjectAndKeepsItsOwnVariables)
{
    CVBScriptRig rig;
    const CPtr<IDispatch> procedure = rig.engine->ParseProcedure(
        u"P1"_s,
        u"Dim n\nn = Value * 2\nValue = n + 1\ncount = count + 1\nOut.Log Value & \" \" & count\nTag(\"k\") = \"v\""_s);
    CVariant self(rig.host);
    procedure->Invoke(DISPID_VALUE, DISPATCH_METHOD, std::span<CVariant>(&self, 1));
    procedure->Invoke(DISPID_VALUE, DISPATCH_METHOD, std::span<CVariant>(&self, 1));
    // The implicit variable is the procedure's own: each run starts it afresh.
    EXPECT_EQ(rig.lines, (QStringList{u"3 1"_s, u"7 1"_s}));
    const DISPID tag = rig.host->GetIDOfName(u"Tag"_s);
    CVariant key(u"k"_s);
    EXPECT_EQ(rig.host->Invoke(tag, DISPATCH_PROPERTYGET, std::span<CVariant>(&key, 1)), CVariant(u"v"_s));
}

namespace
{
// An object whose members may change (it has no members key): with or without a property Value of 5.
class CChangingObject : public IDispatch
{
public:
    bool hasValue = true;

    DISPID GetIDOfName(const CUnicodeString& name) override
    {
        // An unknown id sends the procedure on to its own variables for the name Value.
        return hasValue && name.compare(u"Value"_s, Qt::CaseInsensitive) == 0 ? 1 : DISPID_UNKNOWN;
    }
    bool IsPropertyRead(DISPID) override { return true; }
    CVariant Invoke(DISPID, uint16_t, std::span<CVariant>) override { return CVariant(int32_t(5)); }
};
} // namespace

// What a name stands for is looked up again for an object whose members may change, whatever ran before.
TEST(VBScriptEngine, AProcedureLooksNamesUpAgainOnAnObjectWhoseMembersMayChange)
{
    CVBScriptRig rig;
    const CPtr<IDispatch> procedure =
        rig.engine->ParseProcedure(u"P"_s, u"For i = 1 To 3\n  t = t + Value\nNext\nOut.Log TypeName(t) & \" \" & t"_s);
    const CPtr<CChangingObject> changing = MakeObject<CChangingObject>();
    // The host is the second object, with a Value of 1, so the four runs add up three times 5,
    // nothing, three times 1 and three times 5 again. Changing both the member and the object
    // between runs would expose an id kept from an earlier run.
    CVariant selves[] = {CVariant(CPtr<IObject>(changing.Get())), CVariant(rig.host)};
    const auto run = [&](CVariant& self) {
        procedure->Invoke(DISPID_VALUE, DISPATCH_METHOD, std::span<CVariant>(&self, 1));
    };
    run(selves[0]);
    changing->hasValue = false;
    run(selves[0]);
    run(selves[1]);
    changing->hasValue = true;
    run(selves[0]);
    // Without the property, Value is a variable of the procedure's own: Empty, and Empty + Empty is 0.
    EXPECT_EQ(rig.lines, (QStringList{u"Long 15"_s, u"Integer 0"_s, u"Long 3"_s, u"Long 15"_s}));
}

TEST(VBScriptEngine, TextCompiledAgainReplacesItsClassesAndProcedures)
{
    CVBScriptRig rig;
    const QString versions[] = {u"1"_s, u"2"_s};
    CVariant self(rig.host);
    for (const QString& version : versions) {
        const CPtr<IDispatch> procedure = rig.engine->ParseProcedure(
            u"P"_s, u"Class Helper\nPublic Function Id()\nId = "_s + version +
                        u"\nEnd Function\nEnd Class\nFunction Twice(x)\nTwice = x * "_s + version +
                        u"\nEnd Function\nSet h = New Helper\nOut.Log h.Id() & Twice(3)"_s);
        procedure->Invoke(DISPID_VALUE, DISPATCH_METHOD, std::span<CVariant>(&self, 1));
    }
    // In the second round a class kept from the first would log 16 and a kept function 23, so 26
    // shows that both were replaced.
    EXPECT_EQ(rig.lines, (QStringList{u"13"_s, u"26"_s}));
}

TEST(VBScriptEngine, TheGlobalScopeReachesVariablesAndProceduresByName)
{
    CVBScriptRig rig;
    // The text runs as it is parsed, so Total already holds 5 when the members are looked up.
    const CPtr<IDispatch> global = rig.engine->ParseScriptText(
        u"Dim Total\nTotal = 5\nFunction Add(a, b)\nAdd = a + b + Total\nEnd Function\nSub Bump(ByRef x)\nx = x + 1\nEnd Sub"_s);
    const DISPID add = global->GetIDOfName(u"ADD"_s);
    const DISPID total = global->GetIDOfName(u"total"_s);
    ASSERT_NE(add, DISPID_UNKNOWN);
    ASSERT_NE(total, DISPID_UNKNOWN);
    EXPECT_EQ(global->GetIDOfName(u"missing"_s), DISPID_UNKNOWN);
    EXPECT_TRUE(global->IsPropertyRead(total));
    EXPECT_FALSE(global->IsPropertyRead(add));
    CVariant args[] = {CVariant(int32_t(2)), CVariant(int32_t(3))};
    EXPECT_EQ(VariantToInt(global->Invoke(add, DISPATCH_METHOD, args)), 10);
    CVariant value(int32_t(1));
    // The put changes the variable the function itself reads: 2 + 3 + 1 gives 6, and Add(1, 1)
    // further down gives 3 for the same reason.
    global->Invoke(total, DISPATCH_PROPERTYPUT, std::span<CVariant>(&value, 1));
    EXPECT_EQ(VariantToInt(global->Invoke(add, DISPATCH_METHOD, args)), 6);
    CVariant counter(int32_t(41));
    // A reference to counter lets Bump's ByRef parameter write back into it, taking it from 41 to
    // 42.
    CVariant byRef = CVariant::Ref(&counter);
    global->Invoke(global->GetIDOfName(u"Bump"_s), DISPATCH_METHOD, std::span<CVariant>(&byRef, 1));
    EXPECT_EQ(VariantToInt(counter), 42);

    // Later text sees what earlier text declared; a deleted member is gone.
    EXPECT_EQ(rig.Run(u"Out.Log Add(1, 1)"_s), u"3"_s);
    rig.engine->DeleteMember(u"add"_s);
    EXPECT_EQ(global->GetIDOfName(u"Add"_s), DISPID_UNKNOWN);
    EXPECT_EQ(rig.Run(u"Out.Log Add(1, 1)"_s), u"!Type mismatch: 'Add' (line 1, pos 1)"_s);
}

TEST(VBScriptEngine, ACheckOnlyEngineParsesWithoutRunning)
{
    CVBScriptRig rig;
    // The checker shares the rig's site, so its Out is the one that fills rig.lines, and an empty
    // list shows that nothing ran.
    const CPtr<ILanguageEngine> checker =
        CreateLanguageEngine(u"vbscript"_s, CPtr<IScriptEngineSite>(rig.site.Get()), true);
    checker->AddNamedItem(u"Out"_s);
    checker->ParseScriptText(u"Out.Log \"ran\""_s);
    EXPECT_TRUE(rig.lines.isEmpty());
    try {
        checker->ParseScriptText(u"Out.Log \"ran\"\nIf"_s);
        FAIL() << "no syntax error";
    } catch (const CComException& e) {
        // The error sits right after the two letters of If, hence position 3 of the second line.
        EXPECT_EQ(e.Description(), u"Expected expression (line 2, pos 3)"_s);
    }
    EXPECT_TRUE(AvailableScriptLanguages().contains(u"VBScript"_s));
}

TEST(VBScriptEngine, ARunawayLoopStopsAtTheDeadlineAndTheEngineStaysUsable)
{
    // The For loop never ends because its body puts the counter back to 1. The last loop makes
    // calls under On Error Resume Next, which must not swallow the time-out.
    const char* loops[] = {"Do\nLoop", "While True\nWend", "For i = 1 To 2\ni = 1\nNext",
                           "Sub S()\nS2\nEnd Sub\nSub S2()\nEnd Sub\nOn Error Resume Next\nDo\nS\nLoop"};
    for (const char* loop : loops) {
        CVBScriptRig rig;
        // The site hands the deadline out once and clears it, so the later run that logs "again"
        // has none.
        rig.site->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        EXPECT_EQ(rig.Run(QString::fromUtf8(loop)), u"!timed out"_s) << loop;
        EXPECT_EQ(rig.site->timeouts, 1);
        EXPECT_EQ(rig.Run(u"Out.Log \"again\""_s), u"again"_s);
    }
}

TEST(VBScriptEngine, ALongCallOfAFunctionStopsAtTheDeadlineOrRunsOutOfMemoryAtOnce)
{
    // A call that works long stops at a short deadline; one whose result would pass the limit of a text's
    // length fails before it builds the result, well within a longer one.
    const struct
    {
        const char* code;
        int deadline;
        const char* expected;
    } cases[] = {
        {"s = Replace(String(30000000, \"x\"), \"x\", \"y\")\nOut.Log Len(s)", 20, "!timed out"},
        {"s = Replace(String(100000, \"x\"), \"x\", String(100000, \"x\"))\nOut.Log Len(s)", 3000,
         "!Out of memory (line 1, pos 1)"},
        {"Out.Log Len(Join(Split(String(20000, \",\"), \",\"), String(100000, \"x\")))", 3000,
         "!Out of memory (line 1, pos 1)"},
    };
    // The second code would build 100,000 times 100,000, that is 10,000,000,000 characters; the
    // third puts 20,000 separators of 100,000 characters between 20,001 empty parts, 2,000,000,000
    // in all.
    for (const auto& c : cases) {
        CVBScriptRig rig;
        rig.site->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.deadline);
        EXPECT_EQ(rig.Run(QString::fromUtf8(c.code)).toStdString(), c.expected) << c.code;
        EXPECT_EQ(rig.Run(u"Out.Log \"again\""_s), u"again"_s);
    }
}

TEST(VBScriptEngine, WindowsOpenOnlyWhereTheSiteHasAUserInterface)
{
    CTestDialogs dialogs;
    SetScriptDialogs(&dialogs);
    {
        CVBScriptRig rig;
        EXPECT_EQ(rig.Run(u"MsgBox \"hi\""_s),
                  u"!Permission denied: 'MsgBox' cannot open a window here (line 1, pos 1)"_s);
        // The MsgBox above was refused before it reached the dialogs, so "hi" is missing from the
        // list checked at the end.
        rig.site->userInterface = true;
        dialogs.input = u"typed"_s;
        EXPECT_EQ(
            rig.Run(
                u"Out.Log MsgBox(\"Go on?\", vbYesNo + vbQuestion, \"Title\")\nOut.Log InputBox(\"Name\", \"T\", \"def\")"_s),
            u"6|typed"_s);
        // An input box without an answer gives the script an empty string, not an error.
        dialogs.input.reset();
        EXPECT_EQ(rig.Run(u"Out.Log \"[\" & InputBox(\"Again\") & \"]\""_s), u"[]"_s);
    }
    // The dialogs are a local of this test, so the pointer to them is withdrawn before they go out
    // of scope.
    SetScriptDialogs(nullptr);
    // 36 is vbYesNo (4) plus vbQuestion (32). A title or default text the script leaves out
    // arrives empty.
    EXPECT_EQ(dialogs.shown,
              (QStringList{u"MsgBox Go on?/36/Title"_s, u"InputBox Name/T/def"_s, u"InputBox Again//"_s}));
}
