#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/JScriptEngine.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"
#include "Services/ScriptingSupport/ScriptProperties.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingScriptDialogs.h"
#include "Support/ScaledUntilReached.h"
#include "Support/TempHomeTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace
{
// A script-visible object with members of each kind, recording what the script did.
class CProbe : public CDispatchImpl
{
public:
    int32_t count = 0;
    QStringList log;
    CPtr<IScript> nested;
    // When RunNested last started the nested script.
    std::optional<std::chrono::steady_clock::time_point> nestedStarted;
    // A Wait is in progress.
    std::atomic<bool> waiting{false};

protected:
    const CMemberTable& Members() const override
    {
        using Args = std::span<const CVariant>;
        static const CMemberTable table =
            CMembers<CProbe>()
                .Get(u"Count"_s, 1, [](CProbe& self) { return CVariant(self.count); })
                .Put(u"Count"_s, 1, VarType::I4,
                     [](CProbe& self, const CVariant& v) { self.count = int32_t(v.IntValue()); })
                .Method(u"Log"_s, 2, {{VarType::String}, {VarType::I4, true, CVariant(7)}},
                        [](CProbe& self, Args a) {
                            self.log << a[0].StringValue() + u'/' + QString::number(a[1].IntValue());
                            return CVariant();
                        })
                .Method(u"Fail"_s, 3, {}, [](CProbe&, Args) -> CVariant { GenerateCheck(u"ERR_PY_OBJECT_DELETED"_s); })
                .Method(u"RunNested"_s, 4, {},
                        [](CProbe& self, Args) {
                            self.nestedStarted = std::chrono::steady_clock::now();
                            self.nested->Run(CPtr<IDispatch>(&self), u"Inner"_s);
                            return CVariant();
                        })
                .Get(u"Names"_s, 5,
                     [](CProbe&) {
                         return CVariant(QList<CVariant>{CVariant(u"a"_s), CVariant(u"b"_s)});
                     })
                // Milliseconds of a steady clock, for scripts that work for a while.
                .Get(u"Ticks"_s, 6,
                     [](CProbe&) {
                         return CVariant(double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count()));
                     })
                // Waits as the workspace's Wait does, with a bound only against a wait that outlives its run.
                .Method(u"Wait"_s, 7, {},
                        [](CProbe& self, Args) {
                            const QDeadlineTimer bound(std::chrono::minutes(2));
                            self.waiting = true;
                            while (ContinueScriptWait() && !bound.hasExpired())
                                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                            self.waiting = false;
                            self.log << (bound.hasExpired() ? u"outlived"_s : u"waited"_s);
                            return CVariant();
                        })
                .Get(u"_NewEnum"_s, DISPID_NEWENUM,
                     [](CProbe&) {
                         return CVariant(MakeStringEnum({u"x"_s, u"y"_s}));
                     })
                .Table();
        return table;
    }
};

// While it lives, and when busy, the handler is the window's and the runs are polled soon after they start.
class CPollingSoon
{
public:
    CPollingSoon(IScriptBusyHandler& handler, bool busy) : m_busy(busy)
    {
        if (!m_busy)
            return;
        SetScriptBusyHandler(&handler);
        SetScriptBusyAfter(std::chrono::milliseconds(10));
    }
    ~CPollingSoon()
    {
        if (!m_busy)
            return;
        SetScriptBusyHandler(nullptr);
        SetScriptBusyAfter(kScriptBusyAfter);
    }
    CPollingSoon(const CPollingSoon&) = delete;
    CPollingSoon& operator=(const CPollingSoon&) = delete;

private:
    bool m_busy;
};

class ScriptHostTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        RegisterScriptingSupportClasses();
        space = environment.GetSpace(u"Main"_s);
        probe = MakeObject<CProbe>();
    }

    // Runs a script text with the probe as `this`; the error text, or empty when it ran.
    QString Run(const QString& text, const QString& name = u"Test"_s, const QString& language = u"JavaScript"_s)
    {
        const CPtr<IScript> script = space->CreateScript({});
        script->SetLanguage(language);
        script->SetText(text);
        try {
            script->Run(CPtr<IDispatch>(probe.Get()), name);
        } catch (const CException& e) {
            return e.GetMessage();
        }
        return {};
    }

    void TearDown() override
    {
        probe->nested.Release();
        TempHomeTest::TearDown();
    }

    CScriptingEnvironment environment;
    CPtr<IScriptSpace> space;
    CPtr<CProbe> probe;
};
} // namespace

TEST_F(ScriptHostTest, AScriptReachesTheMembersOfItsObjectWithoutRegardToCase)
{
    EXPECT_EQ(
        Run(u"Count = 5; count = COUNT + 1; Log('a'); this.log('b', 2); var n = new VBArray(Names).toArray(); Log(n.join('+'));"_s),
        QString());
    EXPECT_EQ(probe->count, 6);
    EXPECT_EQ(probe->log, (QStringList{u"a/7"_s, u"b/2"_s, u"a+b/7"_s}));
}

TEST_F(ScriptHostTest, ErrorsNameTheScriptAndLine)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {u"var a = 1;\nnoSuchThing();"_s, u"First: ReferenceError: noSuchThing is not defined (line 2)"_s},
        {u"\n\nthrow new Error('mine');"_s, u"First: Error: mine (line 3)"_s},
        {u"\nvar x = ;"_s, u"First: SyntaxError: Expected token `numeric literal' (line 2)"_s},
        {u"\n\nFail();"_s, u"First: "_s + Messages::Text(u"ERR_PY_OBJECT_DELETED"_s) + u" (line 3)"_s},
        {u"Log();"_s, u"First: Wrong number of arguments 'Log'. (line 1)"_s},
        {u"Log('a', 2, 3);"_s, u"First: Wrong number of arguments 'Log'. (line 1)"_s},
        {u"Log('a', 'many');"_s, u"First: Type mismatch in argument 2 of 'Log'. (line 1)"_s},
        {u"\nCount = 1e12;"_s, u"First: Overflow in argument 1 of 'Count'. (line 2)"_s},
        {u"\nNoSuchMember2 = this.Nothing;"_s,
         u"First: Object doesn't support this property or method 'Nothing'. (line 2)"_s},
        {u"function f() {\n  Fail();\n}\nf();"_s,
         u"First: "_s + Messages::Text(u"ERR_PY_OBJECT_DELETED"_s) + u" (line 2)"_s},
        {u"throw 'plain';"_s, u"First: plain"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.text, u"First"_s), c.expected) << qPrintable(c.text);
}

TEST_F(ScriptHostTest, EachScriptReportsItsOwnNameAlsoWhenRunsNest)
{
    EXPECT_EQ(Run(u"x("_s, u"First"_s).left(7), u"First: "_s);
    EXPECT_EQ(Run(u"y();"_s, u"Second"_s).left(8), u"Second: "_s);
    probe->nested = space->CreateScript({});
    probe->nested->SetText(u"Fail();"_s);
    const QString error = Run(u"RunNested();"_s, u"Outer"_s);
    EXPECT_TRUE(error.startsWith(u"Outer: Inner: "_s)) << qPrintable(error);
}

TEST_F(ScriptHostTest, TheTimeOutStopsEndlessLoopsAndTheSpaceGoesOn)
{
    space->SetTimeout(300);
    const QString timeout = Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s);
    EXPECT_EQ(Run(u"while (true) {}"_s), timeout);
    EXPECT_EQ(Run(u"for (;;) { try { while (true) {} } catch (e) {} }"_s), timeout);
    EXPECT_EQ(Run(u"Count = 3;"_s), QString());
    EXPECT_EQ(probe->count, 3);
    // A nested run gives the outer one its time-out again, and no more.
    probe->nested = space->CreateScript({});
    probe->nested->SetText(u"Count = Count + 1;"_s);
    EXPECT_EQ(Run(u"RunNested(); while (true) {}"_s), timeout);
    EXPECT_EQ(probe->count, 4);
}

// The runs of one space share its deadline: a nested run arms it again, so the nested run has its whole
// time-out however long the outer one ran, and the outer one's time counts from the nested run's start.
TEST_F(ScriptHostTest, ANestedRunArmsTheSharedDeadlineAgain)
{
    const QString timeout = Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s);
    // Milliseconds, times the scale of the attempt.
    const QString spin = u"var end = Date.now() + %1 * SCALE; while (Date.now() < end) {}"_s;
    const struct
    {
        QString what;
        QString outer;
        QString nested;
        QString error;
    } cases[] = {
        {u"the nested run has its own time"_s, spin.arg(700) + u" RunNested();"_s, spin.arg(600), QString()},
        {u"the outer run's time counts from the nested start"_s, spin.arg(700) + u" RunNested(); "_s + spin.arg(600),
         QString(), QString()},
        {u"a nested run that spins forever"_s, u"RunNested(); Count = 0;"_s, u"while (true) {}"_s, timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.what));
        QString error;
        // A run stopped before the nested run started, or no sooner than the whole time-out after it started,
        // was held up by the machine rather than by a deadline that was not armed again.
        const int scale = ScaledUntilReached([&](int scale) {
            const std::chrono::milliseconds time(1000 * scale);
            space->SetTimeout(int32_t(time.count()));
            const QString factor = QString::number(scale);
            probe->nested = space->CreateScript({});
            probe->nested->SetText(QString(c.nested).replace(u"SCALE"_s, factor) + u" Count = 1;"_s);
            probe->count = 0;
            probe->nestedStarted.reset();
            error = Run(QString(c.outer).replace(u"SCALE"_s, factor));
            const auto ended = std::chrono::steady_clock::now();
            return !c.error.isEmpty() || !error.contains(timeout) ||
                   (probe->nestedStarted && ended - *probe->nestedStarted < time);
        });
        SCOPED_TRACE(u"time-out %1 ms"_s.arg(1000 * scale).toStdString());
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
        } else {
            EXPECT_TRUE(error.contains(c.error)) << qPrintable(error);
        }
        EXPECT_EQ(probe->count, c.error.isEmpty() ? 1 : 0);
    }
}

// A nested run stopped at the deadline fails alone: the outer run hears of it as of any error of a call and goes
// on, with the whole time-out again from the nested run's end, in either language.
TEST_F(ScriptHostTest, ANestedRunStoppedAtTheDeadlineFailsAloneAndTheOuterRunGoesOn)
{
    space->SetTimeout(1000);
    const QString timeout = Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s);
    const QString jsCatch = u"try { RunNested(); } catch (e) { Log(e.message); }\n"_s;
    const QString vbCatch = u"On Error Resume Next\nRunNested\nLog Err.Description\nOn Error GoTo 0\n"_s;
    const QString jsSpin = u"var end = Date.now() + %1; while (Date.now() < end) {}\nCount = 1;"_s;
    const struct
    {
        QString what;
        QString outerLanguage;
        QString outer;
        QString nestedLanguage;
        QString nested;
        QString error;
    } cases[] = {
        {u"JScript in JScript, the outer run then works for most of its time-out"_s, u"JavaScript"_s,
         jsCatch + jsSpin.arg(600), u"JavaScript"_s, u"while (true) {}"_s, QString()},
        {u"VBScript in VBScript"_s, u"VBScript"_s, vbCatch + u"Count = 1"_s, u"VBScript"_s, u"Do\nLoop"_s, QString()},
        {u"VBScript in JScript, the outer run then spins past its time-out"_s, u"JavaScript"_s,
         jsCatch + jsSpin.arg(30000), u"VBScript"_s, u"Do\nLoop"_s, timeout},
        {u"JScript in VBScript, the outer run then spins past its time-out"_s, u"VBScript"_s,
         vbCatch + u"t = Now\nDo While DateDiff(\"s\", t, Now) < 30\nLoop\nCount = 1"_s, u"JavaScript"_s,
         u"for (;;) {}"_s, timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.what));
        probe->nested = space->CreateScript({});
        probe->nested->SetLanguage(c.nestedLanguage);
        probe->nested->SetText(c.nested);
        probe->count = 0;
        probe->log.clear();
        EXPECT_EQ(Run(c.outer, u"Test"_s, c.outerLanguage), c.error);
        EXPECT_EQ(probe->count, c.error.isEmpty() ? 1 : 0);
        EXPECT_EQ(probe->log, QStringList{timeout + u"/7"_s});
    }
}

// Nested runs that end at random points around random short time-outs, in either language, with the window's
// busy handler polling (JScript then runs on a thread of its own) or without: a nested run either ends or is
// stopped at the deadline, and its outer run hears which and goes on.
TEST_F(ScriptHostTest, NestedRunsEndingAroundTheDeadlineLeaveTheirOuterRunsSound)
{
    class CQuietHandler : public IScriptBusyHandler
    {
    public:
        void WhileBusy() override {}
        void BusyEnded() override {}
    };
    const QString timeout = Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s);
    // Log's second argument is 7 by default.
    const QString ended = u"done/7"_s;
    const QString stopped = timeout + u"/7"_s;
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const QString outer[] = {u"try { RunNested(); } catch (e) { Log(e.message); }\nCount = 1;"_s,
                             u"On Error Resume Next\nRunNested\nIf Err Then Log Err.Description\nOn Error GoTo 0\n"
                             u"Count = 1"_s};
    // A spin of -1 milliseconds lasts forever.
    const QString nested[] = {u"var end = Date.now() + %1; while (%1 < 0 || Date.now() < end) {}\nLog('done');"_s,
                              u"e = Ticks + %1\nDo While %1 < 0 Or Ticks < e\nLoop\nLog \"done\""_s};
    const QString languages[] = {u"JavaScript"_s, u"VBScript"_s};
    for (const bool busy : {false, true}) {
        CQuietHandler handler;
        const CPollingSoon polling(handler, busy);
        space = environment.GetSpace(busy ? u"Busy"_s : u"Quiet"_s);
        for (int i = 0; i < 12; ++i) {
            const int time = 100 + int(random() % 100);
            const int spin = random() % 3 == 0 ? -1 : int(random() % (2 * time));
            const size_t outerLanguage = random() % 2;
            const size_t nestedLanguage = random() % 2;
            QString error;
            // The outer run stopped before its nested run started, or again at once after it was stopped, says
            // nothing of the nested run.
            const int scale = ScaledUntilReached([&](int scale) {
                space->SetTimeout(time * scale);
                probe->nested = space->CreateScript({});
                probe->nested->SetLanguage(languages[nestedLanguage]);
                probe->nested->SetText(nested[nestedLanguage].arg(spin < 0 ? spin : spin * scale));
                // Compiled beforehand: a nested run's compiling counts against the outer run's time.
                QStringList errors;
                EXPECT_TRUE(probe->nested->Compile(errors)) << qPrintable(errors.join(u'\n'));
                probe->count = 0;
                probe->log.clear();
                error = Run(outer[outerLanguage], u"Test"_s, languages[outerLanguage]);
                return error != timeout || (!probe->log.isEmpty() && probe->log.last() != stopped);
            });
            SCOPED_TRACE(
                u"%1 in %2, time-out %3, spin %4, busy %5"_s.arg(languages[nestedLanguage], languages[outerLanguage])
                    .arg(time * scale)
                    .arg(spin < 0 ? spin : spin * scale)
                    .arg(busy)
                    .toStdString());
            if (!probe->log.isEmpty() && probe->log.last() == stopped) {
                // Stopped, maybe after its last line: the outer run has the whole time-out again.
                EXPECT_TRUE(probe->log.size() == 1 || probe->log == QStringList({ended, stopped}))
                    << qPrintable(probe->log.join(u'|'));
                EXPECT_EQ(error, QString());
                EXPECT_EQ(probe->count, 1);
            } else {
                // Ended in time: the outer run has what remains of the time-out since the nested run started.
                EXPECT_GE(spin, 0);
                EXPECT_EQ(probe->log, QStringList{ended});
                if (error.isEmpty()) {
                    EXPECT_EQ(probe->count, 1);
                } else {
                    // Stopped by what remained, maybe after its last line, as a nested run may be.
                    EXPECT_EQ(error, timeout);
                    EXPECT_LE(probe->count, 1);
                }
            }
        }
    }
}

// A script that runs long lets the busy handler work from its polls, in either language and whether its
// loop spans lines, calls a script function, reaches the host or does nothing at all; stopping it there ends
// it as its time-out would, with an error that says the operator stopped it, and the space goes on.
TEST_F(ScriptHostTest, APollOfALongScriptMayStopItAsItsTimeOutWould)
{
    class CStopAtFirstPoll : public IScriptBusyHandler
    {
    public:
        int polls = 0;
        int ended = 0;
        void WhileBusy() override
        {
            if (++polls == 1)
                StopScriptRuns();
        }
        void BusyEnded() override { ++ended; }
    };
    const struct
    {
        QString language;
        QString text;
    } cases[] = {
        {u"JavaScript"_s, u"var n = 0;\nwhile (true) {\n  n = n + 1;\n}"_s},
        {u"JavaScript"_s, u"function one() { return 1; }\nvar n = 0;\nfor (;;) n += one();"_s},
        {u"JavaScript"_s, u"for (;;) Count = Count + 1;"_s},
        {u"JavaScript"_s, u"for (;;) {}"_s},
        {u"JavaScript"_s, u"function spin() { while (true) {} }\nspin();"_s},
        {u"VBScript"_s, u"n = 0\nDo\n  n = n + 1\nLoop"_s},
    };
    // Only a script that never polls meets the time-out.
    space->SetTimeout(60000);
    for (const auto& c : cases) {
        CStopAtFirstPoll handler;
        SetScriptBusyHandler(&handler);
        EXPECT_EQ(Run(c.text, u"Test"_s, c.language), Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s))
            << qPrintable(c.text);
        SetScriptBusyHandler(nullptr);
        EXPECT_GE(handler.polls, 1) << qPrintable(c.text);
        EXPECT_EQ(handler.ended, 1) << qPrintable(c.text);
        EXPECT_EQ(Run(u"Count = 3"_s, u"Test"_s, c.language), QString());
        EXPECT_EQ(probe->count, 3);
    }
}

// A host call that waits while the events go on (as the workspace's Wait does) ends as soon as its run is
// stopped, at its deadline or by a Stop from another thread at a random moment, in either language, with the
// window's busy handler polling from the wait or without one: the script ends there with the error that says
// why, and the space goes on.
TEST_F(ScriptHostTest, AWaitEndsWhenItsRunIsStopped)
{
    class CCountingHandler : public IScriptBusyHandler
    {
    public:
        std::atomic<int> polls{0};
        void WhileBusy() override { ++polls; }
        void BusyEnded() override {}
    };
    const QString timeout = Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s);
    const QString stoppedByOperator = Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s);
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const QString languages[] = {u"JavaScript"_s, u"VBScript"_s};
    const QString texts[] = {u"Wait();\nCount = 1;"_s, u"Wait\nCount = 1"_s};
    for (const bool busy : {false, true}) {
        CCountingHandler handler;
        const CPollingSoon polling(handler, busy);
        space = environment.GetSpace(busy ? u"Busy"_s : u"Quiet"_s);
        for (int i = 0; i < 16; ++i) {
            const size_t language = random() % 2;
            const bool byOperator = random() % 2 == 0;
            const int time = byOperator ? 0 : 20 + int(random() % 200);
            const int stopAfter = int(random() % 60);
            QString error;
            // A deadline that stopped the run before it got to its Wait says nothing of the Wait.
            const int scale = ScaledUntilReached([&](int scale) {
                space->SetTimeout(time * scale);
                probe->count = 0;
                probe->log.clear();
                std::thread stopper;
                if (byOperator) {
                    stopper = std::thread([this, stopAfter] {
                        const QDeadlineTimer bound(std::chrono::minutes(2));
                        while (!probe->waiting && !bound.hasExpired())
                            std::this_thread::yield();
                        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfter));
                        StopScriptRuns();
                    });
                }
                error = Run(texts[language], u"Test"_s, languages[language]);
                if (stopper.joinable())
                    stopper.join();
                return !probe->log.isEmpty();
            });
            SCOPED_TRACE(u"%1, %2 %3 ms, busy %4"_s.arg(languages[language])
                             .arg(byOperator ? u"stopped after"_s : u"time-out"_s)
                             .arg(byOperator ? stopAfter : time * scale)
                             .arg(busy)
                             .toStdString());
            EXPECT_EQ(error, byOperator ? stoppedByOperator : timeout);
            EXPECT_EQ(probe->log, QStringList{u"waited"_s});
            EXPECT_EQ(probe->count, 0);
            space->SetTimeout(0);
            EXPECT_EQ(Run(u"Count = 3"_s, u"Test"_s, languages[language]), QString());
            EXPECT_EQ(probe->count, 3);
        }
        if (busy) {
            EXPECT_GT(handler.polls, 0);
        }
    }
}

TEST_F(ScriptHostTest, TheGlobalModuleIsANamedObjectWithItsOwnDeadline)
{
    CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(300);
    const CPtr<IScriptUnit> unit = MakeObject<CScriptUnit>();
    unit->SetText(u"var calls = 0; function Twice(x) { calls++; return x * 2; } function Spin() { for (;;) {} }"_s);
    space = environment.GetSpace(u"Space with a module"_s);
    space->AddNamedObject(u"GlobalModule"_s, unit->GetDispatch());
    EXPECT_EQ(Run(u"Count = GlobalModule.Twice(21) + GlobalModule.calls;"_s), QString());
    EXPECT_EQ(probe->count, 43);
    EXPECT_EQ(Run(u"GlobalModule.Spin();"_s), Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s));
    try {
        space->AddNamedObject(u"GlobalModule"_s, unit->GetDispatch());
        ADD_FAILURE();
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_SCRIPT_CANNOT_ADD_NAMED_OBJECT_BECAUSE_SPACE_HAS_OBJECT_WITH_NAME"_s);
    }
}

// The module's own code: a batch type's runs to its end whatever the event scripts' time-out; an export's
// (silent) stops at the export scripts' time-out and may open no window.
TEST_F(ScriptHostTest, AModulesOwnCodeHasTheExportTimeOutOnlyWhenSilent)
{
    RecordingScriptDialogs dialogs;
    const struct
    {
        bool silent;
        int32_t eventTimeout;
        int32_t exportTimeout;
        bool stopped;
    } cases[] = {{false, 200, 200, false}, {true, 0, 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silent);
        CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(c.eventTimeout);
        CSetup<int32_t>(u"Shell/Script"_s, u"ExportScriptTimeout"_s, 0).Set(c.exportTimeout);
        const CPtr<IScriptUnit> spin = MakeObject<CScriptUnit>();
        if (c.silent)
            spin->SetSilent();
        spin->SetText(u"var end = Date.now() + 1500; while (Date.now() < end) {} var done = true;"_s);
        QString error;
        try {
            spin->GetDispatch();
        } catch (const CException& e) {
            error = e.GetMessage();
        }
        EXPECT_EQ(error, c.stopped ? Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s) : QString());

        const CPtr<IScriptUnit> box = MakeObject<CScriptUnit>();
        if (c.silent)
            box->SetSilent();
        box->SetLanguage(u"VBScript"_s);
        box->SetText(u"MsgBox \"module\""_s);
        dialogs.shown.clear();
        if (c.silent) {
            EXPECT_THROW(box->GetDispatch(), CException);
        } else {
            EXPECT_NO_THROW(box->GetDispatch());
        }
        EXPECT_EQ(dialogs.shown, c.silent ? QStringList() : QStringList{u"module"_s});
    }
}

TEST_F(ScriptHostTest, HostileScriptsEndInErrorsAndTheHostGoesOn)
{
    // The time-out is only a bound, against a script that the host does not end: the sanitized build on a
    // loaded machine may take longer than any given time for the long string, and a run that the time-out
    // stopped is tried again with a longer one.
    const QString timeout = Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s);
    const auto bounded = [&](const QString& text) {
        QString error;
        ScaledUntilReached([&](int scale) {
            space->SetTimeout(30000 * scale);
            error = Run(text);
            return !error.contains(timeout);
        });
        return error;
    };
    EXPECT_TRUE(bounded(u"function f(n) { return f(n + 1) + 1; } f(0);"_s).contains(u"RangeError"_s));
    EXPECT_EQ(
        bounded(u"var s = 'x'; while (s.length < (1 << 25)) s += s;\nLog(s);"_s),
        u"Test: "_s +
            Messages::Format(u"ERR_PY_SCRIPT_VALUE_TOO_LARGE"_s, {QString::number(CJScriptEngine::kMaxValueLength)}) +
            u" (line 2)"_s);
    // Scripts that call each other without end are stopped at the nesting limit.
    probe->nested = space->CreateScript({});
    probe->nested->SetText(u"RunNested();"_s);
    EXPECT_TRUE(bounded(u"RunNested();"_s).contains(Messages::Text(u"ERR_PY_SCRIPT_NESTED_TOO_DEEP"_s)));
    EXPECT_TRUE(probe->log.isEmpty());
    EXPECT_EQ(bounded(u"Log('still');"_s), QString());
}

TEST_F(ScriptHostTest, CompilingChecksWithoutRunningAndUnknownLanguagesAreRefused)
{
    const CPtr<IScript> script = space->CreateScript(u"Named"_s);
    QStringList errors;
    script->SetText(u"Count = 9;"_s);
    EXPECT_TRUE(script->Compile(errors));
    EXPECT_EQ(probe->count, 0);
    script->SetText(u"Count = ;"_s);
    EXPECT_FALSE(script->Compile(errors));
    script->SetLanguage(u"VBScript"_s);
    script->SetText(u"Count = 1"_s);
    EXPECT_TRUE(script->Compile(errors));
    script->SetText(u"Count = 1\nIf Count Then"_s);
    EXPECT_FALSE(script->Compile(errors));
    EXPECT_EQ(probe->count, 0);
    script->SetLanguage(u"PerlScript"_s);
    EXPECT_FALSE(script->Compile(errors));
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].contains(u"SyntaxError"_s)) << qPrintable(errors[0]);
    EXPECT_EQ(errors[1], u"Expected 'End If' (line 2, pos 14)"_s);
    EXPECT_EQ(errors[2], Messages::Format(u"ERR_PY_SCRIPT_LANGUAGE_NOT_AVAILABLE"_s, {u"PerlScript"_s}));

    const CPtr<IScriptUnit> unit = MakeObject<CScriptUnit>();
    unit->SetText(u"function ok() {}\nwhile (true) {}"_s);
    EXPECT_TRUE(unit->Compile(errors));
    unit->SetText(u"function bad( {"_s);
    EXPECT_FALSE(unit->Compile(errors));
}

TEST_F(ScriptHostTest, VBScriptReachesTheSameObjectsAndModulesAsJScript)
{
    const QString vb = u"VBScript"_s;
    EXPECT_EQ(Run(u"Count = 5\ncount = COUNT + 1\nLog \"a\"\nLog \"b\", 2\nLog Join(Names, \"+\")"_s, u"T"_s, vb),
              QString());
    EXPECT_EQ(probe->count, 6);
    EXPECT_EQ(probe->log, (QStringList{u"a/7"_s, u"b/2"_s, u"a+b/7"_s}));
    EXPECT_EQ(Run(u"\nFail"_s, u"First"_s, vb),
              u"First: "_s + Messages::Text(u"ERR_PY_OBJECT_DELETED"_s) + u" (line 2, pos 1)"_s);
    EXPECT_EQ(Run(u"Log"_s, u"First"_s, vb), u"First: Wrong number of arguments 'Log'. (line 1, pos 1)"_s);
    EXPECT_EQ(Run(u"x = 1 +"_s, u"First"_s, vb), u"First: Expected expression (line 1, pos 8)"_s);

    space->SetTimeout(300);
    EXPECT_EQ(Run(u"Do\nLoop"_s, u"T"_s, vb), Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s));
    EXPECT_EQ(Run(u"Count = 3"_s, u"T"_s, vb), QString());
    EXPECT_EQ(probe->count, 3);

    // A module in VBScript serves scripts of both languages.
    const CPtr<IScriptUnit> unit = MakeObject<CScriptUnit>();
    unit->SetLanguage(vb);
    unit->SetText(u"Dim calls\nFunction Twice(x)\ncalls = calls + 1\nTwice = x * 2\nEnd Function"_s);
    space->AddNamedObject(u"GlobalModule"_s, unit->GetDispatch());
    EXPECT_EQ(Run(u"Count = GlobalModule.Twice(21) + GlobalModule.calls;"_s), QString());
    EXPECT_EQ(probe->count, 43);
    EXPECT_EQ(Run(u"Count = GlobalModule.Twice(1) + GlobalModule.Calls"_s, u"T"_s, vb), QString());
    EXPECT_EQ(probe->count, 4);
}

// A script's error handling sees the error of a module's procedure as it was raised; where the error ends the
// script, the message tells where in the module it arose.
TEST_F(ScriptHostTest, AnErrorRaisedInTheGlobalModuleReachesTheCallerAsRaised)
{
    const QString vb = u"VBScript"_s;
    const CPtr<IScriptUnit> unit = MakeObject<CScriptUnit>();
    unit->SetLanguage(vb);
    unit->SetText(u"Sub Refuse(why)\n  Err.Raise 1001, \"Module\", \"Refused: \" & why\nEnd Sub\n"
                  u"Sub Pass(why)\n  Refuse why\nEnd Sub"_s);
    space->AddNamedObject(u"GlobalModule"_s, unit->GetDispatch());
    EXPECT_EQ(Run(u"On Error Resume Next\nGlobalModule.Refuse \"no\"\nLog Err.Number & \" \" & Err.Description\n"
                  u"Err.Clear\nGlobalModule.Pass \"again\"\nLog Err.Description"_s,
                  u"Test"_s, vb),
              QString());
    EXPECT_EQ(Run(u"try { GlobalModule.Refuse('no'); } catch (e) { Log(e.description + '|' + e.message); }"_s),
              QString());
    EXPECT_EQ(probe->log,
              (QStringList{u"1001 Refused: no/7"_s, u"Refused: again/7"_s, u"Refused: no|Refused: no/7"_s}));

    EXPECT_EQ(Run(u"\nGlobalModule.Refuse \"stop\""_s, u"Event"_s, vb),
              u"Event: GlobalModule: Refused: stop (line 2, pos 3) (line 2, pos 1)"_s);
    EXPECT_EQ(Run(u"\nGlobalModule.Refuse('stop');"_s, u"Event"_s),
              u"Event: GlobalModule: Refused: stop (line 2, pos 3) (line 2)"_s);
    // A script that passes the error on unhandled passes it on as raised, too.
    probe->nested = space->CreateScript({});
    probe->nested->SetLanguage(vb);
    probe->nested->SetText(u"GlobalModule.Refuse \"inner\""_s);
    EXPECT_EQ(Run(u"On Error Resume Next\nRunNested\nLog Err.Description"_s, u"Outer"_s, vb), QString());
    EXPECT_EQ(probe->log.last(), u"Refused: inner/7"_s);
}

TEST_F(ScriptHostTest, SpacesAreSharedWhileHeldAndProceduresAreNamedInOrder)
{
    EXPECT_EQ(environment.GetSpace(u"Main"_s), space);
    EXPECT_EQ(environment.FindSpace(u"Main"_s), space);
    EXPECT_EQ(environment.FindSpace({}), nullptr);
    CPtr<IScript> first = space->CreateScript({});
    CPtr<IScript> second = space->CreateScript({});
    for (const CPtr<IScript>& s : {first, second}) {
        QStringList errors;
        s->SetText(u"Count++;"_s);
        EXPECT_TRUE(s->Compile(errors));
    }
    EXPECT_EQ(static_cast<CScript*>(first.Get())->GetProcedureName(), u"Main1"_s);
    EXPECT_EQ(static_cast<CScript*>(second.Get())->GetProcedureName(), u"Main2"_s);
    const CPtr<IScriptSpace> exportSpace = environment.GetSpace(u"Export"_s);
    EXPECT_TRUE(dynamic_cast<CExportScriptSpace*>(exportSpace.Get()));
    first.Release();
    second.Release();
    space.Release();
    EXPECT_EQ(environment.FindSpace(u"Main"_s), nullptr);
}

TEST_F(ScriptHostTest, ValueObjectsFollowTheirRules)
{
    CMap<CUnicodeString, CUnicodeString> map;
    const CPtr<CScriptProperties> properties = MakeObject<CScriptProperties>(map);
    const CPtr<CScriptResult> result = MakeObject<CScriptResult>();
    space->AddNamedObject(u"Props"_s, properties);
    space->AddNamedObject(u"Res"_s, result);
    EXPECT_EQ(Run(u"Log(String(Props.Names) + Props.IsEmpty); Props.Set(' a', '1'); Props.Set('b', '2');"
                  u"Log(Props.has('a') + ',' + Props.has(' a') + ',' + Props('b'));"
                  u"Res.Succeeded = false; Res.ErrorMessage = 'why';"_s),
              QString());
    EXPECT_EQ(probe->log, (QStringList{u"undefinedtrue/7"_s, u"false,true,2/7"_s}));
    EXPECT_FALSE(result->Succeeded);
    EXPECT_EQ(result->ErrorMessage, u"why"_s);
    const struct
    {
        QString text;
        QString id;
    } failures[] = {
        {u"Props.Set('  ', 'x');"_s, u"ERR_PY_SCRIPT_PROPERTY_NAME_EMPTY"_s},
        {u"Props.Delete('B');"_s, u"ERR_PY_SCRIPT_PROPERTY_ABSENT"_s},
        {u"Props('c');"_s, u"ERR_PY_SCRIPT_PROPERTY_ABSENT"_s},
    };
    for (const auto& f : failures)
        EXPECT_TRUE(Run(f.text).contains(Messages::Format(f.id, {u"B"_s}).left(12))) << qPrintable(f.text);
    properties->MarkDeleted();
    EXPECT_TRUE(Run(u"Props.IsEmpty;"_s).contains(Messages::Text(u"ERR_PY_OBJECT_DELETED"_s)));
    EXPECT_EQ(map.GetCount(), 2);
}

TEST_F(ScriptHostTest, AMethodGetsTheArgumentsAsWrittenLeftOutOrUndefined)
{
    // The probe's Log counts an Empty argument as left out; the dictionary's Add keeps an Empty item.
    const struct
    {
        QString call;
        QString logged; // empty when the call fails
    } cases[] = {
        {u"Log('a')"_s, u"a/7"_s},
        {u"Log('a', 3)"_s, u"a/3"_s},
        {u"var f = this.Log; f('a', 4)"_s, u"a/4"_s},
        {u"Log('a', undefined)"_s, u"a/7"_s},
        {u"Log()"_s, QString()},
        {u"Log('a', 1, 2)"_s, QString()},
        {u"Log('a', undefined, undefined)"_s, QString()},
        {u"Log('a', 1, 2, 3)"_s, QString()},
        {u"d.Add('k', undefined); Log('' + d.Count)"_s, u"1/7"_s},
        {u"d.Add.call(d, 'k', undefined); Log('' + d.Count)"_s, u"1/7"_s},
        {u"d.Add('k')"_s, QString()},
        {u"d.Add.call(d, 'k')"_s, QString()},
        {u"d.Add('k', 1, undefined)"_s, QString()},
        {u"d.Add('k', 1, 2, 3, 4, 5)"_s, QString()},
        {u"Log(undefined)"_s, QString()},
        {u"Log.apply(this, ['a', 5])"_s, u"a/5"_s},
        {u"d.add('k', 1); d.ADD('j', 2); log('' + d.Count)"_s, u"2/7"_s},
        {u"var f = d.Exists; d.Add('k', 1); Log('' + f('k') + f('j'))"_s, u"truefalse/7"_s},
    };
    for (const auto& c : cases) {
        probe->log.clear();
        const QString error = Run(u"var d = new ActiveXObject('Scripting.Dictionary');\n"_s + c.call + u";"_s);
        EXPECT_EQ(error.isEmpty(), !c.logged.isEmpty()) << qPrintable(c.call) << ": " << qPrintable(error);
        EXPECT_EQ(probe->log, c.logged.isEmpty() ? QStringList() : QStringList{c.logged}) << qPrintable(c.call);
    }
}

TEST_F(ScriptHostTest, CollectionsAreEnumeratedAsInJScript)
{
    EXPECT_EQ(Run(u"for (var e = new Enumerator(this); !e.atEnd(); e.moveNext()) Log(e.item());\n"
                  u"for (var x of this) Log(x + '!');"_s),
              QString());
    EXPECT_EQ(probe->log, (QStringList{u"x/7"_s, u"y/7"_s, u"x!/7"_s, u"y!/7"_s}));
}

TEST_F(ScriptHostTest, ScriptsMadeByClassNameShareTheAnonymousSpaceAndRecompileOnlyOnChange)
{
    const CPtr<IScript> first = CreateObject<IScript>(ScriptHostClass::Script);
    const CPtr<IScript> second = CreateObject<IScript>(ScriptHostClass::Script);
    ASSERT_TRUE(first && second);
    first->SetText(u"Count = Count + 1;"_s);
    second->SetText(u"Count = Count + 10;"_s);
    first->Run(CPtr<IDispatch>(probe.Get()), {});
    second->Run(CPtr<IDispatch>(probe.Get()), {});
    const auto* one = static_cast<CScript*>(first.Get());
    EXPECT_EQ(one->GetProcedureName(), u"Script1"_s);
    EXPECT_EQ(static_cast<CScript*>(second.Get())->GetProcedureName(), u"Script2"_s);
    first->SetText(u"Count = Count + 1;"_s);
    first->SetText(u"Count = Count * 2;"_s);
    first->Run(CPtr<IDispatch>(probe.Get()), {});
    EXPECT_EQ(one->GetProcedureName(), u"Script1"_s);
    EXPECT_EQ(probe->count, 22);
    // An empty text runs nothing and compiles nothing.
    const CPtr<IScript> empty = CreateObject<IScript>(ScriptHostClass::Script);
    empty->Run(CPtr<IDispatch>(probe.Get()), {});
    EXPECT_TRUE(static_cast<CScript*>(empty.Get())->GetProcedureName().isEmpty());
}
