#include "Frame/MainFrame.h"

#include "ScriptWindowTest.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Shell/CommandTable.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class MainWindowScriptsTest : public ScriptWindowTest
{
protected:
    static QByteArray WorkspaceFile()
    {
        QFile file(FileSystem::MergePath(GetApplicationDataPath(), WorkspaceFileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
} // namespace

// The batch type's closing script reads and changes the workspace as any script does, in either language:
// only its no keeps the window open. What it says is shown, and so is the error that ends it, after which the
// window closes all the same. What it changed is in the workspace file written as the window goes, and a
// window that stayed open shows the failures of later scripts again.
TEST_F(MainWindowScriptsTest, TheClosingScriptWorksAndOnlyItsNoKeepsTheWindowOpen)
{
    AddButton(u"Fails"_s, u"Err.Raise 1000, , \"Later failure\""_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    ASSERT_TRUE(Run(Command::NewBatch));
    static_cast<CBatch*>(Workspace().First())->SetName(u"Mail"_s, {});
    static_cast<CBatch*>(Workspace().Last())->SetName(u"Fax"_s, {});
    const QString notDefined = Messages::Text(u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s);
    constexpr int32_t VB = ScriptLanguage::VBScript;
    constexpr int32_t JS = ScriptLanguage::JavaScript;
    const struct
    {
        const char* what;
        int32_t language;
        QString text;
        bool closes;
        // What the operator is shown: each warning holds its text here.
        QStringList warnings;
        QStringList informations;
        QString firstName;
    } cases[] = {
        {"says nothing", VB, u"x = 1"_s, true, {}, {}, {}},
        {"reads the count", VB, u"n = Batches.Count"_s, true, {}, {}, {}},
        {"walks the names", VB, u"For Each b In Batches\n  s = s & b.Name\nNext"_s, true, {}, {}, {}},
        {"says what it read",
         VB,
         u"Result.ErrorMessage = Batches.Count & \" batches, then \" & Batches(1).Name"_s,
         true,
         {},
         {u"2 batches, then Fax"_s},
         {}},
        {"renames a batch", VB, u"Batches(0).Name = \"Closed\""_s, true, {}, {}, u"Closed"_s},
        {"says no", VB, u"n = Batches.Count\nResult.Succeeded = False"_s, false, {notDefined}, {}, {}},
        {"says no and why",
         VB,
         u"Result.Succeeded = False\nResult.ErrorMessage = \"Export the batches first.\""_s,
         false,
         {u"Export the batches first."_s},
         {},
         {}},
        {"ends with an error",
         VB,
         u"n = Batches.Count\nErr.Raise 1000, , \"No archive\""_s,
         true,
         {u"No archive"_s},
         {},
         {}},
        {"reads the names in JScript",
         JS,
         u"var s = ''; for (var i = 0; i < Batches.Count; i++) s += Batches.Item(i).Name;"_s,
         true,
         {},
         {},
         {}},
        {"says no in JScript", JS, u"Result.Succeeded = false;"_s, false, {notDefined}, {}, {}},
        {"ends with an error in JScript",
         JS,
         u"var n = Batches.Count; throw new Error('No archive');"_s,
         true,
         {u"No archive"_s},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetEventScript(ScriptEvent::OnStationClosing, c.text, c.language);
        const QString first = Workspace().First()->GetName();
        m_frame->show();
        shown.warnings.clear();
        shown.informations.clear();
        boxes.clear();

        EXPECT_EQ(m_frame->close(), c.closes);
        EXPECT_EQ(m_frame->isVisible(), !c.closes);
        ASSERT_EQ(shown.warnings.size(), c.warnings.size()) << qPrintable(shown.warnings.join(u'\n'));
        for (qsizetype i = 0; i < c.warnings.size(); ++i)
            EXPECT_TRUE(shown.warnings[i].contains(c.warnings[i])) << qPrintable(shown.warnings[i]);
        EXPECT_EQ(shown.informations, c.informations);
        EXPECT_EQ(boxes, QStringList());
        if (!c.closes) {
            // The window goes on as before: a script's failure is shown again.
            shown.warnings.clear();
            ASSERT_TRUE(Run(Command::FirstScriptButton));
            ASSERT_EQ(shown.warnings.size(), 1);
            EXPECT_TRUE(shown.warnings[0].contains(u"Later failure"_s)) << qPrintable(shown.warnings[0]);
        }

        // The window goes, its workspace written whole, and the next start reads what the script left.
        m_frame.reset();
        const QString name = c.firstName.isEmpty() ? first : c.firstName;
        EXPECT_TRUE(WorkspaceFile().contains(name.toUtf8()));
        MakeWindow();
        EXPECT_EQ(Workspace().First()->GetName(), name);
    }
}
