#include "Frame/ScriptBusyBar.h"

#include "WindowTest.h"

#include "Dialogs/SelectScriptDlg.h"
#include "Frame/MainFrame.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/SetupBase.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Items/Batch.h"

#include <QComboBox>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The main window with toolbar scripts of the current batch type.
class ScriptBusyBarTest : public WindowTest
{
protected:
    void BeforeSettingsLoad() override
    {
        RegisterScriptingSupportClasses();
        CSetup<bool>(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, false).Set(false);
        // The test's bound: a script that the window fails to stop ends at its time-out, not never.
        CSetup<int32_t>(u"Shell/Script"_s, u"DefaultScriptTimeout"_s, 0).Set(60000);
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        MakeFrame();
        m_frame->SetDialogRunner([this](QDialog& dialog) {
            if (const auto* box = qobject_cast<QMessageBox*>(&dialog))
                boxes << box->text();
            if (auto* choice = dynamic_cast<CSelectScriptDlg*>(&dialog)) {
                choice->ScriptList()->setCurrentIndex(choice->ScriptList()->findText(chosenScript));
                choice->accept();
            }
            return int(QDialog::Accepted);
        });
    }

    void TearDown() override
    {
        SetScriptBusyAfter(kScriptBusyAfter);
        m_frame.reset();
        for (const CUnicodeString& name : {ScriptHostClass::ScriptingEnvironment, ScriptHostClass::ScriptUnit,
                                           ScriptHostClass::Script, ScriptHostClass::ExportScriptModule})
            UnregisterCreateObjectFunction(name);
        WindowTest::TearDown();
    }

    // A toolbar button of the current batch type that runs the script text.
    void AddButton(const QString& name, const QString& text, int32_t language = ScriptLanguage::VBScript)
    {
        CBatchType& type = *Workspace().BatchTypes.FindByUID({});
        CBatchTypeScript script;
        script.Name = name;
        script.Language = language;
        script.Script = text;
        type.Scripts.Add(script);
        type.ScriptToolbar.Buttons.Add({name, -1});
    }

    // Counts the paint events of the main window.
    class CPaints : public QObject
    {
    public:
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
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

    RecordingWarningSink warnings;
    QStringList boxes;
    QString chosenScript;
};
} // namespace

// A script that never ends, in either language and however its loop is written (a JScript loop on one line
// that calls nothing included): after a while the window shows that it runs and stays painted; its Stop
// button ends the script as its time-out would, saying that the operator stopped it, and the workspace goes on.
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

    CPaints paints;
    m_frame->installEventFilter(&paints);
    bool shownModal = false;
    QObject::connect(bar, &CScriptBusyBar::Shown, bar, [&] {
        shownModal = bar->isVisible() && bar->isModal() && bar->GetStopButton()->isEnabled();
        paints.count = 0;
        m_frame->update();
        // The operator's click arrives with the window's next events.
        QMetaObject::invokeMethod(
            bar, [bar] { QTest::mouseClick(bar->GetStopButton(), Qt::LeftButton); }, Qt::QueuedConnection);
    });
    int button = Command::FirstScriptButton;
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        shownModal = false;
        warnings.warnings.clear();
        boxes.clear();
        ASSERT_TRUE(Run(button++));

        EXPECT_TRUE(shownModal);
        EXPECT_GT(paints.count, 0) << "the window was painted while the script ran";
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s)});

        warnings.warnings.clear();
        ASSERT_TRUE(Run(button++));
        EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
        EXPECT_EQ(boxes, QStringList{u"after the stop"_s});
    }
    m_frame->removeEventFilter(&paints);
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
