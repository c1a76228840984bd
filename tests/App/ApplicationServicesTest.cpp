/*
 * Checks that CApplicationServices keeps the program's shared registrations and services for its
 * own lifetime. The tests build it in an inner block, call Start, and look at the shared state
 * again once the block has destroyed it. Two tables list what must appear and vanish, and
 * recording sinks show where warnings go at each stage.
 */
#include "App/ApplicationServices.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/ScanSupport.h"
#include "Support/TempHomeTest.h"
#include "Workspace/ExportTasks/ExportResultReader.h"
#include "Workspace/ExportTasks/ExportTaskWriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class CListWarnings : public IWarningSink
{
public:
    void ShowWarning(const CUnicodeString& text) override { warnings.append(text); }
    QStringList warnings;
};

// A class of each module that the start-up registers.
const QString StartUpClasses[] = {
    u"Image.ImageServices"_s,
    u"Image.ExtensionsManager"_s,
    u"FormAnalyzer"_s,
    u"EmptyPageDetectionParams"_s,
    u"BarcodePageAnalyzer"_s,
    u"Imbrl.Imbrel"_s,
    u"Imbrl.ScanSettings"_s,
    u"Properties.BinaryProperty"_s,
    u"Properties.StandalonePropertySet"_s,
    u"ScriptingSupport.ScriptingEnvironment"_s,
    u"ScriptingSupport.Script"_s,
    u"ScriptingSupport.ScriptUnit"_s,
    u"ScriptingSupport.ExportScriptModule"_s,
};

struct CService
{
    const char* name;
    // The result is dropped: only whether the call throws tells if the service is set.
    std::function<void()> ask;
};

// The services the start-up sets, each as the workstation asks for it.
const CService StartUpServices[] = {
    {"scan support", [] { GetScanSupport(); }},
    {"export task writer", [] { GetExportTaskWriter(); }},
    {"export result reader", [] { GetExportResultReader(); }},
};

class ApplicationServicesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Class registrations are shared by the whole process, so ones left by an earlier test
        // would fail the first ExpectNothingSet.
        UnregisterAllCreateObjectFunctions();
    }
    void TearDown() override
    {
        UnregisterAllCreateObjectFunctions();
        TempHomeTest::TearDown();
    }

    static void ExpectNothingSet()
    {
        for (const QString& name : StartUpClasses)
            EXPECT_FALSE(IsObjectClassRegistered(name)) << name.toStdString();
        for (const CService& service : StartUpServices)
            EXPECT_THROW(service.ask(), CInternalError) << service.name;
    }

    CListWarnings sink;
};
} // namespace

TEST_F(ApplicationServicesTest, StartUpSetsEveryServiceAndExitClearsThemAgain)
{
    ExpectNothingSet();
    {
        CApplicationServices services(sink);
        // Construction alone must already direct warnings to the sink, before Start runs.
        Warning(u"before start-up"_s);
        services.Start(nullptr);
        for (const QString& name : StartUpClasses)
            EXPECT_TRUE(IsObjectClassRegistered(name)) << name.toStdString();
        for (const CService& service : StartUpServices)
            EXPECT_NO_THROW(service.ask()) << service.name;
        Warning(u"running"_s);
    }
    ExpectNothingSet();
    Warning(u"after exit"_s);
    // The exact list proves two things: Start warned of nothing itself, and "after exit" no longer
    // reached this sink.
    EXPECT_EQ(sink.warnings, QStringList({u"before start-up"_s, u"running"_s}));
}

TEST_F(ApplicationServicesTest, ExitRestoresTheWarningSinkThatWasSetBefore)
{
    CListWarnings outer;
    // The replaced sink is kept because outer is a local: it must be unset before the test
    // returns, or later warnings would go to a destroyed object.
    IWarningSink* previous = SetWarningSink(&outer);
    {
        CApplicationServices services(sink);
        services.Start(nullptr);
    }
    Warning(u"after exit"_s);
    SetWarningSink(previous);
    EXPECT_EQ(outer.warnings, QStringList{u"after exit"_s});
    EXPECT_TRUE(sink.warnings.isEmpty());
}
