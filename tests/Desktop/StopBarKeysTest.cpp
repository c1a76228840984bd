#include "DesktopWindowTest.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/Workspace.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
class StopBarKeysTest : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        QObject::connect(&Bar(), &CScriptBusyBar::Alerted, &Bar(), [this] { ++m_alerts; });
    }

    // What the operator saw of one click or key given while the Stop bar was up.
    struct CAttempt
    {
        QString what;
        bool flashed = false;
        bool barActive = false;
        QString fieldText;
        bool scriptRuns = false;
    };

    // A click on the field the operator is in, then keys that would press a focused button or type: each is
    // given once the one before has made the bar flash.
    QList<CAttempt> AttemptWhileTheBarIsUp(CDesktopOperator& op)
    {
        const struct
        {
            const char* what;
            std::function<void(CDesktopInput&)> give;
        } attempts[] = {
            {"a click in the field",
             [this, &op](CDesktopInput& input) {
                 input.Click(op.OnWindow([this] { return PointOf(*Panel().GetField(0)); }));
             }},
            {"Space", [](CDesktopInput& input) { input.Press("space"); }},
            {"Return", [](CDesktopInput& input) { input.Press("Return"); }},
            {"letters", [](CDesktopInput& input) { input.Type(u"AC ME"_s); }},
            {"Tab", [](CDesktopInput& input) { input.Press("Tab"); }},
            {"Escape", [](CDesktopInput& input) { input.Press("Escape"); }},
        };
        QList<CAttempt> seen;
        for (const auto& attempt : attempts) {
            const int before = op.OnWindow([this] { return m_alerts; });
            attempt.give(op.Input());
            CAttempt result;
            result.what = QString::fromLatin1(attempt.what);
            // "AC ME" is five attempts.
            const int expected = attempt.what == std::string_view("letters") ? 5 : 1;
            op.WaitUntil([&] { return m_alerts >= before + expected || !ScriptRuns(); });
            op.OnWindow([&] {
                result.flashed = m_alerts == before + expected;
                result.barActive = QApplication::activeWindow() == &Bar();
                result.fieldText = FieldText(0);
                result.scriptRuns = ScriptRuns();
            });
            seen << result;
            if (!result.scriptRuns)
                break;
        }
        return seen;
    }

    void ExpectEachAttemptFlashedAndChangedNothing(const QList<CAttempt>& attempts)
    {
        for (const CAttempt& attempt : attempts) {
            SCOPED_TRACE(attempt.what.toStdString());
            EXPECT_TRUE(attempt.flashed);
            EXPECT_FALSE(attempt.barActive) << "the bar took the keyboard";
            EXPECT_EQ(attempt.fieldText, QString());
            EXPECT_TRUE(attempt.scriptRuns);
        }
        EXPECT_EQ(attempts.size(), 6);
    }

    int m_alerts = 0;
};
} // namespace

// With the Stop bar up over a script that waits, the operator clicks the registration field and types: every
// click and key meant for the window is kept from it and makes the bar come forward and flash, the keyboard
// stays with the window, and nothing the operator types presses Stop: the script runs to its end. Then the
// keys reach the field again.
TEST_F(StopBarKeysTest, KeysMeantForTheWindowNeverStopTheOperatorsScript)
{
    AddButton(u"Waits"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"
                          u"Batches(0).Name = \"After the wait\""_s);
    SetScriptBusyAfter(std::chrono::milliseconds(50));
    CDesktopOperator op(m_frame.get());
    std::optional<bool> ran;
    QList<CAttempt> attempts;
    bool typedAfter = false;
    op.Start([&](CDesktopOperator& op) {
        if (!ClickField(op, *this, 0))
            return;
        op.Post([&] { ran = Run(Command::FirstScriptButton); });
        if (!op.WaitUntil([&] { return Bar().isVisible(); }))
            return;
        attempts = AttemptWhileTheBarIsUp(op);
        op.OnWindow([&] { SetScriptProperty(u"tried"_s); });
        op.WaitUntil([&] { return ran.has_value(); });
        typedAfter = TypeIntoField(op, *this, 0, u"ok"_s);
    });
    ASSERT_TRUE(op.WaitDone()) << op.Failure();

    ExpectEachAttemptFlashedAndChangedNothing(attempts);
    EXPECT_EQ(ran, std::optional<bool>(true));
    EXPECT_EQ(m_batch->GetName(), u"After the wait"_s) << "the script was stopped";
    EXPECT_TRUE(typedAfter);
    EXPECT_EQ(FieldText(0), u"ok"_s);
    EXPECT_EQ(warnings.warnings, QStringList());
}

// The closing script waits, and would keep the window open: what the operator types into the registration pane
// meanwhile does not stop it, and the window stays open as it says.
TEST_F(StopBarKeysTest, KeysTypedWhileTheClosingScriptWaitsLetItAnswer)
{
    SetEventScript(ScriptEvent::OnStationClosing,
                   u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\nResult.Succeeded = False"_s);
    SetScriptBusyAfter(std::chrono::milliseconds(50));
    CDesktopOperator op(m_frame.get());
    QList<CAttempt> attempts;
    bool answered = false;
    op.Start([&](CDesktopOperator& op) {
        if (!ClickField(op, *this, 0))
            return;
        // The window manager's close, as from the window's close box.
        op.Input().Press("F4", {"Alt_L"});
        if (!op.WaitUntil([&] { return Bar().isVisible(); }))
            return;
        attempts = AttemptWhileTheBarIsUp(op);
        op.OnWindow([&] { SetScriptProperty(u"tried"_s); });
        answered = op.WaitUntil([&] { return !ScriptRuns() && !warnings.warnings.isEmpty(); });
    });
    ASSERT_TRUE(op.WaitDone()) << op.Failure();

    ExpectEachAttemptFlashedAndChangedNothing(attempts);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"MSG_PY_CLOSING_SCRIPT_KEEPS_WINDOW_OPEN"_s)});
}

// The operator types a value at an even pace while a script starts, and goes on typing after its Stop bar has
// come up: what was typed before the bar stays in the field, each key after it only makes the bar flash, the
// script does all it was to do (rename the batch, set another value), and what the field holds is stored when
// the operator leaves it, as one step of its own.
TEST_F(StopBarKeysTest, TypingOnAsTheBarComesUpLetsTheScriptEnd)
{
    AddButton(u"Waits"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"
                          u"Batches(0).Name = \"Renamed\"\n"
                          u"Batches(0).BatchInfo.RegistrationProperties.Item(1).Value = \"North\""_s);
    SetScriptBusyAfter(std::chrono::seconds(3));
    const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
    CDesktopOperator op(m_frame.get());
    std::optional<bool> ran;
    QString reached;
    int keptKeys = 0;
    int flashes = 0;
    bool left = false;
    op.Start([&](CDesktopOperator& op) {
        if (!ClickField(op, *this, 0))
            return;
        op.Post([&] { ran = Run(Command::FirstScriptButton); });
        op.WaitUntil([&] { return ScriptRuns(); });
        const QString text = u"INVOICE 42"_s;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The bar comes up while the operator types.
            if (i == 5)
                op.WaitUntil([&] { return Bar().isVisible() || !ScriptRuns(); });
            const int alerts = op.OnWindow([this] { return m_alerts; });
            const QString before = op.OnWindow([this] { return FieldText(0); });
            op.Input().Type(text.mid(i, 1));
            op.WaitUntil([&] { return FieldText(0) != before || m_alerts > alerts || !ScriptRuns(); });
            if (op.OnWindow([&] { return m_alerts > alerts; }))
                ++keptKeys;
        }
        reached = op.OnWindow([this] { return FieldText(0); });
        flashes = op.OnWindow([this] { return m_alerts; });
        op.OnWindow([&] { SetScriptProperty(u"tried"_s); });
        op.WaitUntil([&] { return ran.has_value(); });
        op.Input().Press("Tab");
        left = op.WaitUntil([&] { return !FieldHasFocus(0); });
    });
    ASSERT_TRUE(op.WaitDone()) << op.Failure();

    EXPECT_EQ(ran, std::optional<bool>(true));
    EXPECT_EQ(m_batch->GetName(), u"Renamed"_s) << "the script was stopped";
    EXPECT_EQ(m_batch->RegistrationParameters[1].Value, u"North"_s);
    EXPECT_GE(keptKeys, 5);
    EXPECT_EQ(flashes, keptKeys);
    EXPECT_TRUE(u"INVOICE 42"_s.startsWith(reached));
    EXPECT_EQ(reached.size() + keptKeys, 10);
    EXPECT_TRUE(left);
    EXPECT_EQ(m_batch->RegistrationParameters[0].Value, reached.trimmed());
    EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + (reached.trimmed().isEmpty() ? 1 : 2));
    EXPECT_EQ(warnings.warnings, QStringList());
}

// The operator goes to the Stop bar (a click on it, which gives it the keyboard): a blank or Enter given to it
// then only makes it flash, and its access key, which typing cannot produce, stops the script as a click on
// Stop does.
TEST_F(StopBarKeysTest, AtTheBarOnlyItsAccessKeyStopsTheScript)
{
    AddButton(u"Waits"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"
                          u"Batches(0).Name = \"After the wait\""_s);
    SetScriptBusyAfter(std::chrono::milliseconds(50));
    const QString name = m_batch->GetName();
    CDesktopOperator op(m_frame.get());
    std::optional<bool> ran;
    bool wentToTheBar = false;
    QList<bool> flashedAndRuns;
    op.Start([&](CDesktopOperator& op) {
        op.Post([&] { ran = Run(Command::FirstScriptButton); });
        // Clicked once the display shows it: before, the click would go to the window beneath.
        if (!op.WaitUntil([&] { return !CVirtualDesktop::Shown(Bar().winId()).isEmpty(); }))
            return;
        op.Input().Click(op.OnWindow([this] { return PointOf(Bar(), QPoint(8, Bar().height() / 2)); }));
        wentToTheBar = op.WaitUntil([&] { return QApplication::activeWindow() == &Bar(); });
        for (const char* key : {"space", "Return"}) {
            const int before = op.OnWindow([this] { return m_alerts; });
            op.Input().Press(key);
            op.WaitUntil([&] { return m_alerts > before || !ScriptRuns(); });
            flashedAndRuns << op.OnWindow([&] { return m_alerts == before + 1 && ScriptRuns(); });
        }
        op.Input().Press("s", {"Alt_L"});
        op.WaitUntil([&] { return ran.has_value(); });
    });
    ASSERT_TRUE(op.WaitDone()) << op.Failure();

    EXPECT_TRUE(wentToTheBar);
    EXPECT_EQ(flashedAndRuns, (QList<bool>{true, true}));
    EXPECT_EQ(ran, std::optional<bool>(true));
    EXPECT_EQ(m_batch->GetName(), name) << "the script ran to its end";
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s)});
}

// The operator is in the main window (a field, or the batch tree) when the Stop bar comes up: the bar names its
// access key, and that key stops the script from there, while the same letter typed as text, small or capital,
// only makes the bar flash. The keyboard stays where it was.
TEST_F(StopBarKeysTest, TheAccessKeyStopsTheScriptFromTheMainWindow)
{
    AddButton(u"Waits"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"
                          u"Batches(0).Name = \"After the wait\""_s);
    SetScriptBusyAfter(std::chrono::milliseconds(50));
    // Where the operator clicks: the widget, and the point of it.
    const struct
    {
        const char* where;
        std::function<std::pair<QWidget*, CWindowPoint>()> place;
    } rows[] = {
        {"a field",
         [this] {
             QWidget* field = Panel().GetField(0);
             return std::pair{field, PointOf(*field)};
         }},
        // The batch's row, beside its name, which a click there would start to rename.
        {"the batch tree",
         [this] {
             auto* tree = m_frame->findChild<CBatchTreeView*>();
             const QRect row = tree->visualRect(tree->model()->index(0, 0));
             return std::pair<QWidget*, CWindowPoint>{
                 tree, PointOf(*tree->viewport(), QPoint(tree->viewport()->width() - 8, row.center().y()))};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        const QString name = m_batch->GetName();
        warnings.warnings.clear();
        CDesktopOperator op(m_frame.get());
        std::optional<bool> ran;
        QString barText;
        QList<bool> lettersFlashed;
        bool stoppedByTheKey = false;
        bool keyboardStayed = false;
        op.Start([&](CDesktopOperator& op) {
            const auto [widget, point] = op.OnWindow(row.place);
            op.Input().Click(point);
            if (!op.WaitUntil([&] { return QApplication::focusWidget() == widget; }))
                return;
            op.Post([&] { ran = Run(Command::FirstScriptButton); });
            if (!op.WaitUntil([&] { return Bar().isVisible(); }))
                return;
            barText = op.OnWindow([this] { return Bar().findChild<QLabel*>()->text(); });
            for (const QString& letter : {u"s"_s, u"S"_s}) {
                const int before = op.OnWindow([this] { return m_alerts; });
                op.Input().Type(letter);
                op.WaitUntil([&] { return m_alerts > before || !ScriptRuns(); });
                lettersFlashed << op.OnWindow([&] { return m_alerts == before + 1 && ScriptRuns(); });
            }
            const int before = op.OnWindow([this] { return m_alerts; });
            op.Input().Press("s", {"Alt_L"});
            op.WaitUntil([&] { return ran.has_value() || m_alerts > before; });
            stoppedByTheKey = op.OnWindow([&] { return ran.has_value(); });
            // Ends the script if the key did not.
            op.OnWindow([&] { SetScriptProperty(u"tried"_s); });
            op.WaitUntil([&] { return ran.has_value(); });
            keyboardStayed = op.OnWindow([&] { return QApplication::focusWidget() == widget; });
            op.OnWindow([this] { Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); }); });
        });
        ASSERT_TRUE(op.WaitDone()) << op.Failure();

        EXPECT_TRUE(barText.contains(u"Alt+S"_s)) << barText.toStdString();
        EXPECT_EQ(lettersFlashed, (QList<bool>{true, true}));
        EXPECT_TRUE(stoppedByTheKey);
        EXPECT_EQ(ran, std::optional<bool>(true));
        EXPECT_EQ(m_batch->GetName(), name) << "the script ran to its end";
        EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s)});
        EXPECT_TRUE(keyboardStayed);
        EXPECT_EQ(FieldText(0), QString());
    }
}

// A script that keeps the window busy without a Wait: the keys the operator typed into a field before the Stop bar
// came up reach the field once the bar's polls serve the window, as during a Wait, and are stored when the
// operator leaves the field. A key typed after the bar came up only makes it flash, as ever.
TEST_F(StopBarKeysTest, KeysTypedBeforeTheBarOfABusyScriptReachTheField)
{
    AddButton(u"Loops"_s, u"Do Until ScriptProperties.Has(\"tried\")\nLoop\nBatches(0).Name = \"After the loop\""_s);
    // The bar comes up after the usual time, long after the operator has typed.
    SetScriptBusyAfter(kScriptBusyAfter);
    std::atomic<bool> started{false};
    std::atomic<bool> shown{false};
    QString textAtShow;
    QObject::connect(&Bar(), &CScriptBusyBar::Shown, &Bar(), [&] {
        textAtShow = FieldText(0);
        shown = true;
    });
    CDesktopOperator op(m_frame.get());
    std::optional<bool> ran;
    bool typedBeforeTheBar = false;
    QString reached;
    int alertsForTheTyped = -1;
    bool laterKeyFlashed = false;
    bool left = false;
    op.Start([&](CDesktopOperator& op) {
        if (!ClickField(op, *this, 0))
            return;
        op.Post([&] {
            started = true;
            ran = Run(Command::FirstScriptButton);
        });
        // The window's thread runs the script and answers nothing until the bar is up: the operator types on.
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        op.Input().Type(u"ABC"_s);
        typedBeforeTheBar = !shown;
        if (!op.WaitUntil([&] { return Bar().isVisible(); }))
            return;
        op.WaitUntil([&] { return FieldText(0) == u"ABC"_s || m_alerts >= 3; });
        reached = op.OnWindow([this] { return FieldText(0); });
        alertsForTheTyped = op.OnWindow([this] { return m_alerts; });
        op.Input().Type(u"D"_s);
        laterKeyFlashed = op.WaitUntil([&] { return m_alerts > alertsForTheTyped; });
        op.OnWindow([&] { SetScriptProperty(u"tried"_s); });
        op.WaitUntil([&] { return ran.has_value(); });
        op.Input().Press("Tab");
        left = op.WaitUntil([&] { return !FieldHasFocus(0); });
    });
    ASSERT_TRUE(op.WaitDone()) << op.Failure();

    ASSERT_TRUE(typedBeforeTheBar) << "the bar came up before the operator had typed";
    EXPECT_EQ(textAtShow, QString()) << "the keys reached the field before the bar";
    EXPECT_EQ(reached, u"ABC"_s);
    EXPECT_EQ(alertsForTheTyped, 0);
    EXPECT_TRUE(laterKeyFlashed);
    EXPECT_EQ(ran, std::optional<bool>(true));
    EXPECT_EQ(m_batch->GetName(), u"After the loop"_s);
    EXPECT_TRUE(left);
    EXPECT_EQ(m_batch->RegistrationParameters[0].Value, u"ABC"_s);
    EXPECT_EQ(warnings.warnings, QStringList());
}
