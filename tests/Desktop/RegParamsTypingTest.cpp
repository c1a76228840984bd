#include "DesktopWindowTest.h"

#include "Platform/Objects/Messages.h"
#include "Shell/ItemEditCommands.h"
#include "Support/SaneTestDevice.h"
#include "Support/SavedWorkspace.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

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
            // The new field may well get the old one's address.
            QPointer<QWidget> field;
            op.OnWindow([&] { field = Panel().GetField(0); });
            if (!row.change(op))
                return;
            madeAgain = op.WaitUntil([&] { return field.isNull() && Panel().GetFieldCount() > 0; });
            if (!madeAgain)
                return;
            op.OnWindow([&] {
                groupsAfterTheChange = Workspace().UndoStack.GetUndoGroupCount();
                valueAfterTheChange = m_batch->RegistrationParameters[0].Value;
            });
            typed = TypeIntoField(op, *this, 0, row.after);
            op.Input().Press("Tab");
            left = op.WaitUntil([&] { return !FieldHasFocus(0); });
        });
        ASSERT_TRUE(op.WaitDone()) << op.Failure();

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

// The operator types in the second field and a box takes the keyboard; the pane is made again behind it, for
// the same batch or for a new one. Back in the window, the keyboard is in the field the operator left (text and
// cursor as left), or in the same field of the new batch, and the next keys go on there. What was typed before
// the box is stored when the box takes the keyboard, as whenever the keyboard leaves the field.
TEST_F(RegParamsTypingTest, BackFromAnotherWindowTheKeysGoToTheFieldLeft)
{
    // New batches have the same values.
    CurrentType().RegistrationParameters = m_batch->RegistrationParameters;
    const struct
    {
        const char* what;
        // On the window's thread while the box is active: the batch shown afterwards.
        std::function<CBatch*()> change;
        QString textOnReturn;
        QString stored;
        QString storedInFirstBatch;
    } rows[] = {
        {"the shown batch renamed",
         [this] {
             m_batch->SetName(u"Renamed"_s, {});
             return m_batch;
         },
         u"AC"_s, u"ACME"_s, u"ACME"_s},
        {"a new batch opened (as for a scan)", [this] { return MakeNewBatch(Workspace()); }, QString(), u"ME"_s,
         u"AC"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_batch->RegistrationParameters.Change([](auto& values) { values[1].Value.clear(); });
        Workspace().SelectItem(m_batch, false, false);
        Panel().Rebuild(true);
        QMessageBox box(QMessageBox::Question, u"Scan Source"_s, u"Another window"_s, QMessageBox::Ok, m_frame.get());
        CBatch* shown = nullptr;
        bool madeAgain = false;
        bool back = false;
        bool inField = false;
        QString textOnReturn;
        QString focus;
        bool typed = false;
        bool left = false;
        CDesktopOperator op(m_frame.get());
        op.Start([&](CDesktopOperator& op) {
            if (!ClickField(op, *this, 1) || !TypeIntoField(op, *this, 1, u"AC"_s))
                return;
            QPointer<QWidget> field;
            op.OnWindow([&] {
                field = Panel().GetField(1);
                box.show();
                box.activateWindow();
            });
            if (!op.WaitUntil([&] { return HasTheKeyboard(box); }))
                return;
            op.OnWindow([&] { shown = row.change(); });
            madeAgain = op.WaitUntil([&] { return field.isNull() && Panel().GetFieldCount() > 1; });
            op.Input().Press("Escape");
            back = op.WaitUntil([&] { return HasTheKeyboard(*m_frame); });
            // The window gives the keyboard to its focus widget as it becomes active.
            op.OnWindow([&] {
                inField = FieldHasFocus(1);
                textOnReturn = FieldText(1);
                if (const QWidget* widget = QApplication::focusWidget())
                    focus = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
            });
            if (!inField)
                return;
            typed = TypeIntoField(op, *this, 1, u"ME"_s);
            op.Input().Press("Tab");
            left = op.WaitUntil([&] { return !FieldHasFocus(1); });
        });
        ASSERT_TRUE(op.WaitDone()) << op.Failure();

        EXPECT_TRUE(madeAgain) << "the pane was not made again";
        EXPECT_TRUE(back);
        EXPECT_TRUE(inField) << "the keyboard is in " << focus.toStdString();
        if (!inField)
            continue;
        EXPECT_EQ(textOnReturn, row.textOnReturn);
        EXPECT_TRUE(typed);
        EXPECT_TRUE(left);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Panel().GetShownItem(), shown);
        EXPECT_EQ(shown->RegistrationParameters[1].Value, row.stored);
        EXPECT_EQ(m_batch->RegistrationParameters[1].Value, row.storedInFirstBatch);
        EXPECT_EQ(warnings.warnings, QStringList());
    }
}

// A script moves the shown document into another batch while the operator types in its second field. The move
// keeps the document: the pane shows it again with the field as the operator left it, the next key goes on
// there (the first field's value stays), and nothing is stored before the operator leaves the field.
TEST_F(RegParamsTypingTest, ADocumentAScriptMovesKeepsTheFieldInUse)
{
    AddButton(u"Moves"_s, u"Do Until ScriptProperties.Has(\"typed\")\n  Wait 10\nLoop\n"
                          u"Batches(0).Children(0).Move Batches(1)"_s);
    SetScriptBusyAfter(std::chrono::minutes(10));
    ASSERT_TRUE(Run(Command::NewBatch));
    auto* second = static_cast<CBatch*>(Workspace().Last());
    CDocument* document = m_batch->AddDocument(m_batch, true, true, {}, 2, nullptr, u"Letter"_s, {}, -1, {}, {});
    document->RegistrationParameters.Change([](auto& values) {
        values.Add(MakeRegParam("Sender"));
        values.Add(MakeRegParam("Subject"));
        values[0].Value = u"Mail Room"_s;
    });
    m_batch->AddPage(document, true, -1, 0, Workspace().AllocatePageID(), CPageSourceInfo(), -1, -1, true);
    m_frame->ShowRegParams(true);
    Workspace().SelectItem(document, false, false);
    Panel().Rebuild(true);
    ASSERT_EQ(Panel().GetShownItem(), document);
    std::optional<bool> ran;
    bool madeAgain = false;
    bool inField = false;
    QString textAfterTheMove;
    int cursorAfterTheMove = -1;
    QString valueAfterTheMove;
    int32_t groupsAfterTheMove = -1;
    bool typed = false;
    bool left = false;
    CDesktopOperator op(m_frame.get());
    op.Start([&](CDesktopOperator& op) {
        if (!ClickField(op, *this, 1))
            return;
        op.Post([&] { ran = Run(Command::FirstScriptButton); });
        if (!op.WaitUntil([&] { return ScriptRuns(); }) || !TypeIntoField(op, *this, 1, u"ACM"_s))
            return;
        QPointer<QWidget> field;
        op.OnWindow([&] {
            field = Panel().GetField(1);
            SetScriptProperty(u"typed"_s);
        });
        if (!op.WaitUntil([&] { return ran.has_value(); }))
            return;
        op.OnWindow([&] {
            madeAgain = field.isNull();
            inField = FieldHasFocus(1);
            textAfterTheMove = FieldText(1);
            cursorAfterTheMove = static_cast<QLineEdit*>(Panel().GetField(1))->cursorPosition();
            valueAfterTheMove = document->RegistrationParameters[1].Value;
            groupsAfterTheMove = Workspace().UndoStack.GetUndoGroupCount();
        });
        if (!inField)
            return;
        typed = TypeIntoField(op, *this, 1, u"E"_s);
        op.Input().Press("Tab");
        left = op.WaitUntil([&] { return !FieldHasFocus(1); });
    });
    ASSERT_TRUE(op.WaitDone()) << op.Failure();

    ASSERT_EQ(ran, true);
    EXPECT_EQ(document->GetBatch(), second);
    EXPECT_EQ(Panel().GetShownItem(), document);
    EXPECT_TRUE(madeAgain) << "the pane was not made again";
    EXPECT_TRUE(inField) << "the keyboard left the field";
    EXPECT_EQ(textAfterTheMove, u"ACM"_s);
    EXPECT_EQ(cursorAfterTheMove, 3);
    EXPECT_EQ(valueAfterTheMove, QString()) << "a value half typed was stored";
    EXPECT_TRUE(typed);
    EXPECT_TRUE(left);
    EXPECT_EQ(document->RegistrationParameters[0].Value, u"Mail Room"_s);
    EXPECT_EQ(document->RegistrationParameters[1].Value, u"ACME"_s);
    EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groupsAfterTheMove + 1);
    EXPECT_EQ(warnings.warnings, QStringList());
}

// The operator types over a value and leaves the field while a script runs, so the value waits for the script's
// end; the script makes its parameter read-only meanwhile. Nothing is stored, the warning names what was typed, and
// from then on the greyed field shows the value stored: showing another item and coming back names it no more.
TEST_F(RegParamsTypingTest, AValueKeptForAScriptThatMadeItsParameterReadOnlyIsNamedOnce)
{
    AddButton(u"Locks"_s, u"Do Until ScriptProperties.Has(\"typed\")\n  Wait 10\nLoop\n"
                          u"Batches(0).BatchInfo.RegistrationProperties.Item(0).IsReadOnly = True"_s);
    SetScriptBusyAfter(std::chrono::minutes(10));
    m_batch->RegistrationParameters.Change([](auto& values) { values[0].Value = u"ACME Corp"_s; });
    Panel().Rebuild(true);
    const QString caption = m_batch->GetCaption();
    std::optional<bool> ran;
    bool left = false;
    QString said;
    QString shownAfterTheScript;
    QStringList warnedAfterTheScript;
    QString shownBackFromAnotherItem;
    CDesktopOperator op(m_frame.get());
    op.Start([&](CDesktopOperator& op) {
        if (!ClickField(op, *this, 0))
            return;
        op.Post([&] { ran = Run(Command::FirstScriptButton); });
        if (!op.WaitUntil([&] { return ScriptRuns(); }))
            return;
        // Over the whole text.
        op.Input().Press("End");
        op.Input().Press("Home", {"Shift_L"});
        if (!op.WaitUntil([&] { return static_cast<QLineEdit*>(Panel().GetField(0))->hasSelectedText(); }) ||
            !TypeIntoField(op, *this, 0, u"ZZZ"_s))
            return;
        op.Input().Press("Tab");
        left = op.WaitUntil([&] { return !FieldHasFocus(0); });
        op.OnWindow([&] {
            said = m_frame->statusBar()->currentMessage();
            SetScriptProperty(u"typed"_s);
        });
        if (!op.WaitUntil([&] { return ran.has_value(); }))
            return;
        op.OnWindow([&] {
            shownAfterTheScript = FieldText(0);
            warnedAfterTheScript = warnings.warnings;
            // Another batch is shown, then this one again, each time with the window's idle pass.
            Run(Command::NewBatch);
            Workspace().SelectItem(m_batch, false, false);
            m_frame->UpdateCommands();
            shownBackFromAnotherItem = FieldText(0);
        });
    });
    ASSERT_TRUE(op.WaitDone()) << op.Failure();

    ASSERT_EQ(ran, true);
    EXPECT_TRUE(left);
    EXPECT_EQ(said, Messages::Text(u"MSG_PY_VALUE_KEPT_FOR_SCRIPT"_s));
    EXPECT_TRUE(m_batch->RegistrationParameters[0].IsReadOnly);
    EXPECT_EQ(m_batch->RegistrationParameters[0].Value, u"ACME Corp"_s);
    const QStringList named{
        Messages::Format(u"MSG_PY_KEPT_VALUE_PARAMETER_READ_ONLY"_s, {u"ZZZ"_s, u"Customer"_s, caption})};
    EXPECT_EQ(warnedAfterTheScript, named);
    EXPECT_EQ(shownAfterTheScript, u"ACME Corp"_s);
    EXPECT_EQ(shownBackFromAnotherItem, u"ACME Corp"_s);
    EXPECT_EQ(warnings.warnings, named);
}
