#include "Frame/ScriptBusyBar.h"

#include "ScriptWindowTest.h"
#include "WindowScanning.h"

#include "Dialogs/SelectScriptDlg.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/MainFrame.h"
#include "PageView/Model/PageThumbnail.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Platform/Ipc/SingleInstance.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/SetupBase.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Items/Batch.h"

#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include <time.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
// The main window with toolbar scripts of the current batch type; the script chosen to run is chosenScript.
class ScriptBusyBarTest : public ScriptWindowTest
{
protected:
    void SetUp() override
    {
        ScriptWindowTest::SetUp();
        answerBox = [this](QDialog& dialog) {
            if (auto* choice = dynamic_cast<CSelectScriptDlg*>(&dialog)) {
                choice->ScriptList()->setCurrentIndex(choice->ScriptList()->findText(chosenScript));
                choice->accept();
            }
            return int(QDialog::Accepted);
        };
    }

    void TearDown() override
    {
        SetScriptBusyAfter(kScriptBusyAfter);
        ScriptWindowTest::TearDown();
    }

    // Two toolbar buttons whose scripts run until the workspace's script property "tried" is set, then
    // rename the first batch: the first waits in Wait, the second spins, so that its Stop bar comes up.
    void AddButtonsThatRunUntilTried()
    {
        AddButton(u"Waits"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"
                              u"Batches(0).Name = \"After the wait\""_s);
        AddButton(u"Spins"_s, u"Do Until ScriptProperties.Has(\"tried\")\nLoop\nBatches(0).Name = \"After the bar\""_s);
    }

    // Runs one of those buttons and makes the attempt from inside its run: while it waits in Wait, or once
    // its Stop bar is up.
    void RunAttemptingWhileTheScriptRuns(bool barUp, const std::function<void()>& attempt)
    {
        RunAttemptingWhileTheScriptRuns(barUp, attempt,
                                        [&] { ASSERT_TRUE(Run(Command::FirstScriptButton + (barUp ? 1 : 0))); });
    }

    // Runs a script and makes the attempt from inside its run, as above.
    void RunAttemptingWhileTheScriptRuns(bool barUp, const std::function<void()>& attempt,
                                         const std::function<void()>& run)
    {
        auto* bar = m_frame->findChild<CScriptBusyBar*>();
        ASSERT_NE(bar, nullptr);
        SetScriptBusyAfter(barUp ? std::chrono::milliseconds(50) : kScriptBusyAfter);
        QMetaObject::Connection shown;
        if (barUp)
            shown = QObject::connect(bar, &CScriptBusyBar::Shown, bar, attempt);
        else
            QMetaObject::invokeMethod(m_frame.get(), attempt, Qt::QueuedConnection);
        run();
        QObject::disconnect(shown);
    }

    // Calls its function with each event of the object, which then goes on as usual.
    class CEventSpy : public QObject
    {
    public:
        CEventSpy(QObject* watched, std::function<void(QEvent*)> seen) : m_watched(watched), m_seen(std::move(seen))
        {
            watched->installEventFilter(this);
        }
        ~CEventSpy() override { m_watched->removeEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override
        {
            m_seen(event);
            return false;
        }

    private:
        QObject* m_watched;
        std::function<void(QEvent*)> m_seen;
    };

    // The bar shows soon after a script starts and then sets the workspace's script property "shown", which
    // the scripts of the test wait for.
    CScriptBusyBar& ShowBarSoon()
    {
        SetScriptBusyAfter(std::chrono::milliseconds(50));
        auto* bar = m_frame->findChild<CScriptBusyBar*>();
        QObject::connect(bar, &CScriptBusyBar::Shown, bar, [this] {
            Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"shown"_s, u"yes"_s); });
        });
        return *bar;
    }
    static inline const QString kWaitForTheBar = u"Do Until ScriptProperties.Has(\"shown\")\nLoop\n"_s;

    QString chosenScript;
};
} // namespace

// A script that never ends, in either language and however its loop is written (a JScript loop on one line
// that calls nothing included): after a while the window shows that it runs and stays painted, and takes no
// click or key meanwhile; its Stop button ends the script as its time-out would, saying that the operator
// stopped it, and the workspace goes on.
TEST_F(ScriptBusyBarTest, AnEndlessScriptIsStoppedFromTheWindow)
{
    const struct
    {
        int32_t language;
        QString text;
    } cases[] = {
        {ScriptLanguage::VBScript, u"n = 0\nDo\n  n = n + 1\nLoop"_s},
        // The first JScript of the space: its engine ran nothing before.
        {ScriptLanguage::JavaScript, u"for (;;) {}"_s},
        {ScriptLanguage::JavaScript, u"var n = 0;\nwhile (true) {\n  n = n + 1;\n}"_s},
        {ScriptLanguage::JavaScript, u"var n = 0; while (true) { n = (n + 1) % 7; }"_s},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        AddButton(u"Endless "_s + QString::number(i), cases[i].text, cases[i].language);
        AddButton(u"After "_s + QString::number(i), u"MsgBox \"after the stop\""_s);
    }
    ASSERT_TRUE(Run(Command::NewBatch));
    m_frame->show();
    auto* bar = m_frame->findChild<CScriptBusyBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());

    int paints = 0;
    CEventSpy paintSpy(m_frame.get(), [&](QEvent* event) {
        if (event->type() == QEvent::Paint)
            ++paints;
    });
    // The operator's clicks and keys as the window system delivers them to the main window.
    QWindow* window = m_frame->windowHandle();
    int heard = 0;
    CEventSpy inputSpy(window, [&](QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            ++heard;
    });
    const auto clickAndKey = [&] {
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, m_frame->height() / 2));
        QTest::keyClick(window, Qt::Key_Down);
    };
    clickAndKey();
    ASSERT_EQ(heard, 2) << "the window hears a click and a key while no script runs";
    bool shownAlone = false;
    QObject::connect(bar, &CScriptBusyBar::Shown, bar, [&] {
        heard = 0;
        clickAndKey();
        shownAlone = bar->isVisible() && bar->GetStopButton()->isEnabled() && heard == 0;
        paints = 0;
        m_frame->update();
        // The operator's click arrives with the window's next events.
        QMetaObject::invokeMethod(
            bar, [bar] { QTest::mouseClick(bar->GetStopButton(), Qt::LeftButton); }, Qt::QueuedConnection);
    });
    int button = Command::FirstScriptButton;
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        shownAlone = false;
        warnings.warnings.clear();
        boxes.clear();
        ASSERT_TRUE(Run(button++));

        EXPECT_TRUE(shownAlone);
        EXPECT_GT(paints, 0) << "the window was painted while the script ran";
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s)});

        warnings.warnings.clear();
        ASSERT_TRUE(Run(button++));
        EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
        EXPECT_EQ(boxes, QStringList{u"after the stop"_s});
    }
}

// A script that waits in one long Wait, in either language and whether a statement follows the Wait or not,
// shows that it runs as any long run does, and its Stop button ends the wait at once: the script ends, saying
// that the operator stopped it, and what would have followed the wait never runs.
TEST_F(ScriptBusyBarTest, ALongWaitShowsTheStopBarAndStopEndsIt)
{
    const struct
    {
        int32_t language;
        QString text;
    } cases[] = {
        {ScriptLanguage::VBScript, u"Wait 600000\nBatches(0).Name = \"After the wait\""_s},
        {ScriptLanguage::VBScript, u"Batches(0).Name = \"Before the wait\"\nWait 600000"_s},
        {ScriptLanguage::JavaScript, u"Wait(600000);\nBatches(0).Name = 'After the wait';"_s},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        AddButton(u"Waits "_s + QString::number(i), cases[i].text, cases[i].language);
    ASSERT_TRUE(Run(Command::NewBatch));
    m_frame->show();
    CScriptBusyBar& bar = ShowBarSoon();
    int shown = 0;
    QObject::connect(&bar, &CScriptBusyBar::Shown, &bar, [&] {
        ++shown;
        QMetaObject::invokeMethod(
            &bar, [&bar] { QTest::mouseClick(bar.GetStopButton(), Qt::LeftButton); }, Qt::QueuedConnection);
    });
    // The bound: a wait that Stop does not end ends when the main window is gone.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [this] { m_shell.mainWindowAlive = false; });
    int32_t button = Command::FirstScriptButton;
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        shown = 0;
        warnings.warnings.clear();
        m_shell.mainWindowAlive = true;
        bound.start(std::chrono::minutes(2));
        ASSERT_TRUE(Run(button++));
        bound.stop();

        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(bar.isVisible());
        EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s)});
        EXPECT_NE(Workspace().First()->GetName(), u"After the wait"_s);
    }
    m_shell.mainWindowAlive = true;
}

// While a script's Stop bar is up, what reaches the window from outside is served or held: a later start of
// the program is answered during the run; a registered message (the one that runs the station's start script)
// waits until the script has ended.
TEST_F(ScriptBusyBarTest, WhatComesFromOutsideWhileTheBarIsUp)
{
    AddButton(u"Runs"_s, u"Do Until ScriptProperties.Has(\"tried\")\nLoop\n"
                         u"If ScriptProperties.Has(\"started\") Then\n  Batches(0).Name = \"Started during the run\"\n"
                         u"Else\n  Batches(0).Name = \"After the run\"\nEnd If"_s);
    SetEventScript(ScriptEvent::OnStationStarted, u"ScriptProperties.Set \"started\", \"yes\""_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    const int32_t batches = Workspace().GetBatchCount();
    const CUnicodeString endpoint = u"ScriptBusyBarTest."_s + QString::number(QCoreApplication::applicationPid());
    CSingleInstance instance(endpoint);
    bool handedOverDuringTheRun = false;
    bool running = false;
    ASSERT_TRUE(instance.Acquire([&](const QStringList&) { handedOverDuringTheRun = running; }));
    m_frame->show();

    bool attempted = false;
    std::atomic<bool> handOverAnswered{false};
    std::atomic<bool> handOverTaken{false};
    std::thread laterStart;
    // Each poll of the script runs it once, until the later start has its answer.
    std::function<void()> whenAnswered = [&] {
        if (!handOverAnswered) {
            QMetaObject::invokeMethod(m_frame.get(), whenAnswered, Qt::QueuedConnection);
            return;
        }
        Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
    };
    const auto attempt = [&] {
        if (std::exchange(attempted, true))
            return;
        running = true;
        PostRegisteredMessage(m_frame.get(), WM_QUORV_PELLARY_STARTUP);
        laterStart = std::thread([&] {
            handOverTaken = CSingleInstance::HandOver(endpoint, {u"-later"_s}, 60000);
            handOverAnswered = true;
        });
        QMetaObject::invokeMethod(m_frame.get(), whenAnswered, Qt::QueuedConnection);
    };
    RunAttemptingWhileTheScriptRuns(true, attempt, [this] { ASSERT_TRUE(Run(Command::FirstScriptButton)); });
    running = false;
    if (laterStart.joinable())
        laterStart.join();
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(attempted);
    EXPECT_TRUE(handOverTaken);
    EXPECT_TRUE(handedOverDuringTheRun);
    EXPECT_EQ(Workspace().First()->GetName(), u"After the run"_s);
    EXPECT_EQ(Workspace().GetBatchCount(), batches);
    // The held message comes once the script has ended.
    QString started;
    QTRY_VERIFY_WITH_TIMEOUT(Workspace().CustomProperties->Lookup(u"started"_s, started), 60000);
    EXPECT_EQ(warnings.warnings, QStringList());
    EXPECT_EQ(boxes, QStringList());
}

// A script that ends before the window would show anything runs as before.
TEST_F(ScriptBusyBarTest, AShortScriptShowsNothing)
{
    AddButton(u"Short"_s, u"MsgBox \"short\""_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    auto* bar = m_frame->findChild<CScriptBusyBar*>();
    ASSERT_NE(bar, nullptr);
    int shown = 0;
    QObject::connect(bar, &CScriptBusyBar::Shown, bar, [&] { ++shown; });
    ASSERT_TRUE(Run(Command::FirstScriptButton));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(boxes, QStringList{u"short"_s});
}

// A script that the operator starts from the script toolbar or from Run Script changes the selection, the
// active batch and the current batch type, whether it ends at once or runs long enough for the window to
// show that it runs.
TEST_F(ScriptBusyBarTest, TheOperatorsScriptsChangeTheSelectionAlsoWhenTheyRunLong)
{
    ASSERT_TRUE(Run(Command::NewBatch));
    ASSERT_TRUE(Run(Command::NewBatch));
    CWorkspaceItem* first = Workspace().First();
    CWorkspaceItem* second = first->Next();
    ASSERT_NE(second, nullptr);
    const struct
    {
        QString text;
        std::function<bool()> done;
    } members[] = {
        {u"ClearSelection"_s, [&] { return Workspace().GetSelectionCount() == 0; }},
        {u"Set ActiveBatch = Batches(1)"_s, [&] { return Workspace().GetActiveBatch() == second; }},
        {u"Set CurrentBatchType = BatchTypes(0)"_s, [&] { return first->IsSelected(); }},
        {u"Batches(1).IsSelected = True"_s, [&] { return second->IsSelected(); }},
    };
    int32_t scripts = 0;
    for (const bool runsLong : {false, true}) {
        for (const auto& member : members) {
            const QString text = (runsLong ? kWaitForTheBar : QString()) + member.text;
            AddButton(u"Script "_s + QString::number(++scripts), text);
            AddButton(u"Script "_s + QString::number(++scripts), text);
        }
    }
    CScriptBusyBar& bar = ShowBarSoon();
    int shown = 0;
    QObject::connect(&bar, &CScriptBusyBar::Shown, &bar, [&] { ++shown; });

    int32_t script = 0;
    for (const bool runsLong : {false, true}) {
        for (const auto& member : members) {
            for (const bool fromToolbar : {true, false}) {
                SCOPED_TRACE(qPrintable(member.text + (runsLong ? u", long"_s : u""_s) +
                                        (fromToolbar ? u", toolbar"_s : u", Run Script"_s)));
                Workspace().SelectItem(first, false, false);
                Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"shown"_s); });
                warnings.warnings.clear();
                shown = 0;
                chosenScript = u"Script "_s + QString::number(script + 1);
                ASSERT_TRUE(Run(fromToolbar ? Command::FirstScriptButton + script : Command::RunScript));
                ++script;

                EXPECT_EQ(warnings.warnings, QStringList());
                EXPECT_TRUE(member.done());
                if (runsLong) {
                    EXPECT_EQ(shown, 1);
                }
            }
        }
    }
}

// Stop on an event script of a new page ends the import of image files before the next file, and the box
// says that the operator stopped the script.
TEST_F(ScriptBusyBarTest, StopEndsTheImportWhosePageScriptItStopped)
{
    CBatchType& type = *Workspace().BatchTypes.FindByUID({});
    CBatchTypeScript script;
    script.Name = u"Page added"_s;
    script.Language = ScriptLanguage::VBScript;
    script.Event = ScriptEvent::OnPageAdded;
    script.Script = u"n = 0\nDo\n  n = n + 1\nLoop"_s;
    type.Scripts.Add(script);
    ASSERT_TRUE(Run(Command::NewBatch));
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        files << Path(u"page%1.png"_s.arg(i, 2, 10, QChar(u'0')));
        ASSERT_TRUE(image.save(files.last()));
    }
    CScriptBusyBar& bar = ShowBarSoon();
    int stops = 0;
    QObject::connect(&bar, &CScriptBusyBar::Shown, &bar, [&] {
        ++stops;
        QMetaObject::invokeMethod(
            &bar, [&bar] { QTest::mouseClick(bar.GetStopButton(), Qt::LeftButton); }, Qt::QueuedConnection);
    });

    ASSERT_TRUE(m_frame->AddDroppedFiles(files));

    EXPECT_EQ(stops, 1);
    EXPECT_EQ(Workspace().GetActiveBatch()->GetPageCount(), 1);
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s)});
}

// A script that the operator runs is one undo step however many changes it makes: one Undo takes all of them
// back, one Redo brings them again, and the operator's steps before the run stay on the list.
TEST_F(ScriptBusyBarTest, AScriptRunIsOneUndoStep)
{
    const struct
    {
        int32_t renames;
        bool fromToolbar;
    } cases[] = {{2, true}, {2, false}, {40, true}, {40, false}};
    const int32_t counts[] = {2, 40};
    for (const int32_t count : counts)
        AddButton(u"Renames %1"_s.arg(count), u"For i = 1 To %1\n  Batches(0).Name = \"Run \" & i\nNext"_s.arg(count));
    ASSERT_TRUE(Run(Command::NewBatch));
    const QString original = Workspace().First()->GetName();
    for (const auto& c : cases) {
        SCOPED_TRACE(
            qPrintable(u"%1 renames, %2"_s.arg(c.renames).arg(c.fromToolbar ? u"toolbar"_s : u"Run Script"_s)));
        // The operator's step before the run.
        ASSERT_TRUE(Run(Command::NewBatch));
        const int32_t batches = Workspace().GetBatchCount();
        const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
        ASSERT_LT(groups, CUndoStack::MaxGroups);
        chosenScript = u"Renames %1"_s.arg(c.renames);
        const int32_t button = Command::FirstScriptButton +
                               int32_t(std::find(std::begin(counts), std::end(counts), c.renames) - std::begin(counts));
        ASSERT_TRUE(Run(c.fromToolbar ? button : Command::RunScript));
        const QString renamed = u"Run %1"_s.arg(c.renames);
        EXPECT_EQ(Workspace().First()->GetName(), renamed);
        EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 1);

        ASSERT_TRUE(Run(Command::EditUndo));
        EXPECT_EQ(Workspace().First()->GetName(), original);
        EXPECT_EQ(Workspace().GetBatchCount(), batches);
        ASSERT_TRUE(Run(Command::EditRedo));
        EXPECT_EQ(Workspace().First()->GetName(), renamed);
        ASSERT_TRUE(Run(Command::EditUndo));
        EXPECT_EQ(Workspace().First()->GetName(), original);

        // The next Undo takes back the operator's step.
        ASSERT_TRUE(Run(Command::EditUndo));
        EXPECT_EQ(Workspace().GetBatchCount(), batches - 1);
    }
    EXPECT_EQ(warnings.warnings, QStringList());
}

// While a script that the operator started runs, waiting in Wait or with its Stop bar up, the commands that
// change items do not start, and the run stays one undo step.
TEST_F(ScriptBusyBarTest, CommandsThatChangeItemsDoNotStartWhileTheOperatorsScriptRuns)
{
    AddButtonsThatRunUntilTried();
    AddButton(u"Nested"_s, u"MsgBox \"nested\""_s);
    chosenScript = u"Nested"_s;
    ASSERT_TRUE(Run(Command::NewBatch));
    auto* bar = m_frame->findChild<CScriptBusyBar*>();
    ASSERT_NE(bar, nullptr);

    const int32_t tried[] = {Command::NewBatch, Command::EditUndo, Command::FirstScriptButton + 2, Command::RunScript};
    for (const bool barUp : {false, true}) {
        for (const int32_t command : tried) {
            SCOPED_TRACE(qPrintable(u"command %1, %2"_s.arg(command).arg(barUp ? u"bar up"_s : u"in Wait"_s)));
            Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
            const int32_t batches = Workspace().GetBatchCount();
            const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
            boxes.clear();
            std::optional<bool> ran;
            bool barShown = false;
            const auto attempt = [&] {
                if (ran)
                    return;
                barShown = bar->isVisible();
                // The script ends after this attempt, whatever it did.
                Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
                m_frame->UpdateCommands();
                ran = m_frame->GetCommands().Run(command);
            };
            RunAttemptingWhileTheScriptRuns(barUp, attempt);
            if (HasFatalFailure())
                return;

            ASSERT_TRUE(ran.has_value());
            EXPECT_FALSE(*ran);
            EXPECT_EQ(barShown, barUp);
            EXPECT_EQ(boxes, QStringList());
            EXPECT_EQ(Workspace().GetBatchCount(), batches);
            EXPECT_EQ(Workspace().First()->GetName(), barUp ? u"After the bar"_s : u"After the wait"_s);
            EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 1);
            ASSERT_TRUE(Run(Command::EditUndo));
        }
    }
    EXPECT_EQ(warnings.warnings, QStringList());
}

// The operator's request to close the window while a script runs, the operator's waiting in Wait or with its
// Stop bar up, or an event script with its bar, leaves the window open with one warning that says why; the
// script runs on to its end.
TEST_F(ScriptBusyBarTest, ClosingTheWindowWhileAScriptRunsSaysWhyItStaysOpen)
{
    AddButtonsThatRunUntilTried();
    SetEventScript(ScriptEvent::OnStationStarted,
                   u"Do Until ScriptProperties.Has(\"tried\")\nLoop\nBatches(0).Name = \"After the event\""_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    m_frame->show();

    const struct
    {
        const char* name;
        bool barUp;
        std::function<void()> run;
        QString after;
    } cases[] = {
        {"the operator's script in Wait", false, [this] { ASSERT_TRUE(Run(Command::FirstScriptButton)); },
         u"After the wait"_s},
        {"the operator's script, bar up", true, [this] { ASSERT_TRUE(Run(Command::FirstScriptButton + 1)); },
         u"After the bar"_s},
        {"the station's start script, bar up", true,
         [this] { Workspace().RunEventScript(ScriptEvent::OnStationStarted, {}, {}, false); }, u"After the event"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
        warnings.warnings.clear();
        boxes.clear();
        std::optional<bool> accepted;
        const auto attempt = [&] {
            if (accepted)
                return;
            // As the window system delivers the click on the window's close box.
            accepted = QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                m_frame->windowHandle());
            // The script ends after this attempt, whatever it did.
            Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
        };
        RunAttemptingWhileTheScriptRuns(c.barUp, attempt, c.run);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(accepted.has_value());
        EXPECT_FALSE(*accepted);
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"MSG_PY_CLOSE_WHILE_SCRIPT_RUNS"_s)});
        EXPECT_EQ(Workspace().First()->GetName(), c.after);
    }
}

// A close request from the window system that comes while the closing script runs (waiting in Wait, or with its
// Stop bar up) is refused as any close during a script is, and the window stays, as the closing script then
// answers; the next close request, which the closing script allows, closes it.
TEST_F(ScriptBusyBarTest, ACloseWhileTheClosingScriptRunsIsRefused)
{
    ASSERT_TRUE(Run(Command::NewBatch));
    m_frame->show();
    const auto closeFromTheWindowSystem = [this] {
        return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            m_frame->windowHandle());
    };
    for (const bool barUp : {false, true}) {
        SCOPED_TRACE(barUp ? "bar up" : "in Wait");
        SetEventScript(ScriptEvent::OnStationClosing,
                       u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\nResult.Succeeded = False"_s);
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
        warnings.warnings.clear();
        std::optional<bool> second;
        const auto attempt = [&] {
            if (second)
                return;
            second = closeFromTheWindowSystem();
            Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
        };
        std::optional<bool> first;
        RunAttemptingWhileTheScriptRuns(barUp, attempt, [&] { first = closeFromTheWindowSystem(); });
        if (HasFatalFailure())
            return;

        EXPECT_EQ(second, std::optional<bool>(false));
        EXPECT_EQ(first, std::optional<bool>(false));
        EXPECT_TRUE(m_frame->isVisible());
        ASSERT_NE(m_frame->windowHandle(), nullptr);
        EXPECT_NE(m_frame->windowHandle()->handle(), nullptr) << "the window system still has the window";
        EXPECT_EQ(warnings.warnings, (QStringList{Messages::Text(u"MSG_PY_CLOSE_WHILE_SCRIPT_RUNS"_s),
                                                  Messages::Text(u"MSG_PY_CLOSING_SCRIPT_KEEPS_WINDOW_OPEN"_s)}));
    }
    SetEventScript(ScriptEvent::OnStationClosing, u"n = Batches.Count"_s);
    EXPECT_TRUE(closeFromTheWindowSystem());
    EXPECT_FALSE(m_frame->isVisible());
}

namespace
{
// The processor time the calling thread has used.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
} // namespace

// A box that opens inside a script's poll (as the warning that the window stays open does) waits for the
// operator without using the processor while the main window holds a registered message and a wake-up of its
// idle pass: they wait aside until the poll is over, and the message is served once the script has ended.
TEST_F(ScriptBusyBarTest, ABoxOpenedInsideAPollWaitsWithoutSpinning)
{
    AddButton(u"Runs"_s, u"Do Until ScriptProperties.Has(\"tried\")\nLoop\n"_s);
    SetEventScript(ScriptEvent::OnStationStarted, u"ScriptProperties.Set \"started\", \"yes\""_s);
    m_frame->show();
    std::optional<double> used;
    const auto attempt = [&] {
        if (used)
            return;
        PostRegisteredMessage(m_frame.get(), WM_QUORV_PELLARY_STARTUP);
        m_frame->PostIdleWakeUp();
        QMessageBox box(QMessageBox::Warning, u"Box"_s, u"Up for a second."_s, QMessageBox::Ok, m_frame.get());
        QTimer::singleShot(1000, &box, &QDialog::accept);
        const double before = ThreadSeconds();
        box.exec();
        used = ThreadSeconds() - before;
        Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
    };
    RunAttemptingWhileTheScriptRuns(true, attempt, [this] { ASSERT_TRUE(Run(Command::FirstScriptButton)); });
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(used.has_value());
    EXPECT_LT(*used, 0.3) << "seconds of the processor while the box was up for one";
    QString started;
    QTRY_VERIFY_WITH_TIMEOUT(Workspace().CustomProperties->Lookup(u"started"_s, started), 60000);
    EXPECT_EQ(warnings.warnings, QStringList());
}

// While the Stop bar is up, a click or a key meant for the main window does nothing there: the bar comes to the
// front and flashes, once for each click or key; moving the mouse or letting a key go does not.
TEST_F(ScriptBusyBarTest, AClickOrKeyForTheWindowBringsTheBarForward)
{
    AddButton(u"Runs"_s, u"Do Until ScriptProperties.Has(\"tried\")\nLoop\nBatches(0).Name = \"After the bar\""_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    m_frame->resize(800, 600);
    m_frame->show();
    auto* bar = m_frame->findChild<CScriptBusyBar*>();
    ASSERT_NE(bar, nullptr);
    int alerted = 0;
    QObject::connect(bar, &CScriptBusyBar::Alerted, bar, [&] { ++alerted; });
    QList<int> alertsAfter;
    bool flashing = false;
    bool attempted = false;
    const auto attempt = [&] {
        if (std::exchange(attempted, true))
            return;
        QWidget* tree = m_frame->GetBatchTreeFrame();
        QTest::mouseMove(tree, QPoint(20, 20));
        alertsAfter << alerted;
        QTest::mouseClick(tree, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        alertsAfter << alerted;
        flashing = bar->backgroundRole() == QPalette::Highlight;
        QTest::keyClick(tree, Qt::Key_Delete);
        alertsAfter << alerted;
        QTest::keyClick(tree, Qt::Key_B, Qt::ControlModifier);
        alertsAfter << alerted;
        Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
    };
    const int32_t batches = Workspace().GetBatchCount();
    RunAttemptingWhileTheScriptRuns(true, attempt, [this] { ASSERT_TRUE(Run(Command::FirstScriptButton)); });
    if (HasFatalFailure())
        return;

    EXPECT_EQ(alertsAfter, (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(flashing);
    EXPECT_EQ(bar->backgroundRole(), QPalette::Window) << "the flash is over with the script";
    EXPECT_EQ(Workspace().GetBatchCount(), batches);
    EXPECT_EQ(Workspace().First()->GetName(), u"After the bar"_s);
    EXPECT_EQ(warnings.warnings, QStringList());
}

// The Stop bar stays where it was put on the main window, centred near its bottom edge, when the window is
// moved or changes its size while the script runs; it is the window's own tool window, never one kept above
// every other program's.
TEST_F(ScriptBusyBarTest, TheStopBarFollowsTheWindow)
{
    AddButtonsThatRunUntilTried();
    ASSERT_TRUE(Run(Command::NewBatch));
    m_frame->setGeometry(100, 80, 600, 420);
    m_frame->show();
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->geometry(), QRect(100, 80, 600, 420), 10000);
    auto* bar = m_frame->findChild<CScriptBusyBar*>();
    ASSERT_NE(bar, nullptr);

    const struct
    {
        const char* change;
        QRect geometry;
    } cases[] = {
        {"moved", QRect(250, 170, 600, 420)},
        {"made larger", QRect(250, 170, 800, 560)},
        {"moved and made smaller", QRect(20, 10, 500, 300)},
    };
    // Where the bar is on the window: its centre from the window's centre, its bottom from the window's.
    const auto onWindow = [&] {
        const QRect window = m_frame->geometry();
        const QRect placed = bar->geometry();
        return std::pair(placed.center().x() - window.center().x(), window.bottom() - placed.bottom());
    };
    std::pair<int, int> placedAtFirst;
    QList<std::pair<int, int>> placed;
    qsizetype next = 0;
    bool awaited = false;
    bool ownedByTheWindow = false;
    // Each change once the window has taken the one before; the script ends after the last.
    std::function<void()> change = [&] {
        if (next == 0) {
            placedAtFirst = onWindow();
            ownedByTheWindow = bar->windowHandle() &&
                               bar->windowHandle()->transientParent() == m_frame->windowHandle() &&
                               !bar->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        } else {
            placed << onWindow();
        }
        if (next == qsizetype(std::size(cases))) {
            Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
            return;
        }
        awaited = true;
        m_frame->setGeometry(cases[next++].geometry);
    };
    CEventSpy moves(m_frame.get(), [&](QEvent* event) {
        if (awaited && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            m_frame->geometry() == cases[next - 1].geometry) {
            awaited = false;
            // After the window's handlers of this change.
            QMetaObject::invokeMethod(m_frame.get(), change, Qt::QueuedConnection);
        }
    });
    RunAttemptingWhileTheScriptRuns(true, change);
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(ownedByTheWindow);
    ASSERT_EQ(placed.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i], placedAtFirst) << cases[i].change;
    EXPECT_EQ(Workspace().First()->GetName(), u"After the bar"_s);
}

namespace
{
// The items of the workspace, one a line: identifier and name, indented by their depth.
QStringList Layout(const CWorkspaceItem& parent, const QString& indent = {})
{
    QStringList lines;
    for (const CWorkspaceItem* item = parent.First(); item; item = item->Next()) {
        lines << u"%1%2 %3"_s.arg(indent).arg(item->GetId()).arg(item->GetName());
        lines << Layout(*item, indent + u"  "_s);
    }
    return lines;
}

// A drag that reaches the widget and drops there.
void DragAndDrop(QWidget* widget, const QPoint& point, const QList<QUrl>& urls = {})
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
}
} // namespace

// While a script that the operator started waits in Wait, what the operator does outside the commands changes
// no item either: files dropped on the window or a view, items dragged in a view, a rename in the tree, a tool
// of the page view. The script goes on unhindered, and its run is one undo step.
TEST_F(ScriptBusyBarTest, TheOperatorsOwnChangesWaitWhileTheOperatorsScriptRuns)
{
    AddButton(u"Waits"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"
                          u"Batches(0).Name = \"After the wait\""_s);
    QList<QUrl> urls;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        QImage image(40, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        files << Path(u"page%1.png"_s.arg(i));
        ASSERT_TRUE(image.save(files.last()));
        urls << QUrl::fromLocalFile(files.last());
    }
    ASSERT_TRUE(Run(Command::NewBatch));
    ASSERT_TRUE(Run(Command::NewBatch));
    CWorkspaceItem* first = Workspace().First();
    auto* second = static_cast<CBatch*>(first->Next());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(m_frame->AddDroppedFiles(files.mid(0, 2)));
    ASSERT_EQ(second->GetPageCount(), 2);
    CWorkspaceItem* firstPage = second->First();
    CWorkspaceItem* lastPage = second->Last();
    m_frame->resize(1000, 700);
    m_frame->show();
    CBatchTreeView& tree = m_frame->GetBatchTreeFrame()->GetTreeView();
    CPageView& pageView = *m_frame->GetPageViewFrame()->GetPageView();
    ASSERT_EQ(pageView.GetBatch(), second);
    QTRY_VERIFY_WITH_TIMEOUT(
        pageView.GetTiles().GetCount() == 2 && !pageView.GetTiles().GetTile(0)->GetImageRect().Size().isEmpty(), 10000);
    const auto dragPage = [&](CWorkspaceItem* page) {
        Workspace().SelectItem(page, false, false);
        Workspace().SetDragInProgress(true);
    };

    const struct
    {
        const char* action;
        std::function<void()> attempt;
    } cases[] = {
        {"files dropped on the window", [&] { DragAndDrop(m_frame.get(), QPoint(10, 10), {urls[2]}); }},
        {"files dropped on the batch tree",
         [&] { DragAndDrop(tree.viewport(), tree.visualRect(tree.GetModel().IndexOf(first)).center(), {urls[2]}); }},
        {"a page dragged to another batch in the tree",
         [&] {
             dragPage(lastPage);
             DragAndDrop(tree.viewport(), tree.visualRect(tree.GetModel().IndexOf(first)).center());
         }},
        {"a page dragged before the first in the page view",
         [&] {
             dragPage(lastPage);
             const CViewRect picture = pageView.GetTiles().GetTile(0)->GetImageRect();
             DragAndDrop(pageView.viewport(), picture.Centre() - QPoint(picture.Width() / 4, 0));
         }},
        {"files dropped in the page view",
         [&] {
             const CViewRect picture = pageView.GetTiles().GetTile(0)->GetImageRect();
             DragAndDrop(pageView.viewport(), picture.Centre() - QPoint(picture.Width() / 4, 0), {urls[2]});
         }},
        {"a batch renamed in the tree",
         [&] {
             // As the rename command and a click on the label of the focus item start it.
             tree.SetFocusItem(second);
             if (tree.CanRenameFocusItem())
                 tree.EditFocusItemLabel();
             for (QLineEdit* editor : tree.viewport()->findChildren<QLineEdit*>())
                 editor->setText(u"Renamed"_s);
             tree.CommitRename();
         }},
        {"the crop tool taken",
         [&] {
             Workspace().SelectItem(firstPage, false, false);
             m_frame->UpdateCommands();
             m_frame->GetCommands().Run(Command::CropTool);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Workspace().SelectItem(second, false, false);
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
        const QStringList before = Layout(Workspace());
        const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
        warnings.warnings.clear();
        boxes.clear();
        std::optional<bool> duringRun;
        QMetaObject::invokeMethod(
            m_frame.get(),
            [&] {
                duringRun = Workspace().UndoStack.IsGroupOpen();
                c.attempt();
                // A drag that no view took ends as its source ends it.
                if (Workspace().IsDragInProgress())
                    Workspace().SetDragInProgress(false);
                // The script ends after this attempt, whatever it did.
                Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(Run(Command::FirstScriptButton));

        ASSERT_TRUE(duringRun.has_value());
        EXPECT_TRUE(*duringRun);
        EXPECT_EQ(warnings.warnings, QStringList());
        EXPECT_EQ(boxes, QStringList());
        EXPECT_EQ(pageView.GetDragTool(), nullptr);
        pageView.DropDragTool();
        QStringList renamed = before;
        renamed[0] = u"%1 After the wait"_s.arg(first->GetId());
        EXPECT_EQ(Layout(Workspace()), renamed);
        EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 1);
        ASSERT_TRUE(Run(Command::EditUndo));
        EXPECT_EQ(Layout(Workspace()), before);
    }
}

namespace
{
// The same window with the scanning service and the SANE test device, as the start-up leaves them.
class ScriptBusyBarScanTest : public ScriptBusyBarTest
{
protected:
    void BeforeSettingsLoad() override
    {
        ScriptBusyBarTest::BeforeSettingsLoad();
        CWindowScanning::Prepare();
    }

    void SetUp() override
    {
        ScriptBusyBarTest::SetUp();
        m_scanSupport = m_scanning.Start(*m_frame);
    }

    void TearDown() override
    {
        m_scanning.Stop();
        ScriptBusyBarTest::TearDown();
    }

    int32_t PageCount() const { return CWindowScanning::PageCount(Workspace()); }

    CWindowScanning m_scanning;
    CScanSupport* m_scanSupport = nullptr;
};
} // namespace

// A scan that the automation asks for while a script runs (its Stop bar up, or waiting in Wait) is answered at
// once and waits for the script: nothing is scanned while it runs, and the page comes once it has ended.
TEST_F(ScriptBusyBarScanTest, AnAutomationScanDuringAScriptIsCarriedOutAfterIt)
{
    AddButtonsThatRunUntilTried();
    ASSERT_TRUE(Run(Command::NewBatch));
    for (const bool barUp : {false, true}) {
        SCOPED_TRACE(barUp ? "bar up" : "in Wait");
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
        const int32_t pages = PageCount();
        std::optional<bool> answer;
        const auto attempt = [&] {
            if (answer)
                return;
            answer = m_frame->ScanWithScanner(SaneTestDevice::DeviceName);
            Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
        };
        RunAttemptingWhileTheScriptRuns(barUp, attempt);
        if (HasFatalFailure())
            return;

        EXPECT_EQ(answer, std::optional<bool>(true));
        EXPECT_EQ(PageCount(), pages) << "nothing is scanned during the script";
        SaneTestDevice::KeepTestBackendLoaded();
        SaneTestDevice::WaitUntil([&] {
            return PageCount() == pages + 1 && !m_scanSupport->IsScanning() && !m_scanSupport->HasPendingImages();
        });
        EXPECT_EQ(PageCount(), pages + 1);
        EXPECT_EQ(warnings.warnings, QStringList());
    }
}
