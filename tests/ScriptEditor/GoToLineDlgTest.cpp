/*
 * Puts texts into the edit field of the go-to-line dialog and accepts it, checking that only a
 * number from 1 up closes it, while other input brings a warning and keeps the line it was opened
 * with.
 */
#include "ScriptEditor/GoToLineDlg.h"

#include "Platform/Objects/Warning.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

class GoToLineDlgTest : public TempHomeTest
{
};

TEST_F(GoToLineDlgTest, OnlyALineNumberFromOneUpClosesTheDialog)
{
    struct Case
    {
        QString typed;
        bool accepted;
        int32_t line;
    };
    const std::vector<Case> cases = {
        {u"12"_s, true, 12}, {u""_s, false, 5}, {u"x"_s, false, 5}, {u"0"_s, false, 5}, {u"-3"_s, false, 5},
    };
    for (const Case& c : cases) {
        // New for each case, so neither a warning nor an accepted line carries over to the next.
        RecordingWarningSink sink;
        CScriptEditorGoToLineDlg dialog(5);
        auto* edit = dialog.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), u"5"_s);
        edit->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed.toStdString();
        EXPECT_EQ(dialog.GetLineNumber(), c.line) << c.typed.toStdString();
        EXPECT_EQ(sink.warnings.isEmpty(), c.accepted) << c.typed.toStdString();
    }
}
