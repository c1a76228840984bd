#include "Frame/ScriptBusyBar.h"

#include "WindowTest.h"

#include "Frame/MainFrame.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/SetupBase.h"
#include "Shared/ExportOptions.h"
#include "Shared/ScriptingSupport/ScriptingEnvironment.h"
#include "Shared/Setup.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchType.h"
#include "Workspace/BatchTypeScript.h"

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
            return int(QDialog::Accepted);
        });
    }

    void TearDown() override
    {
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

    RecordingWarningSink warnings;
    QStringList boxes;
};
} // namespace

// A script that never ends, in either language and however its loop is written (a JScript loop on one line
// that calls nothing included): after a while the window shows that it runs and stays painted; its Stop
// button ends the script as its time-out would, and the workspace goes on.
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
    for (qsizetype i = 0; i < std::size(cases); ++i) {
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
        EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s)});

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
