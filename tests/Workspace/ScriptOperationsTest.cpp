// Scanning, exporting and nested scripts started from scripts.
#include "Services/Settings/Setup.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
// Wrap compares a case's language with the exact text VBScript and wraps everything else as
// JScript, so these spellings decide both the engine and the wrapper.
const QString JS = u"JScript"_s;
const QString VB = u"VBScript"_s;

// The tree of ScriptTreeTest with the script host registered; the unsorted type is the current one and
// holds the named scripts of each test.
class ScriptOperationsTest : public ScriptTreeTest
{
protected:
    // Looks the type up on each call and returns a reference, so the tests and the scan callback
    // see the workspace's own object. The lookup result is dereferenced without a check: the type
    // must exist.
    CBatchType& Unsorted() { return *workspace->BatchTypes.FindByUID({}); }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the
    // registration spans the whole test. It also goes before the base fixture's environment does.
    CRegisteredScriptHost host;
    // Collects the warnings shown during a test. The tests compare the whole list, so an
    // unexpected extra warning fails them too.
    RecordingWarningSink warnings;
};
} // namespace

// A script can scan from a folder by lending the type a temporary source. The test looks at the
// source twice: from inside the scan, through seen, and after the calls, when the type must have
// its own one back.
TEST_F(ScriptOperationsTest, ScanFromAFolderLeavesTheTypesOwnSource)
{
    Unsorted().ScanSource.SourceType = ScanSourceType::Twain;
    Unsorted().ScanSource.SourceName = u"Desk scanner"_s;
    QStringList seen;
    bool fail = false;
    // Notes the source as it stands while the scan runs, which the script's answer could not show.
    // It captures the locals by reference, so it must not be called once the test body has ended.
    applicationShell.scan = [&] {
        const CScanSourceOptions& source = Unsorted().ScanSource;
        seen << QString::number(source.SourceType) + u':' + source.SourceName;
        // The failure comes after the source was noted, so a failing scan still leaves its entry
        // in seen.
        if (fail)
            GenerateCheck(u"ERR_PY_SCAN_ALREADY_STARTED"_s);
    };
    // The plain Scan() between two folder scans shows that the first folder was already taken
    // back. The VBScript case never sets r, and CStr of an empty variable is an empty text, where
    // JScript would answer "undefined".
    RunCases(NewRun(), {
                           {JS, u"Scan('/srv/in'); Scan(); r = 'scanned'"_s, u"scanned"_s},
                           {VB, u"Scan \"/srv/other\""_s, u""_s},
                       });
    // The source must also be restored when the scan ends in an error; the two checks of
    // ScanSource below run after this failing call.
    fail = true;
    RunCases(NewRun(), {{JS, u"Scan('/srv/failing')"_s, ScriptError(u"ERR_PY_SCAN_ALREADY_STARTED"_s)}});
    EXPECT_EQ(seen, QStringList({u"3:/srv/in"_s, u"1:Desk scanner"_s, u"3:/srv/other"_s, u"3:/srv/failing"_s}));
    EXPECT_EQ(Unsorted().ScanSource.SourceType, ScanSourceType::Twain);
    EXPECT_EQ(Unsorted().ScanSource.SourceName, u"Desk scanner"_s);

    // From here on the calls must be refused before they reach the shell's scan, so seen has to
    // stay empty.
    seen.clear();
    applicationShell.scanning = true;
    RunCases(NewRun(), {{JS, u"Scan()"_s, ScriptError(u"ERR_PY_SCAN_ALREADY_STARTED"_s)}});
    // Cleared first, so that the next refusal can come from the locked batch types alone.
    applicationShell.scanning = false;
    applicationShell.batchTypesLocked = true;
    RunCases(NewRun(), {{JS, u"Scan()"_s, ScriptError(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s)}});
    EXPECT_EQ(seen, QStringList());
}

// Each send member must reach the shell as one export entry with its own command and flag, while a
// refused call must leave no entry.
TEST_F(ScriptOperationsTest, TheSendMembersExportThroughTheMainWindowsCommands)
{
    // The batch "Fax" has no children, so it allows the default command and no other. That is why
    // SendToFTP on Batches.Item(1) fails while Send on the same batch passes.
    applicationShell.canExport = [](const CBatch& batch, ExportCommand command) {
        return batch.HasChildren() || command == ExportCommand::Default;
    };
    // The cases share one run object and their exports add up in order. The text 'True' given to
    // SendByScript has to arrive as a true flag, and a document or null in place of a batch gives
    // two different errors.
    RunCases(
        NewRun(),
        {
            {JS,
             u"var M = Batches.Item(0); Send(M); SendToFolder(M); SendToFTP(M, true); SendToQV(M, false); "
             u"SendToHV(M); SendByScript(M, 'True'); r = 'sent'"_s,
             u"sent"_s},
            {VB, u"SendToFolder Batches(0), True"_s, u""_s},
            {JS, u"SendToFTP(Batches.Item(1))"_s, ScriptError(u"ERR_PY_EXPORT_BATCH_IMPOSSIBLE"_s)},
            {JS, u"Send(Batches.Item(1)); r = 'sent'"_s, u"sent"_s},
            {JS, u"Send(Batches.Item(0).Children.Item(0))"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {JS, u"SendToFolder(null)"_s, ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {u"0"_s})},
        });
    const auto command = [](ExportCommand c) { return QString::number(int(c)); };
    // An entry reads batch, command number, flag; the flag is 0 where the script left the argument
    // out. The first case gives six entries, the VBScript case one and the "Fax" case one, which
    // makes eight; the three refused calls add nothing.
    EXPECT_EQ(applicationShell.exports, QStringList({u"Mail:"_s + command(ExportCommand::Default) + u":0"_s,
                                                     u"Mail:"_s + command(ExportCommand::Folder) + u":0"_s,
                                                     u"Mail:"_s + command(ExportCommand::Ftp) + u":1"_s,
                                                     u"Mail:"_s + command(ExportCommand::CaptureServer) + u":0"_s,
                                                     u"Mail:"_s + command(ExportCommand::Halvern) + u":0"_s,
                                                     u"Mail:"_s + command(ExportCommand::Script) + u":1"_s,
                                                     u"Mail:"_s + command(ExportCommand::Folder) + u":1"_s,
                                                     u"Fax:"_s + command(ExportCommand::Default) + u":0"_s}));
}

// RunScript hands back a result object, and a script that reports failure does not raise an error
// in its caller. A missing script does raise one.
TEST_F(ScriptOperationsTest, RunScriptRunsANamedScriptOfTheCurrentType)
{
    // Echo returns its inputs as its message: the text passed as second argument, then the number
    // of items it was given.
    AddBatchTypeScript(Unsorted(), u"Echo"_s, ScriptEvent::None,
                       u"Result.ErrorMessage = ScriptEnvInfo + ':' + ScriptItems.Count;"_s);
    AddBatchTypeScript(Unsorted(), u"Refuse"_s, ScriptEvent::None,
                       u"Result.Succeeded = False\nResult.ErrorMessage = \"no\""_s, ScriptLanguage::VBScript);
    // The RunScript calls name no items, yet Echo is expected to count 1, with this one batch
    // selected.
    workspace->SelectItem(fax, false, false);
    // Names are matched by case: 'echo' is absent although "Echo" exists. The first answer joins
    // true with "hello:1"; VBScript writes its Boolean as False, hence "Falseno".
    RunCases(
        NewRun(),
        {
            {JS, u"var res = RunScript('Echo', 'hello'); r = res.Succeeded + res.ErrorMessage"_s, u"truehello:1"_s},
            {VB, u"Set res = RunScript(\"Refuse\", , True)\nr = res.Succeeded & res.ErrorMessage"_s, u"Falseno"_s},
            {JS, u"RunScript('echo')"_s, ScriptError(u"ERR_PY_SCRIPT_ABSENT"_s, {u"echo"_s})},
            {JS, u"RunScript('')"_s, ScriptError(u"ERR_PY_SCRIPT_ABSENT"_s, {QString()})},
        });
    // Only a failure the caller did not silence is shown.
    EXPECT_EQ(warnings.warnings, QStringList());
    // Without the third argument the failure is shown as a warning with the script's own message,
    // and the caller still gets the result.
    RunCases(NewRun(), {{JS, u"r = RunScript('Refuse').Succeeded"_s, u"false"_s}});
    EXPECT_EQ(warnings.warnings, QStringList({u"no"_s}));
}

TEST_F(ScriptOperationsTest, NestedRunsEndAtTheirLimitsAndEveryLevelHearsOfIt)
{
    // Deep calls itself and copies the inner result into its own. The error met at the innermost
    // level thus climbs one level at a time up to the outer script, which could otherwise not see
    // it.
    AddBatchTypeScript(Unsorted(), u"Deep"_s, ScriptEvent::None,
                       u"var res = RunScript('Deep', '', true); Result.Succeeded = res.Succeeded; "
                       u"Result.ErrorMessage = res.ErrorMessage;"_s);
    // The outer runs end as the workspace ends its own: the space's engines may outlive them.
    const auto runEnded = [this](const std::vector<CScriptCase>& cases) {
        const CPtr<CWorkspaceScriptObject> run = NewRun();
        RunCases(run, cases);
        run->EndRun();
    };
    runEnded({{JS, u"var res = RunScript('Deep', '', true); r = res.Succeeded + ':' + res.ErrorMessage"_s,
               u"false:"_s + Messages::Text(u"ERR_PY_SCRIPT_NESTED_TOO_DEEP"_s)}});
    // No run object may be left over here, because the loop below counts on starting from zero.
    EXPECT_TRUE(workspace->GetScriptObjects().IsEmpty());

    // Script objects kept alive count as runs too.
    std::vector<CPtr<CWorkspaceScriptObject>> kept;
    // Relies on each new run object entering the workspace's list; otherwise the loop would not
    // end.
    while (workspace->GetScriptObjects().GetSize() < 128)
        kept.push_back(NewRun());
    // With 128 objects kept, the outer run is the 129th and its call raises the error. After one
    // is dropped the outer run is the 128th, and the same script then answers through a result
    // that says false.
    runEnded({{JS, u"RunScript('Deep')"_s, ScriptError(u"ERR_PY_TOO_MANY_SCRIPTS"_s)}});
    kept.pop_back();
    runEnded({{JS, u"r = RunScript('Deep', '', true).Succeeded"_s, u"false"_s}});
}

// A nested run stopped at its time-out fails through its result; the outer run goes on with a time-out of its own.
TEST_F(ScriptOperationsTest, ANestedRunStoppedAtItsTimeOutFailsThroughItsResult)
{
    // The spinning scripts have no end of their own, so this limit is what stops them; a small
    // value keeps the test short.
    CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(500);
    AddBatchTypeScript(Unsorted(), u"SpinJS"_s, ScriptEvent::None, u"while (true) {}"_s);
    AddBatchTypeScript(Unsorted(), u"SpinVB"_s, ScriptEvent::None, u"Do\nLoop"_s, ScriptLanguage::VBScript);
    const QString timeout = Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s);
    // The first two cases read the nested failure from the result. The last two ignore it and then
    // spin for up to 30 seconds, so the outer run must hit its own limit. That error passes by the
    // script's own handlers and reaches the catch in Answer, hence "script failed: ".
    RunCases(NewRun(),
             {
                 {JS, u"var res = RunScript('SpinVB', '', true); r = res.Succeeded + ':' + res.ErrorMessage"_s,
                  u"false:"_s + timeout},
                 {VB, u"Set res = RunScript(\"SpinJS\", , True)\nr = res.Succeeded & \":\" & res.ErrorMessage"_s,
                  u"False:"_s + timeout},
                 {JS, u"RunScript('SpinJS', '', true); var end = Date.now() + 30000; while (Date.now() < end) {}"_s,
                  u"script failed: "_s + timeout},
                 {VB, u"RunScript \"SpinVB\", , True\nt = Now\nDo While DateDiff(\"s\", t, Now) < 30\nLoop"_s,
                  u"script failed: "_s + timeout},
             });
    // All the nested calls passed true as third argument, so none of their failures may be shown.
    EXPECT_EQ(warnings.warnings, QStringList());
}
