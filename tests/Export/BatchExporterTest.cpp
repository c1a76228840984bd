/*
 * Runs CBatchExporter over a small batch against a fake destination that writes its calls into a
 * list and fails where a script tells it to. The exporter walks the batch, calls the sender item
 * by item and page by page, and turns failures into questions to the callback, whose queued
 * answers steer the rest of the walk. The tests compare the joined call log, the item numbers
 * reported, the set of exported numbers and the questions asked. The log and the script belong to
 * the fixture and are shared by its senders, so loops must reset them per case. The last test
 * leaves the fake out and exports through real script code.
 */
#include "Export/BatchExporter.h"
#include "Export/ExportScriptSamples.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingScriptDialogs.h"
#include "Support/RecordingWarningSink.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
// How the fake destination behaves.
struct CFakeSenderScript
{
    // Calls that fail the first time they are made, with the failure's text.
    QHash<QString, QString> failOnce;
    // What ExportPage answers.
    bool pagesComplete = false;
    // What EndItem answers, call by call; true once the list is used up.
    QList<bool> endItemResults;
    // Every item goes in transit at EndItem and arrives with CompleteTransit ("Arrive:<name>").
    bool transit = false;
};

// Records the calls of the exporter as "Begin", "Item:<name>", "Page:<name>", "End", "Finish", "Abandon",
// "Reset".
class CFakeSender : public IDestinationSender
{
public:
    // Both arguments are kept as references to fixture members, so the log survives the sender and
    // a failure used up stays used up for a later one.
    CFakeSender(QStringList& calls, CFakeSenderScript& script) : m_calls(calls), m_script(script) {}

    void Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove) override
    {
        // Logged first: when Begin is told to fail, the result path is left unset.
        Call(u"Begin"_s);
        resultPath = u"/export/Batch"_s;
        itemToRemove.clear();
    }
    void Prepare() override { Call(u"Prepare"_s); }
    void BeginItem(CWorkspaceItem* item) override
    {
        // The name is remembered because EndItem() gets no item and needs it to put the item in
        // transit.
        m_item = item->GetName();
        Call(u"Item:"_s + m_item);
    }
    bool ExportPage(CPage* page) override
    {
        Call(u"Page:"_s + page->GetName());
        // True means that the page is complete by itself and is reported under its own number;
        // false leaves it to the number of the item it belongs to.
        return m_script.pagesComplete;
    }
    bool EndItem() override
    {
        Call(u"End"_s);
        // An item joins the queue after its "End" has been logged, so an End that fails leaves
        // nothing in transit. The false tells the exporter that the item is not complete yet.
        if (m_script.transit) {
            m_transit << m_item;
            return false;
        }
        // False holds the item back until a later call answers true. With {false, false, true}
        // Page 1 and Page 2 are counted together with Page 3, and the used-up list then answers
        // true for D and Page 7.
        return m_script.endItemResults.isEmpty() || m_script.endItemResults.takeFirst();
    }
    bool IsItemInTransit() const override { return !m_transit.isEmpty(); }
    void CompleteTransit() override
    {
        // The oldest item arrives first. The queue must not be empty, so callers check
        // IsItemInTransit() beforehand.
        const QString item = m_transit.takeFirst();
        try {
            Call(u"Arrive:"_s + item);
        } catch (const CException&) {
            // A failed arrival drops the items sent after it as well, since the exporter goes back
            // to the failed one and sends those again. Without this their old entries would arrive
            // a second time.
            m_transit.clear();
            throw;
        }
    }
    void Finish() override { Call(u"Finish"_s); }
    CUnicodeString AbandonItem() override
    {
        Call(u"Abandon"_s);
        return u"/export/Batch/left"_s;
    }
    void Reset() override { Call(u"Reset"_s); }

private:
    void Call(const QString& call)
    {
        // The call is logged before it fails, so a failing call still appears in the expected
        // logs.
        m_calls << call;
        if (m_script.failOnce.contains(call))
            GenerateCheck(u"ERR_PY_FROM_STRING"_s, m_script.failOnce.take(call));
    }

    QStringList& m_calls;
    CFakeSenderScript& m_script;
    QString m_item;
    QStringList m_transit;
};

CHashTable<int32_t> SetOf(std::initializer_list<int32_t> numbers)
{
    CHashTable<int32_t> set;
    for (const int32_t n : numbers)
        set.Add(n);
    return set;
}

// A batch whose items take these numbers: Page 1 (1), Page 2 (2), Page 3 (3), document D (4) with Page 4,
// Page 5 and Page 6 (5, 6, 7), the empty document E (8) and Page 7 (9).
class BatchExporterTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // The order of creation fixes the names and numbers that the expected logs rely on; adding
        // an item in between would shift both.
        batch = NewBatch(u"Batch"_s);
        for (int i = 0; i < 3; ++i)
            NewPage(batch);
        CDocument* document = NewDocument(batch, u"D"_s);
        for (int i = 0; i < 3; ++i)
            NewPage(document);
        NewDocument(batch, u"E"_s);
        NewPage(batch);
    }

    std::unique_ptr<CBatchExporter> MakeExporter()
    {
        auto exporter = std::make_unique<CBatchExporter>(batch, &exportCallback, 7);
        // The factory puts the fake in place of the real destination, whatever destination the
        // export names. It captures the fixture, so the exporter must not outlive the test.
        exporter->SetSenderFactory([this](CBatch&, int32_t, const CExportOptions&, int32_t) {
            return CPtr<IDestinationSender>(MakeObject<CFakeSender>(calls, script));
        });
        // An empty pump keeps the exporter from running real event handling between its steps.
        exporter->SetMessagePump([] {});
        return exporter;
    }

    bool Export(CBatchExporter& exporter, CHashTable<int32_t>& exported)
    {
        CUnicodeString resultPath;
        CUnicodeString itemToRemove;
        // The result path and the item to remove are dropped here, as the tests using this helper
        // look at the calls and the numbers.
        return exporter.Export(ExportDestination::Folder, options, resultPath, exported, itemToRemove);
    }

    CBatch* batch = nullptr;
    CExportOptions options;
    QStringList calls;
    CFakeSenderScript script;
};

// The calls of a walk in which nothing fails, without the opening and closing ones. The empty
// document E has no call here, yet its number 8 is reported as exported.
const QString AllItems = u"Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Item:Page 3,Page:Page 3,End,"
                         u"Item:D,Page:Page 4,Page:Page 5,Page:Page 6,End,Item:Page 7,Page:Page 7,End"_s;
} // namespace

TEST_F(BatchExporterTest, WalksSkipsAndAnswersFailuresByTheOperatorsChoice)
{
    const struct
    {
        const char* name;
        // The numbers exported before this run. A document's own number covers its pages: with 4
        // present, Pages 4 to 6 are skipped. With 5 and 6 alone, D is begun again for Page 6, and
        // 7 and then 4 are reported.
        std::initializer_list<int32_t> initial;
        QHash<QString, QString> failOnce;
        // Used up in order, one per question. The failing Finish has no answer queued and ends as
        // an abort.
        QList<int32_t> answers;
        // It decides what an abandoned document keeps. When Page 5 fails and is ignored, Page 4
        // has already been counted as 5, while Page 6 is not tried and D's own number 4 stays out.
        bool pagesComplete;
        QList<bool> endItemResults;
        QString calls;
        // The order matters: with pages saved singly, a document's number follows those of its
        // pages, as in 5, 6, 7, 4.
        QList<int32_t> reported;
        // True needs the whole batch exported and finished. A retry that works still gives true,
        // an ignored item gives false, and so does a failing Finish although the items have been
        // counted.
        bool result;
        int questions;
    } cases[] = {
        {"everything exported before",
         {1, 2, 3, 4, 8, 9},
         {},
         {},
         false,
         {},
         u"Begin,Prepare,Finish,Reset"_s,
         {},
         true,
         0},
        {"documents saved whole",
         {},
         {},
         {},
         false,
         {},
         u"Begin,Prepare,"_s + AllItems + u",Finish,Reset"_s,
         {1, 2, 3, 4, 8, 9},
         true,
         0},
        {"pages saved one by one",
         {},
         {},
         {},
         true,
         {},
         u"Begin,Prepare,"_s + AllItems + u",Finish,Reset"_s,
         {1, 2, 3, 5, 6, 7, 4, 8, 9},
         true,
         0},
        {"items completed together",
         {},
         {},
         {},
         false,
         {false, false, true},
         u"Begin,Prepare,"_s + AllItems + u",Finish,Reset"_s,
         {1, 2, 3, 4, 8, 9},
         true,
         0},
        {"pages of a partly exported document",
         {5, 6},
         {},
         {},
         true,
         {},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Item:Page 3,Page:Page 3,End,"
         u"Item:D,Page:Page 6,End,Item:Page 7,Page:Page 7,End,Finish,Reset"_s,
         {1, 2, 3, 7, 4, 8, 9},
         true,
         0},
        {"retry of a loose page",
         {},
         {{u"Page:Page 2"_s, u"no room"_s}},
         {AbortRetryIgnore::Retry},
         false,
         {},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,Abandon,"_s +
             AllItems.mid(AllItems.indexOf(u"Item:Page 2"_s)) + u",Finish,Reset"_s,
         {1, 2, 3, 4, 8, 9},
         true,
         1},
        {"ignore in a document",
         {},
         {{u"Page:Page 5"_s, u"no room"_s}},
         {AbortRetryIgnore::Ignore},
         true,
         {},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Item:Page 3,Page:Page 3,End,"
         u"Item:D,Page:Page 4,Page:Page 5,Abandon,Item:Page 7,Page:Page 7,End,Finish,Reset"_s,
         {1, 2, 3, 5, 8, 9},
         false,
         1},
        {"abort",
         {},
         {{u"Page:Page 2"_s, u"no room"_s}},
         {AbortRetryIgnore::Abort},
         false,
         {},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,Abandon,Reset"_s,
         {1},
         false,
         1},
        {"retry of the whole export",
         {},
         {{u"Begin"_s, u"offline"_s}},
         {AbortRetryIgnore::Retry},
         false,
         {},
         u"Begin,Reset,Begin,Prepare,"_s + AllItems + u",Finish,Reset"_s,
         {1, 2, 3, 4, 8, 9},
         true,
         1},
        {"failing finish, aborted",
         {},
         {{u"Finish"_s, u"no room"_s}},
         {},
         false,
         {},
         u"Begin,Prepare,"_s + AllItems + u",Finish,Reset"_s,
         {1, 2, 3, 4, 8, 9},
         false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // The values follow the order of the script's members, and transit keeps its default of
        // false. The fake consumes copies, so the case table stays unchanged.
        script = {c.failOnce, c.pagesComplete, c.endItemResults};
        exportCallback.questions.clear();
        exportCallback.answers = c.answers;
        exportCallback.exportedItems.clear();
        CHashTable<int32_t> exported = SetOf(c.initial);

        const std::unique_ptr<CBatchExporter> exporter = MakeExporter();
        EXPECT_EQ(Export(*exporter, exported), c.result);

        EXPECT_EQ(calls.join(u','), c.calls);
        EXPECT_EQ(exportCallback.exportedItems, c.reported);
        // The set must end up holding what was there before plus what was reported. A hash table
        // has no order of its own, so both sides are sorted.
        QList<int32_t> expected = c.reported;
        for (const int32_t n : c.initial)
            expected << n;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Sorted(exported), expected);
        EXPECT_EQ(exportCallback.questions.size(), c.questions);
    }
}

// Items in transit count as exported once they arrived, in the order they ended; a failed arrival is asked
// about as the failure of its own item, which the walk goes back to, and comes before the failure of an
// item after it.
TEST_F(BatchExporterTest, ItemsInTransitCountOnceArrivedAndTheirFailuresAreTheirOwn)
{
    // One finished item stays in transit while the next is sent: Page 1 arrives after the End of
    // Page 2, and D after the End of Page 7. After the last item the queue is emptied before
    // Finish.
    const QString walk = u"Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Arrive:Page 1,"
                         u"Item:Page 3,Page:Page 3,End,Arrive:Page 2,"
                         u"Item:D,Page:Page 4,Page:Page 5,Page:Page 6,End,Arrive:Page 3,"
                         u"Item:Page 7,Page:Page 7,End,Arrive:D,Arrive:Page 7"_s;
    // The rest of the walk once Page 2 has been sent again; it starts with Page 3 and contains the
    // second "Arrive:Page 2".
    const QString fromPage3 = walk.mid(walk.indexOf(u"Item:Page 3"_s));
    const struct
    {
        const char* name;
        QHash<QString, QString> failOnce;
        QList<int32_t> answers;
        QString calls;
        // E needs no sending and is counted as soon as the walk reaches it, while D is still in
        // transit; hence 8 comes before 4.
        QList<int32_t> reported;
        bool result;
        // The failure texts put to the operator. When Page 3 fails while Page 2 is in transit and
        // Page 2 then fails to arrive, "lost" alone is asked about. Page 3's own failure is
        // dropped, and as it was scripted once, the page succeeds when the walk returns to it.
        QStringList questions;
    } cases[] = {
        {"all arrive", {}, {}, u"Begin,Prepare,"_s + walk + u",Finish,Reset"_s, {1, 2, 3, 8, 4, 9}, true, {}},
        {"a failed arrival retried",
         {{u"Arrive:Page 2"_s, u"lost"_s}},
         {AbortRetryIgnore::Retry},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Arrive:Page 1,"
         u"Item:Page 3,Page:Page 3,End,Arrive:Page 2,Abandon,Item:Page 2,Page:Page 2,End,"_s +
             fromPage3 + u",Finish,Reset"_s,
         {1, 2, 3, 8, 4, 9},
         true,
         {u"lost"_s}},
        {"a failed arrival ignored",
         {{u"Arrive:Page 2"_s, u"lost"_s}},
         {AbortRetryIgnore::Ignore},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Arrive:Page 1,"
         u"Item:Page 3,Page:Page 3,End,Arrive:Page 2,Abandon,Item:Page 3,Page:Page 3,End,"
         u"Item:D,Page:Page 4,Page:Page 5,Page:Page 6,End,Arrive:Page 3,Item:Page 7,Page:Page 7,End,Arrive:D,"
         u"Arrive:Page 7,Finish,Reset"_s,
         {1, 3, 8, 4, 9},
         false,
         {u"lost"_s}},
        {"the last arrival fails",
         {{u"Arrive:Page 7"_s, u"lost"_s}},
         {AbortRetryIgnore::Abort},
         u"Begin,Prepare,"_s + walk + u",Abandon,Reset"_s,
         {1, 2, 3, 8, 4},
         false,
         {u"lost"_s}},
        {"a failing item waits for the one in transit",
         {{u"Page:Page 3"_s, u"no room"_s}},
         {AbortRetryIgnore::Ignore},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Arrive:Page 1,"
         u"Item:Page 3,Page:Page 3,Arrive:Page 2,Abandon,Item:D,Page:Page 4,Page:Page 5,Page:Page 6,End,"
         u"Item:Page 7,Page:Page 7,End,Arrive:D,Arrive:Page 7,Finish,Reset"_s,
         {1, 2, 8, 4, 9},
         false,
         {u"no room"_s}},
        {"a failed arrival comes before the failing item after it",
         {{u"Arrive:Page 2"_s, u"lost"_s}, {u"Page:Page 3"_s, u"no room"_s}},
         {AbortRetryIgnore::Ignore},
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Arrive:Page 1,"
         u"Item:Page 3,Page:Page 3,Arrive:Page 2,Abandon,Item:Page 3,Page:Page 3,End,"
         u"Item:D,Page:Page 4,Page:Page 5,Page:Page 6,End,Arrive:Page 3,Item:Page 7,Page:Page 7,End,Arrive:D,"
         u"Arrive:Page 7,Finish,Reset"_s,
         {1, 3, 8, 4, 9},
         false,
         {u"lost"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Clearing the whole script first removes failures that an earlier case may have left
        // unused.
        script = {};
        script.failOnce = c.failOnce;
        script.transit = true;
        exportCallback.questions.clear();
        exportCallback.answers = c.answers;
        exportCallback.exportedItems.clear();
        CHashTable<int32_t> exported;

        const std::unique_ptr<CBatchExporter> exporter = MakeExporter();
        EXPECT_EQ(Export(*exporter, exported), c.result);

        EXPECT_EQ(calls.join(u','), c.calls);
        EXPECT_EQ(exportCallback.exportedItems, c.reported);
        QList<int32_t> expected = c.reported;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Sorted(exported), expected);
        EXPECT_EQ(exportCallback.questions, c.questions);
    }
}

TEST_F(BatchExporterTest, TheQuestionShowsTheFailureOnOneLine)
{
    script.failOnce[u"Page:Page 3"_s] = u"disk\nfull\r\tnow"_s;
    CHashTable<int32_t> exported;
    const std::unique_ptr<CBatchExporter> exporter = MakeExporter();
    EXPECT_FALSE(Export(*exporter, exported));
    // Each control character becomes one space and runs are not merged: "\n" gives one space,
    // "\r\t" gives two. No answer is queued, so the export ends after this one question.
    EXPECT_EQ(exportCallback.questions, QStringList{u"disk full  now"_s});
    EXPECT_EQ(exporter->GetLastFailureText(), u"disk full  now"_s);
}

TEST_F(BatchExporterTest, ProgressIsRecountedAtTheStartAndAfterAFailureAndReportedPerPage)
{
    script.failOnce[u"Page:Page 6"_s] = u"no room"_s;
    exportCallback.answers = {AbortRetryIgnore::Retry};
    CHashTable<int32_t> exported = SetOf({1});
    const std::unique_ptr<CBatchExporter> exporter = MakeExporter();
    EXPECT_TRUE(Export(*exporter, exported));
    // Entries read as pages done and pages left, out of seven. Page 1 counts from the start,
    // giving 1/6. Page 6 fails at 5/2, and the recount falls back to 3/4 because Pages 4 and 5
    // belong to the abandoned document and are sent again. The starred entries are the counts at
    // the start, after the failure and at the end.
    EXPECT_EQ(exportCallback.progress.join(u' '), u"1/6* 2/5 3/4 4/3 5/2 3/4* 4/3 5/2 6/1 7/0 7/0*"_s);
    // The retry does not close the progress and open it anew.
    EXPECT_EQ(exportCallback.progressEnds, 1);
}

// An item in transit when the export is cancelled still counts once it arrived.
TEST_F(BatchExporterTest, ACancelWhilePumpingEndsTheExportWithoutAQuestion)
{
    const struct
    {
        const char* name;
        bool transit;
        // Page 3 is begun but its page is not exported, as the cancel comes in the pumping between
        // the two calls. Finish is left out, while Abandon and Reset still run.
        QString calls;
    } cases[] = {
        {"items complete at once", false,
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Item:Page 3,Abandon,Reset"_s},
        {"items in transit", true,
         u"Begin,Prepare,Item:Page 1,Page:Page 1,End,Item:Page 2,Page:Page 2,End,Arrive:Page 1,Item:Page 3,"
         u"Arrive:Page 2,Abandon,Reset"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        script = {};
        script.transit = c.transit;
        CHashTable<int32_t> exported;
        const std::unique_ptr<CBatchExporter> exporter = MakeExporter();
        int pumps = 0;
        // The pumping before Page 3 is the sixth: after Prepare, before and after Page 1 and Page 2.
        exporter->SetMessagePump([&] {
            // The comparison is with exactly 6, so the exporter is cancelled once and not again by
            // later pumping.
            if (++pumps == 6)
                exporter->Cancel();
        });
        EXPECT_FALSE(Export(*exporter, exported));
        EXPECT_EQ(calls.join(u','), c.calls);
        EXPECT_TRUE(exportCallback.questions.isEmpty());
        // Page 2 counts in both cases: in the second it is still in transit at the cancel, and the
        // exporter lets it arrive before abandoning Page 3.
        EXPECT_EQ(Sorted(exported), (QList<int32_t>{1, 2}));

        // The flag does not outlive the export.
        calls.clear();
        exporter->SetMessagePump([] {});
        // The same exporter goes on with the same set, so this run takes up the items after Page 2
        // and completes the batch.
        EXPECT_TRUE(Export(*exporter, exported));
    }
}

TEST_F(BatchExporterTest, AFailingHandlerWhilePumpingIsAWarningOnly)
{
    RecordingWarningSink warnings;
    CHashTable<int32_t> exported;
    const std::unique_ptr<CBatchExporter> exporter = MakeExporter();
    // The pump throws whenever it is called, so several warnings may be recorded; the first one is
    // enough to show where the text ends up.
    exporter->SetMessagePump([] { GenerateCheck(u"ERR_PY_FROM_STRING"_s, u"handler failed"_s); });
    EXPECT_TRUE(Export(*exporter, exported));
    EXPECT_FALSE(warnings.warnings.isEmpty());
    EXPECT_EQ(warnings.warnings.first(), u"handler failed"_s);
}

TEST_F(BatchExporterTest, WithoutACallbackEveryFailureAborts)
{
    script.failOnce[u"Page:Page 1"_s] = u"no room"_s;
    // Built by hand because MakeExporter() passes the fixture's callback. With nobody to ask, the
    // failure of Page 1 leads straight to Abandon and Reset.
    CBatchExporter exporter(batch, nullptr, 7);
    exporter.SetSenderFactory([this](CBatch&, int32_t, const CExportOptions&, int32_t) {
        return CPtr<IDestinationSender>(MakeObject<CFakeSender>(calls, script));
    });
    CHashTable<int32_t> exported;
    EXPECT_FALSE(Export(exporter, exported));
    EXPECT_EQ(calls.join(u','), u"Begin,Prepare,Item:Page 1,Page:Page 1,Abandon,Reset"_s);
}

// The global module of an export script runs as the script itself does: it opens no window (a MsgBox
// there fails the export rather than stopping it for the operator) and stops at the export scripts'
// time-out, not the event scripts'.
TEST_F(BatchExporterTest, TheExportScriptsModuleRunsSilentWithinTheExportTimeOut)
{
    const CScriptHostRegistration scriptHost;
    const RecordingScriptDialogs dialogs;
    // The two time-outs are set to different values, so a module run under the event scripts'
    // setting would not stop at the 200 set for exports.
    CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(0);
    CSetup<int32_t>(u"Shell/Script"_s, u"ExportScriptTimeout"_s, 0).Set(200);
    const struct
    {
        int32_t language;
        QString module;
        // A text that the question must contain, which shows that the export failed for the
        // expected reason and not some other.
        QString failure;
    } cases[] = {
        {ScriptLanguage::VBScript, u"MsgBox \"module\""_s, u"MsgBox"_s},
        {ScriptLanguage::JavaScript, u"var end = Date.now() + 1500; while (Date.now() < end) {}"_s,
         Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s)},
    };
    // The script itself does nothing that can fail, so a failure has to come from the module.
    options.ByScript.Script = u"var done = true;"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module.toStdString());
        options.ByScript.ModuleLanguage = c.language;
        options.ByScript.ModuleScript = c.module;
        exportCallback.questions.clear();
        // No sender factory is set here: the exporter has to create its own sender for the script
        // destination, so that the module really runs.
        CBatchExporter exporter(batch, &exportCallback, 7);
        CHashTable<int32_t> exported;
        CUnicodeString resultPath;
        CUnicodeString itemToRemove;
        EXPECT_FALSE(exporter.Export(ExportDestination::Script, options, resultPath, exported, itemToRemove));
        // An assertion, because the next line reads the first question and must not do so on an
        // empty list.
        ASSERT_EQ(exportCallback.questions.size(), 1);
        EXPECT_TRUE(exportCallback.questions[0].contains(c.failure)) << exportCallback.questions[0].toStdString();
    }
    // Checked after both cases: the MsgBox must have failed without reaching the dialogs at all.
    EXPECT_TRUE(dialogs.shown.isEmpty());
}
