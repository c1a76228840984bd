/*
 * Tests how events of the workspace run the scripts of a batch type, first against a scripted fake
 * and then against the real script host. The fake replaces the objects the workspace creates for
 * scripting, records each run as a line of text, and lets a test supply what a script does. With
 * it the tests check which script is chosen, how its outcome reaches the caller or the operator,
 * and when scripts are skipped. The tests with the real host check messages, time-outs, both
 * languages, and how long a script space with its global module is kept between events.
 */
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scripting/LanguageEngine.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/ScriptObjectsTestSupport.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// A script host without language engines, for the tests of the workspace's side of event scripts: a script's text names what it does (an action the test
// gives), and every run is recorded as "name(language) event info: items".
class CFakeScriptHost
{
public:
    using Action = std::function<void(CWorkspaceScriptObject&)>;

    // From here on, whoever asks the object factory for a scripting environment or a script unit
    // gets one of the classes below. They keep a plain reference to this host, so it has to
    // outlive them.
    CFakeScriptHost()
    {
        RegisterCreateObjectFunction(ScriptHostClass::ScriptingEnvironment,
                                     [this] { return CPtr<IObject>(new CEnvironment(*this)); });
        RegisterCreateObjectFunction(ScriptHostClass::ScriptUnit, [this] { return CPtr<IObject>(new CUnit(*this)); });
    }
    // The registered functions capture this object and would be left with a dangling pointer if
    // they stayed registered.
    ~CFakeScriptHost()
    {
        UnregisterCreateObjectFunction(ScriptHostClass::ScriptingEnvironment);
        UnregisterCreateObjectFunction(ScriptHostClass::ScriptUnit);
    }

    // For example, "First(JavaScript) 4 : Page 1" is the script First run for event 4 on Page 1.
    // Nothing stands between the number and the colon because the info was empty.
    QStringList runs;
    // "language:text" of each global module added to a space.
    QStringList globalModules;
    // Looked up by the text of the script, not by its name. A script whose text has no entry is
    // just recorded and leaves its result untouched.
    QHash<QString, Action> actions;

private:
    class CUnit : public IScriptUnit
    {
    public:
        explicit CUnit(CFakeScriptHost& host) : m_host(host) {}
        CUnicodeString GetName() const override { return {}; }
        void SetName(const CUnicodeString&) override {}
        void SetLanguage(const CUnicodeString& language) override { m_language = language; }
        CUnicodeString GetLanguage() const override { return m_language; }
        void SetText(const CUnicodeString& text) override { m_text = text; }
        CUnicodeString GetText() const override { return m_text; }
        bool Compile(QStringList&) override { return true; }
        // The module is recorded when its object is asked for, not when it is compiled, so the
        // list counts how often a module was really handed on. The script result returned here is
        // only some object that can be added to a space under a name.
        CPtr<IDispatch> GetDispatch() override
        {
            m_host.globalModules << m_language + u':' + m_text;
            return MakeObject<CScriptResult>();
        }
        void SetSilent() override {}

    private:
        CFakeScriptHost& m_host;
        CUnicodeString m_language;
        CUnicodeString m_text;
    };

    class CScript : public IScript
    {
    public:
        explicit CScript(CFakeScriptHost& host) : m_host(host) {}
        CUnicodeString GetSpaceName() const override { return u"Main"_s; }
        void SetLanguage(const CUnicodeString& language) override { m_language = language; }
        CUnicodeString GetLanguage() const override { return m_language; }
        void SetText(const CUnicodeString& text) override { m_text = text; }
        CUnicodeString GetText() const override { return m_text; }
        bool Compile(QStringList&) override { return true; }
        // Plays the part of a script engine: it takes the workspace's script object as its
        // argument, notes the run, and then lets the test's action work on that object. An
        // exception from the action passes on to the caller like an engine error.
        void Run(const CPtr<IDispatch>& argument, const CUnicodeString& name) override
        {
            auto* object = dynamic_cast<CWorkspaceScriptObject*>(argument.Get());
            // A failed assertion only returns from this function. That is enough to keep the null
            // pointer from being used below.
            ASSERT_TRUE(object);
            QStringList items;
            for (const CWorkspaceItem* item : object->GetScriptItems())
                items << item->GetName();
            // The run is noted before the action starts, so an action that throws or removes items
            // still leaves a complete record. The info and the items are filled in together, so a
            // percent sign with a number in the info is not taken for a placeholder.
            m_host.runs << u"%1(%2) %3 %4: %5"_s.arg(name, m_language)
                               .arg(object->GetEvent())
                               .arg(object->GetScriptEnvInfo(), items.join(u','));
            if (m_host.actions.contains(m_text))
                m_host.actions[m_text](*object);
        }

    private:
        CFakeScriptHost& m_host;
        CUnicodeString m_language;
        CUnicodeString m_text;
    };

    class CSpace : public IScriptSpace
    {
    public:
        explicit CSpace(CFakeScriptHost& host) : m_host(host) {}
        CUnicodeString GetName() const override { return u"Main"_s; }
        CPtr<IScript> CreateScript(const CUnicodeString&) override { return CPtr<IScript>(new CScript(m_host)); }
        // A name can be given only once in a space. Adding the global module again for a second
        // event in the same space would therefore raise an error instead of passing unnoticed.
        void AddNamedObject(const CUnicodeString& name, const CPtr<IDispatch>& object) override
        {
            if (m_items.contains(name))
                GenerateCheck(u"ERR_PY_FROM_STRING"_s, u"name taken"_s);
            m_items.insert(name, object);
        }
        void SetTimeout(int32_t) override {}
        CPtr<IDispatch> GetNamedObject(const CUnicodeString& name) const override { return m_items.value(name); }

    private:
        CFakeScriptHost& m_host;
        QHash<QString, CPtr<IDispatch>> m_items;
    };

    class CEnvironment : public IScriptingEnvironment
    {
    public:
        explicit CEnvironment(CFakeScriptHost& host) : m_host(host) {}
        // The lookup inserts an empty pointer for an unknown name, which is then filled, so later
        // requests for the name get the same space with the objects already in it.
        CPtr<IScriptSpace> GetSpace(const CUnicodeString& name) override
        {
            CPtr<IScriptSpace>& space = m_host.m_spaces[name];
            if (!space)
                space = CPtr<IScriptSpace>(new CSpace(m_host));
            return space;
        }
        // Unlike GetSpace this creates nothing and gives a null pointer for an unknown name.
        CPtr<IScriptSpace> FindSpace(const CUnicodeString& name) override { return m_host.m_spaces.value(name); }
        QStringList GetLanguages() override { return {}; }
        bool IsDebuggingEnabled() const override { return false; }
        void SetDebuggingEnabled(bool) override {}

    private:
        CFakeScriptHost& m_host;
    };

    // Kept in the host and not in the environment, because the factory makes a new environment at
    // each request and the spaces have to last beyond it.
    QHash<QString, CPtr<IScriptSpace>> m_spaces;
};

// Ends a script as a refusal. An empty message stands for a script that fails without giving a
// reason.
void Fail(CWorkspaceScriptObject& object, const QString& message)
{
    object.GetResult()->Succeeded = false;
    object.GetResult()->ErrorMessage = message;
}

class EventScriptsTest : public EditsTest
{
protected:
    // Besides the empty batch of the base class, this adds a batch whose type has scripts. The
    // order of the scripts matters, as tests pick them by index: 0 is the global module, 1 and 2
    // both belong to the page event, 3 is the transforming script and 4 the one for the station
    // start.
    void SetUp() override
    {
        EditsTest::SetUp();
        auto* type = new CBatchType;
        type->UID = u"{T}"_s;
        type->Name = u"Letters"_s;
        // The global module is VBScript while the other scripts get the default language, which
        // the recorded runs show as JavaScript. The recorded module language can thus not be
        // mistaken for that of the event's script.
        type->Scripts[0] = BatchTypeScript({}, ScriptEvent::None, u"var shared;"_s, ScriptLanguage::VBScript);
        type->Scripts.Add(BatchTypeScript(u"First"_s, ScriptEvent::OnPageAdded, u"first"_s));
        type->Scripts.Add(BatchTypeScript(u"Second"_s, ScriptEvent::OnPageAdded, u"second"_s));
        type->Scripts.Add(BatchTypeScript(u"Transforming"_s, ScriptEvent::OnPageTransforming, u"transforming"_s));
        type->Scripts.Add(BatchTypeScript(u"Started"_s, ScriptEvent::OnStationStarted, u"started"_s));
        workspace->BatchTypes.Add(type, true);
        letters = new CBatch(workspace->AllocateBatchItemID(), u"{T}"_s, u"Letters 1"_s, {}, ItemPriority::Normal, -1,
                             false, {});
        workspace->AppendChild(letters);
        workspace->RegisterBatch(letters);
    }

    // The workspace again from its files, as at the next start.
    void Reopen()
    {
        CloseWorkspace();
        Open();
        // The old pointer refers to a batch of the closed workspace. It is cleared before the
        // search so that a batch missing from the files shows up as null.
        letters = nullptr;
        for (CWorkspaceItem* item = workspace->First(); item; item = item->Next()) {
            if (item->GetName() == u"Letters 1"_s)
                letters = CheckedCast<CBatch>(item);
        }
        ASSERT_TRUE(letters);
    }

    CBatch* letters = nullptr;
    // The host and the sink belong to the test object, so Restart does not empty them. Tests that
    // restart clear the recorded runs and messages themselves.
    CFakeScriptHost host;
    RecordingWarningSink sink;
};
} // namespace

TEST_F(EventScriptsTest, AnEventRunsTheFirstScriptOfItsEventWithTheGlobalModuleAddedOnce)
{
    AddPage(letters, true);
    AddPage(letters->GetFirstPage(), false);
    // Two scripts are registered for this event, and only the first of them runs for each page.
    EXPECT_EQ(host.runs, (QStringList{u"First(JavaScript) 4 : Page 1"_s, u"First(JavaScript) 4 : Page 2"_s}));
    EXPECT_EQ(host.globalModules, QStringList{u"VBScript:var shared;"_s});
    // A batch of a type without a script for the event runs nothing.
    AddPage(batch, true);
    EXPECT_EQ(host.runs.size(), 2);
}

TEST_F(EventScriptsTest, AnEventWithoutItemsRunsTheScriptOfTheCurrentBatchType)
{
    workspace->SetCurrentBatchTypeUID(u"{T}"_s);
    EXPECT_TRUE(workspace->RunEventScript(ScriptEvent::OnStationStarted, {}, {}, false));
    EXPECT_EQ(host.runs, QStringList{u"Started(JavaScript) 1 : "_s});
    // With no current type there is no script to choose. The event then counts as successful, and
    // the number of runs stays at 1.
    workspace->SetCurrentBatchTypeUID({});
    EXPECT_TRUE(workspace->RunEventScript(ScriptEvent::OnStationStarted, {}, {}, false));
    EXPECT_EQ(host.runs.size(), 1);
}

TEST_F(EventScriptsTest, HowAScriptEndsReachesTheCallerAndTheOperator)
{
    const QString notDefined = Messages::Text(u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s);
    struct Case
    {
        const char* what;
        CFakeScriptHost::Action action;
        // Passed to RunEventScript as its last argument. When true, a failure reaches the caller
        // as an exception carrying the message. When false, the operator gets a warning and the
        // caller just gets false.
        bool report;
        // While the workspace is closing, neither warnings nor information nor exceptions appear,
        // whatever the report flag says. The script still runs and the return value still tells
        // how it ended.
        bool closing;
        bool result;
        // The message of the expected exception, or empty if the call has to return normally.
        QString raised;
        QStringList warnings;
        QStringList informations;
    };
    // The actions cover the ways a script can end. A message set on a successful result is
    // information and not a failure, so it goes to the operator even when failures are reported to
    // the caller.
    const CFakeScriptHost::Action succeed = [](CWorkspaceScriptObject&) {};
    const CFakeScriptHost::Action say = [](CWorkspaceScriptObject& o) { o.GetResult()->ErrorMessage = u"noted"_s; };
    const CFakeScriptHost::Action refuse = [](CWorkspaceScriptObject& o) { Fail(o, u"not now"_s); };
    const CFakeScriptHost::Action refuseSilently = [](CWorkspaceScriptObject& o) { Fail(o, {}); };
    const CFakeScriptHost::Action crash = [](CWorkspaceScriptObject&) {
        GenerateCheck(u"ERR_PY_FROM_STRING"_s, u"syntax error"_s);
    };
    const Case cases[] = {
        {"success", succeed, false, false, true, {}, {}, {}},
        {"success with a message", say, false, false, true, {}, {}, {u"noted"_s}},
        {"refusal", refuse, false, false, false, {}, {u"not now"_s}, {}},
        {"refusal without a reason", refuseSilently, false, false, false, {}, {notDefined}, {}},
        {"engine error", crash, false, false, false, {}, {u"syntax error"_s}, {}},
        {"reported success with a message", say, true, false, true, {}, {}, {u"noted"_s}},
        {"reported refusal", refuse, true, false, false, u"not now"_s, {}, {}},
        {"reported refusal without a reason", refuseSilently, true, false, false, notDefined, {}, {}},
        {"reported engine error", crash, true, false, false, u"syntax error"_s, {}, {}},
        {"refusal while closing", refuse, false, true, false, {}, {}, {}},
        {"reported refusal while closing", refuse, true, true, false, {}, {}, {}},
        {"message while closing", say, true, true, true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restart calls the overridden SetUp, so each case gets a new workspace with the scripted
        // type and a new batch in it. This also ends the closing state a case may have set.
        Restart();
        CPage* page = AddPage(letters, true);
        // Adding the page has already run the script First, which is not what the case is about.
        host.runs.clear();
        host.actions[u"transforming"_s] = c.action;
        if (c.closing)
            workspace->SetClosing();
        // Starts as the opposite of the expected value, so the comparison below can only succeed
        // if the call really returned a result.
        bool result = !c.result;
        QString raised;
        try {
            result = workspace->RunEventScript(ScriptEvent::OnPageTransforming, u"Rotate 90"_s, {page}, c.report);
        } catch (const CCheckException& e) {
            raised = e.GetMessage();
        }
        EXPECT_EQ(host.runs, QStringList{u"Transforming(JavaScript) 8 Rotate 90: Page 1"_s});
        EXPECT_EQ(raised, c.raised);
        // After an exception the call returned nothing, and the variable still holds its starting
        // value.
        if (c.raised.isEmpty()) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(sink.warnings, c.warnings);
        EXPECT_EQ(sink.informations, c.informations);
        sink.warnings.clear();
        sink.informations.clear();
    }
}

TEST_F(EventScriptsTest, EventsReplayedByUndoRunNoScript)
{
    {
        CUndoGroupGuard group(workspace->UndoStack);
        AddPage(letters, true);
    }
    workspace->UndoStack.Undo();
    workspace->UndoStack.Redo();
    EXPECT_EQ(letters->GetPageCount(), 1);
    // Redo adds the page again, which the page count shows, but the list still holds only the run
    // from the first addition.
    EXPECT_EQ(host.runs, QStringList{u"First(JavaScript) 4 : Page 1"_s});
}

TEST_F(EventScriptsTest, DisablingEventScriptsCountsAsReadAtTheFirstEvent)
{
    const CSetup<bool> disabled(u"Shell/Script"_s, u"DisableEventScripts"_s, false);
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart);
        Restart();
        // The setting is turned round between the two pages. Disabled at the first event means no
        // run for either page, although scripts are enabled at the second. Enabled at the first
        // event means both run, which gives 2.
        disabled.Set(atStart);
        Reopen();
        AddPage(letters, true);
        disabled.Set(!atStart);
        AddPage(letters, true);
        EXPECT_EQ(host.runs.size(), atStart ? 0 : 2);
        host.runs.clear();
    }
    // Scripts run directly are not event scripts.
    disabled.Set(true);
    CUnicodeString message;
    const CBatchType* type = workspace->BatchTypes.FindByUID(u"{T}"_s);
    // The setting is on at this point, yet the script runs. It is passed with event number 0 and
    // no items, so the recorded line has 0 before the info and nothing after the colon.
    EXPECT_TRUE(workspace->RunScript(type->Scripts[1], type->Scripts[0], 0, u"from the toolbar"_s, {}, false, message));
    EXPECT_EQ(host.runs, QStringList{u"First(JavaScript) 0 from the toolbar: "_s});
}

TEST_F(EventScriptsTest, WithoutAScriptHostAnEventBehavesAsWithoutAScript)
{
    UnregisterCreateObjectFunction(ScriptHostClass::ScriptingEnvironment);
    // This action would refuse the event, and the call below asks for failures to be reported. If
    // the script ran after all, an exception would end the test.
    host.actions[u"transforming"_s] = [](CWorkspaceScriptObject& o) { Fail(o, u"not now"_s); };
    CPage* page = AddPage(letters, true);
    EXPECT_TRUE(workspace->RunEventScript(ScriptEvent::OnPageTransforming, {}, {page}, true));
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_TRUE(sink.warnings.isEmpty());
}

TEST_F(EventScriptsTest, AnEventScriptThatCannotRunForWantOfAScriptHostIsLogged)
{
    UnregisterCreateObjectFunction(ScriptHostClass::ScriptingEnvironment);
    const CBatchType* type = workspace->BatchTypes.FindByUID(u"{T}"_s);
    const struct
    {
        int32_t event;
        QString script;
    } cases[] = {{ScriptEvent::OnPageAdded, u"First"_s}, {ScriptEvent::OnPageTransforming, u"Transforming"_s}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.script.toStdString());
        // The script is found through the type of the batch passed as the item. The event still
        // succeeds, so the log entry naming the script is the only sign that it did not run.
        EXPECT_TRUE(workspace->RunEventScript(each.event, {}, {letters}, true));
        EXPECT_TRUE(LogText().contains(Messages::Format(u"MSG_PY_LOG_SCRIPT_HOST_MISSING"_s, {each.script})));
    }
    // Scripts run directly are logged alike.
    CUnicodeString message;
    // Index 4 is the script for the station start, as put together in SetUp.
    EXPECT_TRUE(workspace->RunScript(type->Scripts[4], type->Scripts[0], 0, {}, {}, false, message));
    EXPECT_TRUE(LogText().contains(Messages::Format(u"MSG_PY_LOG_SCRIPT_HOST_MISSING"_s, {u"Started"_s})));
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_TRUE(sink.warnings.isEmpty());
}

TEST_F(EventScriptsTest, AScriptThatRemovesItsPageLeavesTheAdditionWithoutAPage)
{
    QStringList itemsAfterRemoval;
    // The script removes the very page it was called for, while its script object is still in use.
    // The object's item list has to drop the page at once, so the loop after the removal finds
    // nothing to add.
    host.actions[u"first"_s] = [&](CWorkspaceScriptObject& o) {
        CWorkspaceItem* page = o.GetScriptItems()[0];
        page->GetBatch()->RemoveItems({page}, true);
        for (const CWorkspaceItem* item : o.GetScriptItems())
            itemsAfterRemoval << item->GetName();
    };
    // The caller gets a null pointer and not the removed page, so code that adds pages has to
    // expect null even when nothing was refused.
    EXPECT_EQ(AddPage(letters, true), nullptr);
    EXPECT_EQ(letters->GetPageCount(), 0);
    EXPECT_TRUE(itemsAfterRemoval.isEmpty());
    EXPECT_TRUE(workspace->GetScriptObjects().IsEmpty());
}

TEST_F(EventScriptsTest, TheScriptObjectRefusesItemsThatDoNotSuitTheEvent)
{
    CPage* page = AddPage(batch, true);
    CPage* other = AddPage(page, false);
    // Any object will do as the export record here, since the cases only differ in whether one is
    // given.
    const CPtr<IObject> record = MakeObject<CScriptResult>();
    struct Case
    {
        int32_t event;
        CWorkspaceItemArray items;
        CPtr<IObject> exportRecord;
        QString exportText;
        bool accepted;
    };
    // The number of items has to fit the event: none for the station start, a single page for an
    // added page, several for a deletion. An export event needs a record, and an event that is not
    // about exporting must not have one.
    const Case cases[] = {
        {ScriptEvent::OnStationStarted, {}, nullptr, {}, true},
        {ScriptEvent::OnStationStarted, {page}, nullptr, {}, false},
        {ScriptEvent::OnPageAdded, {page, other}, nullptr, {}, false},
        {ScriptEvent::OnDocumentCreated, {}, nullptr, {}, false},
        {ScriptEvent::OnBatchItemDeleting, {page, other}, nullptr, {}, true},
        {ScriptEvent::OnScanCompleted, {}, nullptr, {}, true},
        {ScriptEvent::OnBatchExporting, {batch}, record, u"to the folder"_s, true},
        {ScriptEvent::OnBatchExported, {batch}, nullptr, {}, false},
        {ScriptEvent::OnBatchCreated, {batch}, record, {}, false},
        {ScriptEvent::None, {page}, nullptr, u"text"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        if (c.accepted) {
            // The object enters itself in the workspace's list for as long as it lives. The block
            // ends its life before the list is checked again below.
            CWorkspaceScriptObject object(*workspace, c.event, {}, c.items, c.exportRecord, c.exportText);
            EXPECT_EQ(workspace->GetScriptObjects().GetSize(), 1);
        } else {
            EXPECT_THROW((void)CWorkspaceScriptObject(*workspace, c.event, {}, c.items, c.exportRecord, c.exportText),
                         CInternalError);
        }
        // Holds for both branches: an accepted object has left the list by now, and one whose
        // constructor threw must not have stayed in it.
        EXPECT_TRUE(workspace->GetScriptObjects().IsEmpty());
    }
}

TEST_F(EventScriptsTest, WhatAScriptChangedIsSavedWhenItEnds)
{
    // Saving first makes the later check meaningful: the file exists and does not yet contain the
    // priority that the script will set.
    workspace->Save();
    host.actions[u"started"_s] = [this](CWorkspaceScriptObject&) { letters->SetPriority(ItemPriority::Highest); };
    workspace->SetCurrentBatchTypeUID(u"{T}"_s);
    ASSERT_FALSE(SavedWorkspace().contains(u"Highest"_s));
    EXPECT_TRUE(workspace->RunEventScript(ScriptEvent::OnStationStarted, {}, {}, false));
    // Nothing in the test saves after the event, so the new priority can only have reached the
    // file through the run of the script.
    EXPECT_TRUE(SavedWorkspace().contains(u"Highest"_s));
}

namespace
{
// The real script host: a batch type's JScript scripts on their events.
class RealScriptHostTest : public EditsTest
{
protected:
    void SetUp() override
    {
        EditsTest::SetUp();
        auto* type = new CBatchType;
        type->UID = u"{R}"_s;
        type->Name = u"Real"_s;
        // The module has one function that returns its argument with "refused: " in front, so a
        // message of that form proves that the script reached the module.
        type->Scripts[0] =
            BatchTypeScript({}, ScriptEvent::None, u"function Reason(info) { return 'refused: ' + info; }"_s);
        workspace->BatchTypes.Add(type, true);
        workspace->SetCurrentBatchTypeUID(u"{R}"_s);
    }

    // Adds behind the global module, so after one call on a fresh type the script is found at
    // index 1.
    void SetStartedScript(const QString& text)
    {
        CBatchType* type = workspace->BatchTypes.FindByUID(u"{R}"_s);
        type->Scripts.Add(BatchTypeScript(u"Starting"_s, ScriptEvent::OnStationStarted, text));
    }

    CRegisteredScriptHost host;
    RecordingWarningSink sink;
};
} // namespace

TEST_F(RealScriptHostTest, AnEventScriptSeesTheWorkspaceObjectAndTheGlobalModule)
{
    SetStartedScript(u"Result.Succeeded = false;\nResult.ErrorMessage = GlobalModule.Reason(ScriptEnvInfo);"_s);
    CUnicodeString message;
    const CBatchType* type = workspace->BatchTypes.FindByUID(u"{R}"_s);
    // The script passes its info "now" to the module's function and sets the answer as its error
    // message. This gives "refused: now" in the message variable and false as the result.
    EXPECT_FALSE(workspace->RunScript(type->Scripts[1], type->Scripts[0], ScriptEvent::OnStationStarted, u"now"_s, {},
                                      true, message, nullptr, {}));
    EXPECT_EQ(message, u"refused: now"_s);
    // Nothing of the run outlives it: the workspace object left the workspace with the script's space.
    EXPECT_TRUE(workspace->GetScriptObjects().IsEmpty());
}

TEST_F(RealScriptHostTest, ScriptErrorsAndTimeOutsAreReportedAndTheWorkspaceGoesOn)
{
    // The endless loop below ends only by the time-out, so the setting has to be in place before
    // the scripts run.
    CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(300);
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {u"var ok = 1;\nmissing();"_s, u"Starting: ReferenceError: missing is not defined (line 2)"_s},
        {u"while (true) {}"_s, Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s)},
    };
    // The cases share one workspace, so the second also shows that scripts can still be run after
    // an error. A script error is prefixed with the name of the script and gives the line, here 2
    // for the call of the unknown function, while a time-out gives just its own text.
    for (const auto& c : cases) {
        CBatchType* type = workspace->BatchTypes.FindByUID(u"{R}"_s);
        CUnicodeString message;
        // The script is handed over directly and not added to the type, so the cases do not pile
        // up in its list.
        EXPECT_FALSE(workspace->RunScript(BatchTypeScript(u"Starting"_s, ScriptEvent::OnStationStarted, c.text),
                                          type->Scripts[0], ScriptEvent::OnStationStarted, {}, {}, true, message,
                                          nullptr, {}));
        EXPECT_EQ(message, c.expected);
    }
}

TEST_F(RealScriptHostTest, VBScriptEventScriptsRunAsJScriptOnesDo)
{
    CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(300);
    CBatchType* type = workspace->BatchTypes.FindByUID(u"{R}"_s);
    // Replaces the JavaScript module from SetUp, so the module and the event's script are both
    // VBScript here.
    type->Scripts[0] = BatchTypeScript({}, ScriptEvent::None,
                                       u"Function Reason(info)\n  Reason = \"refused: \" & info\nEnd Function"_s,
                                       ScriptLanguage::VBScript);
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {u"Result.Succeeded = False\nResult.ErrorMessage = GlobalModule.Reason(ScriptEnvInfo)"_s, u"refused: now"_s},
        {u"Dim ok\nok = 1 / 0"_s, u"Starting: Division by zero (line 2, pos 1)"_s},
        {u"Do\nLoop"_s, Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s)},
    };
    for (const auto& c : cases) {
        CUnicodeString message;
        EXPECT_FALSE(workspace->RunScript(
            BatchTypeScript(u"Starting"_s, ScriptEvent::OnStationStarted, c.text, ScriptLanguage::VBScript),
            type->Scripts[0], ScriptEvent::OnStationStarted, u"now"_s, {}, true, message, nullptr, {}));
        EXPECT_EQ(message, c.expected);
    }
    EXPECT_TRUE(workspace->GetScriptObjects().IsEmpty());
}

namespace
{
// Page additions to a batch of a type whose global module counts calls, as the events of an import run them.
class KeptScriptSpaceTest : public EditsTest
{
protected:
    // The count goes up before it is returned, so the first call in a new space gives 1. The
    // number in a message therefore tells how many events have shared the space.
    static constexpr const char16_t* kCounter = u"var count = 0;\nfunction Tally() { return ++count; }";

    void SetUp() override
    {
        EditsTest::SetUp();
        auto* type = new CBatchType;
        type->UID = u"{K}"_s;
        type->Name = u"Kept"_s;
        type->Scripts[0] = BatchTypeScript({}, ScriptEvent::None, QString::fromUtf16(kCounter));
        // The script is left empty at index 1, and each test writes its own text there before the
        // first page is added.
        type->Scripts.Add(BatchTypeScript(u"Added"_s, ScriptEvent::OnPageAdded, {}));
        workspace->BatchTypes.Add(type, true);
        kept = new CBatch(workspace->AllocateBatchItemID(), u"{K}"_s, u"Kept 1"_s, {}, ItemPriority::Normal, -1, false,
                          {});
        workspace->AppendChild(kept);
        workspace->RegisterBatch(kept);
    }

    // Gives the list of the type held by the workspace itself, so a text changed through it is
    // what the next event finds.
    CBatchTypeScripts& Scripts() { return workspace->BatchTypes.FindByUID(u"{K}"_s)->Scripts; }

    // Adds a page, whose event script runs, and gives what the operator was told.
    QStringList AddPageAndListMessages()
    {
        // The sink collects over the whole test. Emptying it first leaves only the messages of
        // this one page.
        sink.warnings.clear();
        sink.informations.clear();
        AddPage(kept, true);
        return sink.warnings + sink.informations;
    }

    CRegisteredScriptHost host;
    RecordingWarningSink sink;
    CBatch* kept = nullptr;
};
} // namespace

TEST_F(KeptScriptSpaceTest, TheSpaceLastsFromOneEventToTheNextUntilTheScriptsChange)
{
    // The script succeeds and sets a message, which arrives as information. The second page gets
    // "event 2" only if the space and its counter were kept after the first.
    Scripts()[1].Script = u"Result.ErrorMessage = 'event ' + GlobalModule.Tally();"_s;
    EXPECT_EQ(AddPageAndListMessages(), QStringList{u"event 1"_s});
    EXPECT_EQ(AddPageAndListMessages(), QStringList{u"event 2"_s});
    EXPECT_TRUE(workspace->GetScriptObjects().IsEmpty());

    // A new text of the event's script takes effect in a new space, whose global module starts again.
    Scripts()[1].Script = u"Result.ErrorMessage = 'changed ' + GlobalModule.Tally();"_s;
    EXPECT_EQ(AddPageAndListMessages(), QStringList{u"changed 1"_s});
    EXPECT_EQ(AddPageAndListMessages(), QStringList{u"changed 2"_s});
    // So does a new global module.
    Scripts()[0].Script = u"var count = 10;\nfunction Tally() { return ++count; }"_s;
    // The new module starts at 10, so its first call gives 11. Had the old space been kept, its
    // counter would have gone from 2 to 3.
    EXPECT_EQ(AddPageAndListMessages(), QStringList{u"changed 11"_s});
}

TEST_F(KeptScriptSpaceTest, AFailingEventLeavesTheSpaceToTheNext)
{
    CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(300);
    Scripts()[1].Script = u"var n = GlobalModule.Tally();\nif (n == 1) missing();\nif (n == 2) while (true) {}\n"
                          u"Result.ErrorMessage = 'event ' + n;"_s;
    const QStringList expected[] = {
        {u"Added: ReferenceError: missing is not defined (line 2)"_s},
        {Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s)},
        {u"event 3"_s},
        {u"event 4"_s},
    };
    // The order of the list matters, because each page added moves the counter on by one.
    for (const QStringList& messages : expected)
        EXPECT_EQ(AddPageAndListMessages(), messages);
    EXPECT_TRUE(workspace->GetScriptObjects().IsEmpty());
}

// An engine starts for a language only when a script of the space or its global module is written in it.
TEST_F(KeptScriptSpaceTest, OnlyTheLanguagesInUseStartAnEngine)
{
    const struct
    {
        const char* what;
        int32_t moduleLanguage;
        QString module;
        // Engines expected for both events of a case together, for JavaScript here and for
        // VBScript below. The event's script is always VBScript and needs one, and a module that
        // is not empty needs one of its own, so a VBScript module makes 2 VBScript engines.
        int64_t javaScriptEngines;
        int64_t vbScriptEngines;
    } cases[] = {
        {"empty JavaScript global module", ScriptLanguage::JavaScript, {}, 0, 1},
        {"VBScript global module", ScriptLanguage::VBScript,
         u"Dim count\nFunction Tally()\n  count = count + 1\n  Tally = count\nEnd Function"_s, 0, 2},
        {"JavaScript global module", ScriptLanguage::JavaScript, QString::fromUtf16(kCounter), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // There is no restart between cases. Changing the scripts is what makes the next event
        // start with a new space and new engines.
        Scripts()[0] = BatchTypeScript({}, ScriptEvent::None, c.module, c.moduleLanguage);
        Scripts()[1] =
            BatchTypeScript(u"Added"_s, ScriptEvent::OnPageAdded,
                            c.module.isEmpty() ? u"Result.ErrorMessage = \"event\""_s
                                               : u"Result.ErrorMessage = \"event \" & GlobalModule.Tally()"_s,
                            ScriptLanguage::VBScript);
        // The counts go on from case to case, so only the difference from here to the end of the
        // case can be compared.
        const int64_t javaScriptBefore = CreatedLanguageEngineCount(u"JavaScript"_s);
        const int64_t vbScriptBefore = CreatedLanguageEngineCount(u"VBScript"_s);
        const QString second = c.module.isEmpty() ? u"event"_s : u"event 2"_s;
        // Two pages are added so that engines started again for the second event would show up as
        // a doubled difference. The message of the second page, "event 2" where there is a
        // counter, confirms that the space was kept.
        AddPageAndListMessages();
        EXPECT_EQ(AddPageAndListMessages(), QStringList{second});
        EXPECT_EQ(CreatedLanguageEngineCount(u"JavaScript"_s) - javaScriptBefore, c.javaScriptEngines);
        EXPECT_EQ(CreatedLanguageEngineCount(u"VBScript"_s) - vbScriptBefore, c.vbScriptEngines);
    }
}
