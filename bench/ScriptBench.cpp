// Speed of the script host: a JScript loop that reads a dispatch object's property through the bridge,
// a script compiled and run many times, and the same loop (string building, arithmetic, a property of
// the host per pass) in VBScript and in JScript. Prints the VBScript/JScript time ratio last.
#include "BenchSupport.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/ScriptingSupport/DispatchImpl.h"
#include "Shared/SharedDefs.h"
#include "Shared/ScriptingSupport/Script.h"
#include "Shared/ScriptingSupport/ScriptingEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{
class CCounter : public CDispatchImpl
{
public:
    int32_t value = 1;

protected:
    const CMemberTable& Members() const override
    {
        static const CMemberTable table =
            CMembers<CCounter>().Get(u"Value"_s, 1, [](CCounter& self) { return CVariant(self.value); }).Table();
        return table;
    }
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
    try {
        constexpr int kRuns = 10000;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRuns; ++i) {
            const CPtr<IScript> script = space->CreateScript({});
            script->SetText(u"var x = Value + "_s + QString::number(i) + u";"_s);
            script->Run(CPtr<IDispatch>(counter.Get()), {});
        }
        const double runSeconds = Seconds(start);
        std::printf("compile and run: %d scripts in %.3f s (%.0f per second)\n", kRuns, runSeconds, kRuns / runSeconds);

        constexpr int kCalls = 1000000;
        const CPtr<IScript> loop = space->CreateScript({});
        loop->SetText(u"var s = 0; for (var i = 0; i < "_s + QString::number(kCalls) + u"; i++) s += Value;"_s);
        start = std::chrono::steady_clock::now();
        loop->Run(CPtr<IDispatch>(counter.Get()), {});
        const double callSeconds = Seconds(start);
        std::printf("property calls: %d in %.3f s\n", kCalls, callSeconds);
        std::printf("calls per second: %.0f\n", kCalls / callSeconds);

        constexpr int kPasses = 1000000;
        const QString passes = QString::number(kPasses);
        const struct
        {
            const char* language;
            QString text;
        } loops[] = {
            {"JavaScript", u"var s = ''; var t = 0;\n"_s
                           u"for (var i = 0; i < "_s + passes + u"; i++) {\n"_s
                           u"  t = t + i * 2 % 7; s = s + 'x'; if (s.length > 100) s = ''; t = t + Value;\n}"_s},
            {"VBScript", u"s = \"\" : t = 0\n"_s
                         u"For i = 0 To "_s + passes + u" - 1\n"_s
                         u"  t = t + i * 2 Mod 7 : s = s & \"x\" : If Len(s) > 100 Then s = \"\"\n"_s
                         u"  t = t + Value\nNext"_s},
        };
        double seconds[2] = {};
        for (int i = 0; i < 2; ++i) {
            const CPtr<IScript> script = space->CreateScript({});
            script->SetLanguage(QString::fromLatin1(loops[i].language));
            script->SetText(loops[i].text);
            script->Run(CPtr<IDispatch>(counter.Get()), {});  // compiled and warmed up once
            start = std::chrono::steady_clock::now();
            script->Run(CPtr<IDispatch>(counter.Get()), {});
            seconds[i] = Seconds(start);
            std::printf("%s loop: %d passes in %.3f s\n", loops[i].language, kPasses, seconds[i]);
        }
        std::printf("VBScript/JScript time ratio: %.2f\n", seconds[1] / seconds[0]);
    } catch (const CException& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.GetMessage()));
        return 1;
    }
    return 0;
}
