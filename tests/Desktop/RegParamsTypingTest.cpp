#include "DesktopWindowTest.h"

#include "Support/SaneTestDevice.h"
#include "Support/SavedWorkspace.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Workspace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{
class RegParamsTypingTest : public DesktopWindowTest
{
protected:
    // A key the operator presses between the two parts of the text, with the keys held for it.
    struct CKey
    {
        const char* name;
        bool shifted = false;
    };

    int32_t PageCount() const { return CWindowScanning::PageCount(Workspace()); }

    // The batch type scans from a folder whose files it takes away (a hot folder), which holds one picture
    // written a while ago.
    void ScanFromAHotFolder()
    {
        const QString folder = Path(u"hot"_s);
        QDir().mkpath(folder);
        QImage picture(200, 300, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QString file = folder + u"/page.png"_s;
        ASSERT_TRUE(picture.save(file));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(written.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        CBatchType& type = *Workspace().BatchTypes.FindByUID(Workspace().GetCurrentBatchTypeUID());
        type.ScanSource.SourceType = ScanSourceType::VirtualScan;
        type.ScanSource.SourceName = folder;
        type.ScanSource.RemoveLoadedFiles = true;
    }
};
} // namespace

// The pane is made again while the operator types in one of its fields (a page comes into the shown batch, a
// script changes the batch): the field comes back with the text, the cursor and the selection as the operator
// left them, so the next keys go on where they were, and the value is stored once, when the operator leaves
// the field: one step, with what was typed in all.
TEST_F(RegParamsTypingTest, AFieldKeepsWhatIsTypedWhenThePaneIsMadeAgain)
{
    AddButton(u"Renames"_s, u"Do Until ScriptProperties.Has(\"typed\")\n  Wait 10\nLoop\n"
                            u"Batches(0).Name = \"Renamed\""_s);
    // The script's Stop bar stays away while the operator types.
    SetScriptBusyAfter(std::chrono::minutes(10));
    std::optional<bool> ran;
    const auto scanFromTheTestDevice = [this](CDesktopOperator& op) {
        const int32_t pages = op.OnWindow([this] { return PageCount(); });
        op.Post([this] { m_frame->ScanWithScanner(SaneTestDevice::DeviceName); });
        return op.WaitUntil([&] { return PageCount() == pages + 1 && !GetScanSupport().IsScanning(); });
    };
    const auto runScriptWhileTyping = [&](CDesktopOperator& op) {
        op.OnWindow([&] { SetScriptProperty(u"typed"_s); });
        return op.WaitUntil([&] { return ran.has_value(); });
    };
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        // Before the operator types: a script started.
        bool scriptRuns;
        QString before;
        std::vector<CKey> keys;
        std::function<bool(CDesktopOperator&)> change;
        QString after;
        QString stored;
    } rows[] = {
        {"a page scanned from the test device into the shown batch",
         [] {},
         false,
         u"AC"_s,
         {},
         scanFromTheTestDevice,
         u"ME"_s,
         u"ACME"_s},
        {"a page of a hot folder added",
         [this] { ScanFromAHotFolder(); },
         false,
         u"AC"_s,
         {},
         [this](CDesktopOperator& op) {
             const int32_t pages = op.OnWindow([this] { return PageCount(); });
             op.Post([this] { GetScanSupport().Scan(&Workspace(), m_frame.get(), 0); });
             return op.WaitUntil([&] { return PageCount() == pages + 1 && !GetScanSupport().IsScanning(); });
         },
         u"ME"_s,
         u"ACME"_s},
        {"a script renaming the shown batch", [] {}, true, u"AC"_s, {}, runScriptWhileTyping, u"ME"_s, u"ACME"_s},
        {"the cursor in the middle of the text",
         [] {},
         false,
         u"ACE"_s,
         {{"Left"}},
         scanFromTheTestDevice,
         u"M"_s,
         u"ACME"_s},
        {"part of the text selected",
         [] {},
         false,
         u"ACXX"_s,
         {{"Left", true}, {"Left", true}},
         scanFromTheTestDevice,
         u"ME"_s,
         u"ACME"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const CScanSourceOptions source = CurrentType().ScanSource;
        row.prepare();
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"typed"_s); });
        m_batch->RegistrationParameters.Change([](auto& values) { values[0].Value.clear(); });
        Workspace().SelectItem(m_batch, false, false);
        Panel().Rebuild(true);
        ran.reset();
        warnings.warnings.clear();
        int32_t groupsAfterTheChange = -1;
        QString valueAfterTheChange;
        bool madeAgain = false;
        bool typed = false;
        bool left = false;
        CDesktopOperator op(m_frame.get());
        op.Start([&](CDesktopOperator& op) {
            if (!ClickField(op, *this, 0))
                return;
            if (row.scriptRuns) {
                op.Post([&] { ran = Run(Command::FirstScriptButton); });
                op.WaitUntil([&] { return ScriptRuns(); });
            }
            if (!TypeIntoField(op, *this, 0, row.before))
                return;
            for (const CKey& key : row.keys) {
                const auto cursor = [this] {
                    auto* edit = static_cast<QLineEdit*>(Panel().GetField(0));
                    return std::pair(edit->cursorPosition(), edit->selectedText());
                };
                const auto before = op.OnWindow(cursor);
                if (key.shifted)
                    op.Input().Press(key.name, {"Shift_L"});
                else
                    op.Input().Press(key.name);
                if (!op.WaitUntil([&] { return cursor() != before; }))
                    return;
            }
            const QWidget* field = op.OnWindow([this] { return Panel().GetField(0); });
            if (!row.change(op))
                return;
            madeAgain = op.WaitUntil([&] { return Panel().GetFieldCount() > 0 && Panel().GetField(0) != field; });
            op.OnWindow([&] {
                groupsAfterTheChange = Workspace().UndoStack.GetUndoGroupCount();
                valueAfterTheChange = m_batch->RegistrationParameters[0].Value;
            });
            typed = TypeIntoField(op, *this, 0, row.after);
            op.Input().Press("Tab");
            left = op.WaitUntil([&] { return !FieldHasFocus(0); });
        });
        ASSERT_TRUE(op.WaitDone());

        EXPECT_TRUE(madeAgain) << "the pane was not made again";
        EXPECT_EQ(valueAfterTheChange, QString()) << "a value half typed was stored";
        EXPECT_TRUE(typed);
        EXPECT_TRUE(left);
        EXPECT_EQ(m_batch->RegistrationParameters[0].Value, row.stored);
        EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groupsAfterTheChange + 1);
        EXPECT_TRUE(SavedWorkspaceText().contains(row.stored));
        EXPECT_EQ(warnings.warnings, QStringList());
        if (row.scriptRuns) {
            EXPECT_EQ(m_batch->GetName(), u"Renamed"_s);
        }
        CurrentType().ScanSource = source;
    }
}
