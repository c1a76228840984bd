// Speed of the script host: a JScript loop that reads a dispatch object's property through the bridge,
// a script compiled and run many times, and the loops that scripts run (arithmetic, string building, an
// array filled and summed, a dictionary, calls of a small function, a Do While loop, texts mixed with
// numbers, a property of the host read and written) in VBScript and in JScript, side by side with the
// VBScript/JScript time ratio of each, and the result of each loop checked the same in both languages.
// Then JScript as a window runs it (with a busy handler, which the window's engines are made under): a
// CPU-bound loop against the same loop in a bare QJSEngine, and calls of a host object's method against
// the same calls from VBScript. With --host-calls, only the rows of host calls run (=window: those in the
// window, =plain: the one outside a window).
#include "BenchSupport.h"
#include "BestTime.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/SharedDefs.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{
class CCounter : public CDispatchImpl
{
public:
    int32_t value = 1;
    // What a loop left in Result when it ended.
    CVariant result;
    // A property that loops read and write.
    CVariant total;

protected:
    const CMemberTable& Members() const override
    {
        static const CMemberTable table =
            CMembers<CCounter>()
                .Get(u"Value"_s, 1, [](CCounter& self) { return CVariant(self.value); })
                .Put(u"Result"_s, 2, VarType::Variant,
                     [](CCounter& self, const CVariant& value) { self.result = value; })
                .Get(u"Total"_s, 3, [](CCounter& self) { return self.total; })
                .Put(u"Total"_s, 3, VarType::Variant, [](CCounter& self, const CVariant& value) { self.total = value; })
                .Table();
        return table;
    }
};

// The window's busy handler, doing nothing: engines made while it is installed run as in the window.
class CIdleBusyHandler : public IScriptBusyHandler
{
public:
    void WhileBusy() override {}
    void BusyEnded() override {}
};

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    PointXdgAt(root.path());
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    CScriptingEnvironment environment;
    const CPtr<IScriptSpace> space = environment.GetSpace(u"Bench"_s);
    const CPtr<CCounter> counter = MakeObject<CCounter>();
    const QStringList arguments = app.arguments();
    const bool onlyHostCalls =
        std::ranges::any_of(arguments, [](const QString& a) { return a.startsWith(u"--host-calls"_s); });
    const bool windowRows = !arguments.contains(u"--host-calls=plain"_s);
    const bool plainRow = !arguments.contains(u"--host-calls=window"_s);
    try {
        // A compiled script of a loop, run once to warm it up.
        const auto prepared = [&](const char* language, const QString& text) {
            const CPtr<IScript> script = space->CreateScript({});
            script->SetLanguage(QString::fromLatin1(language));
            script->SetText(text);
            script->Run(CPtr<IDispatch>(counter.Get()), {});
            return script;
        };
        if (!onlyHostCalls) {
            constexpr int kRuns = 10000;
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRuns; ++i) {
                const CPtr<IScript> script = space->CreateScript({});
                script->SetText(u"var x = Value + "_s + QString::number(i) + u";"_s);
                script->Run(CPtr<IDispatch>(counter.Get()), {});
            }
            const double runSeconds = Seconds(start);
            std::printf("compile and run: %d scripts in %.3f s (%.0f per second)\n", kRuns, runSeconds,
                        kRuns / runSeconds);

            constexpr int kCalls = 1000000;
            const CPtr<IScript> loop = space->CreateScript({});
            loop->SetText(u"var s = 0; for (var i = 0; i < "_s + QString::number(kCalls) + u"; i++) s += Value;"_s);
            start = std::chrono::steady_clock::now();
            loop->Run(CPtr<IDispatch>(counter.Get()), {});
            const double callSeconds = Seconds(start);
            std::printf("property calls: %d in %.3f s\n", kCalls, callSeconds);
            std::printf("calls per second: %.0f\n", kCalls / callSeconds);

            // The loops that scripts run, the same in both languages, side by side, each ending with its result in
            // t: the goal is no VBScript row above 2x its JScript row, and their geometric mean at most 1x.
            constexpr int kPasses = 1000000;
            const QString passes = QString::number(kPasses);
            const QString tenth = QString::number(kPasses / 10);
            const QString rounds = QString::number(kPasses / 1000);
            const struct
            {
                const char* name;
                QString javaScript;
                QString vbScript;
            } loops[] = {
                {"arithmetic",
                 u"var t = 0;\nfor (var i = 0; i < "_s + passes +
                     u"; i++) {\n  t = (t + i * 3 - (i % 7)) % 1000003;\n}"_s,
                 u"t = 0\nFor i = 0 To "_s + passes + u" - 1\n  t = (t + i * 3 - (i Mod 7)) Mod 1000003\nNext"_s},
                {"string building",
                 u"var s = '';\nfor (var i = 0; i < "_s + passes + u"; i++) {\n  s = s + 'x';\n}\nif (s.length != "_s +
                     passes + u") throw 'wrong';\nvar t = s.length;"_s,
                 u"s = \"\"\nFor i = 1 To "_s + passes + u"\n  s = s & \"x\"\nNext\nIf Len(s) <> "_s + passes +
                     u" Then Err.Raise 5\nt = Len(s)"_s},
                {"array fill, sum",
                 u"var a = new Array(1000);\nvar t = 0;\nfor (var r = 0; r < "_s + rounds +
                     u"; r++) {\n"_s
                     u"  for (var i = 0; i < 1000; i++) a[i] = i + r;\n  for (var i = 0; i < 1000; i++) t = (t + a[i]) % 1000003;\n}"_s,
                 u"Dim a(999)\nt = 0\nFor r = 0 To "_s + rounds +
                     u" - 1\n"_s
                     u"  For i = 0 To 999 : a(i) = i + r : Next\n  For i = 0 To 999 : t = (t + a(i)) Mod 1000003 : Next\nNext"_s},
                {"dictionary",
                 u"var d = {};\nvar t = 0;\nfor (var i = 0; i < "_s + tenth +
                     u"; i++) {\n"_s
                     u"  d['k' + (i % 1000)] = i;\n  t = t + d['k' + (i % 500)];\n}"_s,
                 u"Set d = CreateObject(\"Scripting.Dictionary\")\nt = 0\nFor i = 0 To "_s + tenth +
                     u" - 1\n"_s
                     u"  d(\"k\" & (i Mod 1000)) = i\n  t = t + d(\"k\" & (i Mod 500))\nNext"_s},
                {"function calls",
                 u"function twice(x) { return x * 2 + 1; }\nvar t = 0;\nfor (var i = 0; i < "_s + tenth +
                     u"; i++) {\n"_s
                     u"  t = (t + twice(i)) % 1000003;\n}"_s,
                 u"Function Twice(x)\n  Twice = x * 2 + 1\nEnd Function\nt = 0\nFor i = 0 To "_s + tenth +
                     u" - 1\n"_s
                     u"  t = (t + Twice(i)) Mod 1000003\nNext"_s},
                {"do while",
                 u"var t = 0;\nvar i = 0;\nwhile (i < "_s + passes +
                     u") {\n  t = (t + i * 3) % 1000003;\n  i = i + 1;\n}"_s,
                 u"t = 0\ni = 0\nDo While i < "_s + passes + u"\n  t = (t + i * 3) Mod 1000003\n  i = i + 1\nLoop"_s},
                {"strings, integers",
                 u"var t = 0;\nfor (var i = 0; i < "_s + tenth +
                     u"; i++) {\n  var s = 'k' + (i % 100);\n"_s
                     u"  if (s == 'k7') t = t + 100;\n  t = t + s.length + i % 3;\n}"_s,
                 u"t = 0\nFor i = 0 To "_s + tenth +
                     u" - 1\n  s = \"k\" & (i Mod 100)\n"_s
                     u"  If s = \"k7\" Then t = t + 100\n  t = t + Len(s) + i Mod 3\nNext"_s},
                {"host property",
                 u"var t = 0;\nTotal = 0;\nfor (var i = 0; i < "_s + tenth +
                     u"; i++) {\n  Total = Total + Value;\n}\nt = Total;"_s,
                 u"t = 0\nTotal = 0\nFor i = 0 To "_s + tenth + u" - 1\n  Total = Total + Value\nNext\nt = Total"_s},
            };
            // The loop's result t, which a run of its own hands to the host (a script that sets a host property
            // runs its loop differently in JScript).
            const auto result = [&](const char* language, const QString& text) {
                const bool vbScript = QString::fromLatin1(language) == u"VBScript"_s;
                counter->result = CVariant();
                prepared(language, text + (vbScript ? u"\nResult = t"_s : u"\nResult = t;"_s));
                return counter->result.ChangeType(VarType::Double).DoubleValue();
            };
            const auto milliseconds = [&](const CPtr<IScript>& script) {
                const auto begin = std::chrono::steady_clock::now();
                script->Run(CPtr<IDispatch>(counter.Get()), {});
                return Seconds(begin) * 1000.0;
            };
            constexpr double kRowGoal = 2.0;
            constexpr double kMeanGoal = 1.0;
            constexpr int kRounds = 7;
            std::printf("%d rounds each, the languages taking turns; median [least-most] in ms; ratio of the medians\n",
                        kRounds);
            std::printf("%-18s %24s %24s %7s %10s\n", "loop", "JScript ms", "VBScript ms", "ratio", "goal 2x");
            double logSum = 0;
            for (const auto& loop : loops) {
                const CPtr<IScript> js = prepared("JavaScript", loop.javaScript);
                const CPtr<IScript> vb = prepared("VBScript", loop.vbScript);
                CTimeSpread jsTimes;
                CTimeSpread vbTimes;
                for (int round = 0; round < kRounds; ++round) {
                    vbTimes.Add(milliseconds(vb));
                    jsTimes.Add(milliseconds(js));
                }
                const double ratio = vbTimes.Median() / jsTimes.Median();
                logSum += std::log(ratio);
                const QString jsText = u"%1 [%2-%3]"_s.arg(jsTimes.Median(), 0, 'f', 1)
                                           .arg(jsTimes.Least(), 0, 'f', 1)
                                           .arg(jsTimes.Most(), 0, 'f', 1);
                const QString vbText = u"%1 [%2-%3]"_s.arg(vbTimes.Median(), 0, 'f', 1)
                                           .arg(vbTimes.Least(), 0, 'f', 1)
                                           .arg(vbTimes.Most(), 0, 'f', 1);
                std::printf("%-18s %24s %24s %7.2f %10s\n", loop.name, qPrintable(jsText), qPrintable(vbText), ratio,
                            ratio <= kRowGoal ? "met" : "missed");
                const double jsResult = result("JavaScript", loop.javaScript);
                const double vbResult = result("VBScript", loop.vbScript);
                if (jsResult != vbResult) {
                    std::fprintf(stderr, "%s: JScript's result %.0f differs from VBScript's %.0f\n", loop.name,
                                 jsResult, vbResult);
                    return 1;
                }
            }
            const double mean = std::exp(logSum / double(std::size(loops)));
            std::printf("geometric mean of the ratios: %.2f (goal <= %.1f: %s)\n", mean, kMeanGoal,
                        mean <= kMeanGoal ? "met" : "missed");
        }

        CIdleBusyHandler idle;
        SetScriptBusyHandler(&idle);
        const CPtr<IScriptSpace> window = environment.GetSpace(u"Window"_s);
        const auto windowScript = [&](const char* language, const QString& text) {
            const CPtr<IScript> script = window->CreateScript({});
            script->SetLanguage(QString::fromLatin1(language));
            script->SetText(text);
            script->Run(CPtr<IDispatch>(counter.Get()), {});
            return script;
        };

        if (!onlyHostCalls) {
            // A CPU-bound loop on one line, as the window's engine runs it and as a bare engine runs the same code
            // as a function (which both compile to machine code once they have run it a few times).
            const QString spin =
                u"var t = 0; for (var i = 0; i < 20000000; i++) { t = (t + i * 3) % 1000003; } return t;"_s;
            const CPtr<IScript> windowSpin = windowScript("JavaScript", spin);
            QJSEngine bare;
            QJSValue bareSpin = bare.evaluate(u"(function () {"_s + spin + u"})"_s);
            bareSpin.call();
            const CPairedSpread spinTimes = AlternatingSpread(
                [&] { windowSpin->Run(CPtr<IDispatch>(counter.Get()), {}); }, [&] { bareSpin.call(); }, 9);
            PrintSpreadRow("CPU-bound JScript loop, window's engine", "bare QJSEngine", spinTimes, 1.2);
        }

        // Calls of a host object's method: JScript in the window's engine and outside a window, VBScript.
        constexpr int kExists = 50000;
        const QString exists = QString::number(kExists);
        const QString jsExists = u"var d = new ActiveXObject('Scripting.Dictionary'); d.Add('a', 1); var t = 0;\n"_s
                                 u"for (var i = 0; i < "_s +
                                 exists + u"; i++) { if (d.Exists('a')) t++; }"_s;
        const QString vbExists = u"Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1\nt = 0\n"_s
                                 u"For i = 1 To "_s +
                                 exists + u"\n  If d.Exists(\"a\") Then t = t + 1\nNext"_s;
        const CPtr<IScript> windowExists = windowScript("JavaScript", jsExists);
        const CPtr<IScript> vbExistsScript = windowScript("VBScript", vbExists);
        if (windowRows) {
            const CPairedSpread existsTimes =
                AlternatingSpread([&] { windowExists->Run(CPtr<IDispatch>(counter.Get()), {}); },
                                  [&] { vbExistsScript->Run(CPtr<IDispatch>(counter.Get()), {}); }, 9);
            PrintSpreadRow("host call from JScript in the window: 50,000 d.Exists", "VBScript", existsTimes, 3.0);
            // The same calls of a host object that only the window's thread may call: each crosses to it.
            const QString jsValue = u"var t = 0;\nfor (var i = 0; i < "_s + exists + u"; i++) { t = t + Value; }"_s;
            const QString vbValue = u"t = 0\nFor i = 1 To "_s + exists + u"\n  t = t + Value\nNext"_s;
            const CPtr<IScript> windowValue = windowScript("JavaScript", jsValue);
            const CPtr<IScript> vbValueScript = windowScript("VBScript", vbValue);
            const CPairedSpread valueTimes =
                AlternatingSpread([&] { windowValue->Run(CPtr<IDispatch>(counter.Get()), {}); },
                                  [&] { vbValueScript->Run(CPtr<IDispatch>(counter.Get()), {}); }, 9);
            PrintSpreadRow("host call from JScript in the window: 50,000 reads of the window's object", "VBScript",
                           valueTimes, 0);
        }
        SetScriptBusyHandler(nullptr);
        if (plainRow) {
            const CPtr<IScript> plainExists = prepared("JavaScript", jsExists);
            const CPairedSpread plainTimes =
                AlternatingSpread([&] { plainExists->Run(CPtr<IDispatch>(counter.Get()), {}); },
                                  [&] { vbExistsScript->Run(CPtr<IDispatch>(counter.Get()), {}); }, 9);
            PrintSpreadRow("50,000 d.Exists calls, JScript outside a window", "VBScript", plainTimes, 3.0);
        }
    } catch (const CException& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.GetMessage()));
        return 1;
    }
    return 0;
}
