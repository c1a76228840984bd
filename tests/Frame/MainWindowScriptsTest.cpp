#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/MainFrame.h"
#include "Frame/RegParamsPanel.h"
#include "Frame/ScriptBusyBar.h"

#include "ScriptWindowTest.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/DialogDismisser.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Shell/CommandTable.h"
#include "Support/RegistrationParamMaker.h"
#include "Support/SavedWorkspace.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>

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

    CRegParamsPanel& Panel() const { return m_frame->GetRegParamsFrame()->GetPanel(); }
    CBatchTreeView& Tree() const { return m_frame->GetBatchTreeFrame()->GetTreeView(); }

    // The batch named "Mail" with the empty values "Customer" and "Region", selected and shown in the pane.
    void ShowMailBatch(CBatch& batch)
    {
        batch.RegistrationParameters.Change([](auto& v) {
            v.FreeBuffer();
            v.Add(MakeRegParam("Customer"));
            v.Add(MakeRegParam("Region"));
        });
        batch.SetName(u"Mail"_s, {});
        Workspace().SelectItem(&batch, false, false);
        Panel().Rebuild(true);
    }

    // The workspace holds two new batches in place of those it had; the first holds the letters, documents of one
    // page each with the empty value "Sender", in their order, and the pane shows the first letter.
    void StartWithLetters(std::span<CDocument*> letters)
    {
        CWorkspaceItemArray batches;
        for (CWorkspaceItem* batch = Workspace().First(); batch; batch = batch->Next())
            batches.Add(batch);
        if (!batches.IsEmpty())
            Workspace().DeleteBatches(batches, false);
        ASSERT_TRUE(Run(Command::NewBatch));
        ASSERT_TRUE(Run(Command::NewBatch));
        auto* first = static_cast<CBatch*>(Workspace().First());
        for (CWorkspaceItem* place = first; CDocument * &letter : letters) {
            letter = first->AddDocument(place, place == first, true, {}, 2, nullptr, u"Letter"_s, {}, -1, {}, {});
            letter->RegistrationParameters.Change([](auto& v) { v.Add(MakeRegParam("Sender")); });
            first->AddPage(letter, true, -1, 0, Workspace().AllocatePageID(), CPageSourceInfo(), -1, -1, true);
            place = letter;
        }
        Workspace().SelectItem(letters[0], false, false);
        Panel().Rebuild(true);
        ASSERT_EQ(Panel().GetShownItem(), letters[0]);
    }

    // Runs the script of the button; while it waits for the script property "tried", the operator types "ACME" into
    // the pane's first field and does what afterTyping says, then "tried" is set. False when the command did not run.
    bool RunWhileTheOperatorTypes(int32_t button, const std::function<void()>& afterTyping)
    {
        QMetaObject::invokeMethod(
            m_frame.get(),
            [&] {
                Panel().FocusField(0);
                QTest::keyClicks(Panel().GetField(0), u"ACME"_s);
                afterTyping();
                Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
            },
            Qt::QueuedConnection);
        return Run(Command::FirstScriptButton + button);
    }

    // Read when asked: the catalogue is not there yet while statics are made.
    static QString WaitText() { return Messages::Text(u"MSG_PY_WAIT_FOR_SCRIPT"_s); }
};

// Files brought over the widget and dropped there.
void DropFiles(QWidget* widget, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
}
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
    const QString keepsOpen = Messages::Text(u"MSG_PY_CLOSING_SCRIPT_KEEPS_WINDOW_OPEN"_s);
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
        {"says no", VB, u"n = Batches.Count\nResult.Succeeded = False"_s, false, {keepsOpen}, {}, {}},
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
        {"says no in JScript", JS, u"Result.Succeeded = false;"_s, false, {keepsOpen}, {}, {}},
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
        warnings.warnings.clear();
        warnings.informations.clear();
        boxes.clear();

        EXPECT_EQ(m_frame->close(), c.closes);
        EXPECT_EQ(m_frame->isVisible(), !c.closes);
        ASSERT_EQ(warnings.warnings.size(), c.warnings.size()) << qPrintable(warnings.warnings.join(u'\n'));
        for (qsizetype i = 0; i < c.warnings.size(); ++i)
            EXPECT_TRUE(warnings.warnings[i].contains(c.warnings[i])) << qPrintable(warnings.warnings[i]);
        EXPECT_EQ(warnings.informations, c.informations);
        EXPECT_EQ(boxes, QStringList());
        if (!c.closes) {
            // The window goes on as before: a script's failure is shown again.
            warnings.warnings.clear();
            ASSERT_TRUE(Run(Command::FirstScriptButton));
            ASSERT_EQ(warnings.warnings.size(), 1);
            EXPECT_TRUE(warnings.warnings[0].contains(u"Later failure"_s)) << qPrintable(warnings.warnings[0]);
        }

        // The window goes, its workspace written whole, and the next start reads what the script left.
        m_frame.reset();
        const QString name = c.firstName.isEmpty() ? first : c.firstName;
        EXPECT_TRUE(WorkspaceFile().contains(name.toUtf8()));
        MakeWindow();
        EXPECT_EQ(Workspace().First()->GetName(), name);
    }
}

// What the operator asks while the operator's script runs (waiting in Wait, or showing a MsgBox that takes the
// focus) does not join the script's undo step: the commands that change items, a rename, files dropped, a
// registration value, Item Properties and Take Rescan Task wait for the script's end, and the status bar says
// why, once, until the script ends. The run stays one undo step, which Undo takes back whole; a value typed
// meanwhile is stored once the script has ended, as a step of its own.
TEST_F(MainWindowScriptsTest, WhatTheOperatorAsksWhileTheScriptRunsWaitsAndSaysWhy)
{
    m_settings.RescanTaskServer = u"http://127.0.0.1:9/Service"_s;
    AddButton(u"Waits"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"
                          u"Batches(0).Name = \"After the wait\""_s);
    AddButton(u"Asks"_s, u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\nMsgBox \"Look\"\n"
                         u"Batches(0).Name = \"After the box\""_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    ASSERT_TRUE(Run(Command::NewBatch));
    auto* first = static_cast<CBatch*>(Workspace().First());
    first->RegistrationParameters.Change([](auto& v) { v.Add(MakeRegParam("Customer")); });
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString file = Path(u"page.png"_s);
    ASSERT_TRUE(image.save(file));
    m_frame->ShowRegParams(false);
    Workspace().SelectItem(first, false, false);
    // A page to export.
    ASSERT_TRUE(m_frame->AddDroppedFiles({file}));
    Workspace().SelectItem(first, false, false);
    Panel().Rebuild(true);
    ASSERT_EQ(Panel().GetFieldCount(), 1);
    m_frame->resize(1000, 700);
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    const auto typeValue = [&] {
        Panel().FocusField(0);
        QTest::keyClicks(Panel().GetField(0), u"ACME"_s);
    };
    const auto focusTree = [&] {
        Tree().setFocus();
        Tree().SetFocusItem(first);
        m_frame->UpdateCommands();
    };

    const struct
    {
        const char* what;
        bool asks;
        std::function<void()> attempt;
        bool typesValue = false;
    } cases[] = {
        {"New Batch from the menu", false, [&] { m_frame->GetCommands().Action(Command::NewBatch)->trigger(); }},
        {"Ctrl+B", false,
         [&] {
             focusTree();
             QTest::keyClick(&Tree(), Qt::Key_B, Qt::ControlModifier);
         }},
        {"F2 in the tree", false,
         [&] {
             focusTree();
             QTest::keyClick(&Tree(), Qt::Key_F2);
         }},
        {"a file dropped on the window", false, [&] { DropFiles(m_frame.get(), {QUrl::fromLocalFile(file)}); }},
        {"Item Properties", false,
         [&] {
             m_frame->UpdateCommands();
             m_frame->GetCommands().Action(Command::ItemProperties)->trigger();
         }},
        {"Take Rescan Task", false,
         [&] {
             const CDialogDismisser dismisser;
             m_frame->UpdateCommands();
             m_frame->GetCommands().Action(Command::RescanTasks)->trigger();
         }},
        {"Scan", false,
         [&] {
             m_frame->UpdateCommands();
             m_frame->GetCommands().Action(Command::Scan)->trigger();
         }},
        {"Export to a folder", false,
         [&] {
             m_frame->UpdateCommands();
             m_frame->GetCommands().Action(Command::ExportToFolder)->trigger();
         }},
        {"a registration value left for the tree", false,
         [&] {
             typeValue();
             Tree().setFocus();
         },
         true},
        {"a registration value being typed as the script's MsgBox opens", true, typeValue, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        Workspace().SelectItem(first, false, false);
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
        const int32_t batches = Workspace().GetBatchCount();
        const QString name = first->GetName();
        const QString value = first->RegistrationParameters[0].Value;
        const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
        warnings.warnings.clear();
        boxes.clear();
        // A value is kept for the script's end; the other requests are to be made again.
        const QString why = c.typesValue ? Messages::Text(u"MSG_PY_VALUE_KEPT_FOR_SCRIPT"_s) : WaitText();
        int said = 0;
        const QMetaObject::Connection saying =
            QObject::connect(m_frame->statusBar(), &QStatusBar::messageChanged, m_frame.get(),
                             [&](const QString& text) { said += text == why ? 1 : 0; });
        std::optional<bool> duringRun;
        QMetaObject::invokeMethod(
            m_frame.get(),
            [&] {
                duringRun = Workspace().UndoStack.IsGroupOpen();
                c.attempt();
                // The script goes on after this attempt, whatever it did.
                Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"tried"_s, u"yes"_s); });
            },
            Qt::QueuedConnection);
        // The script's box takes the focus from the window as it opens, and gives it back.
        answerBox = [&](QDialog& box) {
            box.show();
            QApplication::setActiveWindow(&box);
            box.hide();
            QApplication::setActiveWindow(m_frame.get());
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(Run(Command::FirstScriptButton + (c.asks ? 1 : 0)));
        answerBox = nullptr;
        QObject::disconnect(saying);

        ASSERT_TRUE(duringRun.has_value());
        EXPECT_TRUE(*duringRun);
        EXPECT_EQ(said, 1);
        EXPECT_EQ(m_frame->statusBar()->currentMessage(), QString()) << "the script has ended";
        EXPECT_EQ(warnings.warnings, QStringList());
        EXPECT_EQ(boxes, c.asks ? QStringList{u"Look"_s} : QStringList());
        EXPECT_EQ(Workspace().GetBatchCount(), batches);
        EXPECT_EQ(first->GetName(), c.asks ? u"After the box"_s : u"After the wait"_s);
        Tree().setFocus();
        if (c.typesValue) {
            EXPECT_EQ(first->RegistrationParameters[0].Value, u"ACME"_s);
            EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 2);
            ASSERT_TRUE(Run(Command::EditUndo));
            EXPECT_EQ(first->RegistrationParameters[0].Value, value);
        }
        EXPECT_EQ(first->RegistrationParameters[0].Value, value);
        EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 1);
        ASSERT_TRUE(Run(Command::EditUndo));
        EXPECT_EQ(first->GetName(), name);
        EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups);
    }
}

// A value typed in the registration pane while the operator's script runs is never lost: it stays in its field
// when the script changes the shown batch (its name, another of its values) and the pane is made again, also
// when the script runs on long enough for its Stop bar to come up, and it is stored once the script has ended,
// as a step of its own, or when the operator leaves the field after the end.
TEST_F(MainWindowScriptsTest, AValueTypedWhileTheScriptRunsIsStoredAfterIt)
{
    const QString untilTried = u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"_s;
    const QString changesTheBatch =
        u"Batches(0).Name = \"Renamed\"\nBatches(0).BatchInfo.RegistrationProperties.Item(1).Value = \"North\""_s;
    AddButton(u"Waits"_s, untilTried);
    AddButton(u"Changes the batch"_s, untilTried + changesTheBatch);
    // Without a Wait the bar comes up after a while, and takes the input of the window meanwhile.
    AddButton(u"Runs on until its bar is up"_s,
              untilTried + u"Do Until ScriptProperties.Has(\"shown\")\nLoop\n"_s + changesTheBatch);
    auto* bar = m_frame->findChild<CScriptBusyBar*>();
    ASSERT_NE(bar, nullptr);
    QObject::connect(bar, &CScriptBusyBar::Shown, bar,
                     [this] { Workspace().CustomProperties.Change([](auto& p) { p.SetAt(u"shown"_s, u"yes"_s); }); });
    ASSERT_TRUE(Run(Command::NewBatch));
    auto* batch = static_cast<CBatch*>(Workspace().First());
    m_frame->ShowRegParams(false);
    m_frame->resize(1000, 700);
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));

    const struct
    {
        const char* what;
        int32_t button;
        std::function<void()> afterTyping;
        bool changed;
    } cases[] = {
        {"typed, still in its field when the script ends", 0, [] {}, false},
        {"typed, then Enter", 0, [&] { QTest::keyClick(Panel().GetField(0), Qt::Key_Return); }, false},
        {"typed, then the script changes the batch", 1, [] {}, true},
        {"typed, then the Stop bar comes up and the script changes the batch", 2, [] {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShowMailBatch(*batch);
        ASSERT_EQ(Panel().GetFieldCount(), 2);
        Workspace().CustomProperties.Change([](auto& p) {
            p.Delete(u"tried"_s);
            p.Delete(u"shown"_s);
        });
        const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
        warnings.warnings.clear();
        ASSERT_TRUE(RunWhileTheOperatorTypes(c.button, c.afterTyping));

        EXPECT_EQ(warnings.warnings, QStringList());
        EXPECT_EQ(batch->GetName(), c.changed ? u"Renamed"_s : u"Mail"_s);
        EXPECT_EQ(batch->RegistrationParameters[1].Value, c.changed ? u"North"_s : QString());
        // The operator leaves the field: the value is stored now if it was not yet.
        Tree().setFocus();
        m_frame->UpdateCommands();
        EXPECT_EQ(batch->RegistrationParameters[0].Value, u"ACME"_s);
        // The script's step, when it changed anything, and the value's.
        EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + (c.changed ? 2 : 1));
        ASSERT_TRUE(Run(Command::EditUndo));
        EXPECT_EQ(batch->RegistrationParameters[0].Value, QString());
        EXPECT_EQ(batch->GetName(), c.changed ? u"Renamed"_s : u"Mail"_s);
    }
}

// A toolbar script renames the shown batch and sets one of its values; the operator then types a value and
// leaves its field. Undo takes back the typed value, the next Undo the run's rename and leaves the value the
// script set; Redo brings back each step again.
TEST_F(MainWindowScriptsTest, TheRunsUndoStepTakesBackItsRenameAndLeavesTheValueItSet)
{
    AddButton(
        u"Changes the batch"_s,
        u"Batches(0).Name = \"Renamed\"\nBatches(0).BatchInfo.RegistrationProperties.Item(1).Value = \"North\""_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    auto* batch = static_cast<CBatch*>(Workspace().First());
    m_frame->ShowRegParams(false);
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    ShowMailBatch(*batch);
    ASSERT_EQ(Panel().GetFieldCount(), 2);
    const auto state = [batch] {
        return QStringList{batch->GetName(), batch->RegistrationParameters[0].Value,
                           batch->RegistrationParameters[1].Value};
    };
    const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();

    ASSERT_TRUE(Run(Command::FirstScriptButton));
    EXPECT_EQ(warnings.warnings, QStringList());
    Panel().FocusField(0);
    QTest::keyClicks(Panel().GetField(0), u"ACME"_s);
    Tree().setFocus();
    const QStringList steps[] = {
        {u"Mail"_s, QString(), u"North"_s},
        {u"Renamed"_s, QString(), u"North"_s},
        {u"Renamed"_s, u"ACME"_s, u"North"_s},
    };
    EXPECT_EQ(state(), steps[2]);
    EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 2);
    for (int32_t step = 1; step >= 0; --step) {
        ASSERT_TRUE(Run(Command::EditUndo));
        EXPECT_EQ(state(), steps[step]) << "undone down to step " << step;
    }
    EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups);
    for (int32_t step = 1; step <= 2; ++step) {
        ASSERT_TRUE(Run(Command::EditRedo));
        EXPECT_EQ(state(), steps[step]) << "redone up to step " << step;
    }
}

// The batch type's creation script fills in a read-only value of the new batch. The registration pane shows it
// in a field the operator cannot edit: what the operator clicks and types there changes nothing.
TEST_F(MainWindowScriptsTest, AReadOnlyValueACreationScriptFilledIsShownAndNotEditable)
{
    CurrentType().RegistrationParameters.Add(MakeRegParam("ScanDate", false, true));
    SetEventScript(ScriptEvent::OnBatchCreated,
                   u"ScriptItems(0).BatchInfo.RegistrationProperties.value(\"ScanDate\") = \"2024-05-17\""_s);
    m_frame->ShowRegParams(false);
    m_frame->resize(1000, 700);
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));

    ASSERT_TRUE(Run(Command::NewBatch));
    auto* batch = static_cast<CBatch*>(Workspace().Last());
    EXPECT_EQ(warnings.warnings, QStringList());
    EXPECT_EQ(batch->RegistrationParameters[0].Value, u"2024-05-17"_s);
    EXPECT_TRUE(batch->RegistrationParameters[0].IsReadOnly);
    EXPECT_TRUE(SavedWorkspaceText().contains(u"2024-05-17"_s));
    Panel().Rebuild(false);
    ASSERT_EQ(Panel().GetShownItem(), batch);
    ASSERT_EQ(Panel().GetFieldCount(), 1);
    auto* field = qobject_cast<QLineEdit*>(Panel().GetField(0));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"2024-05-17"_s);
    EXPECT_TRUE(!field->isEnabled() || field->isReadOnly());

    const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, u"1999"_s);
    QTest::keyClick(field, Qt::Key_Return);
    Tree().setFocus();
    m_frame->UpdateCommands();
    ASSERT_EQ(Panel().GetFieldCount(), 1);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Panel().GetField(0))->text(), u"2024-05-17"_s);
    EXPECT_EQ(batch->RegistrationParameters[0].Value, u"2024-05-17"_s);
    EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups);
    EXPECT_EQ(warnings.warnings, QStringList());
}

// The station's start-up script sets values of a batch forty times after the operator renamed it: Undo then
// still takes back the operator's rename, and the values stay as the script left them, in the workspace file
// too.
TEST_F(MainWindowScriptsTest, AStartUpScriptThatSetsValuesLeavesTheOperatorsRenameToUndo)
{
    SetEventScript(ScriptEvent::OnStationStarted,
                   u"Set B = Batches(0)\nSet P = B.BatchInfo.RegistrationProperties\nFor i = 1 To 20\n"
                   u"  P.Item(1).Value = \"North \" & i\n  B.ScriptProperties.Set \"Started\", \"round \" & i\nNext"_s);
    ASSERT_TRUE(Run(Command::NewBatch));
    auto* batch = static_cast<CBatch*>(Workspace().First());
    ShowMailBatch(*batch);
    Tree().FinishRename(batch, u"Post"_s);
    ASSERT_EQ(batch->GetName(), u"Post"_s);
    const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();

    PostRegisteredMessage(m_frame.get(), WM_QUORV_PELLARY_STARTUP);
    QCoreApplication::sendPostedEvents(m_frame.get(), WM_QUORV_PELLARY_STARTUP);
    EXPECT_EQ(warnings.warnings, QStringList());
    EXPECT_EQ(batch->RegistrationParameters[1].Value, u"North 20"_s);
    EXPECT_EQ(batch->CustomProperties->Get(u"Started"_s), u"round 20"_s);
    EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups);
    const QString saved = SavedWorkspaceText();
    EXPECT_TRUE(saved.contains(u"North 20"_s));
    EXPECT_TRUE(saved.contains(u"round 20"_s));

    ASSERT_TRUE(Run(Command::EditUndo));
    EXPECT_EQ(batch->GetName(), u"Mail"_s);
    EXPECT_EQ(batch->RegistrationParameters[1].Value, u"North 20"_s);
    EXPECT_EQ(batch->CustomProperties->Get(u"Started"_s), u"round 20"_s);
}

// A value the operator typed for a document and left while the operator's script runs is kept for that
// document: it is stored there after the script, also when the script moved the document into another batch.
// When the script deleted the document or its value, or made the value read-only, the warning names what was
// typed and for what.
TEST_F(MainWindowScriptsTest, AValueKeptForTheScriptFollowsItsDocumentOrIsNamed)
{
    m_frame->resize(1000, 700);
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    m_frame->ShowRegParams(true);

    const struct
    {
        const char* what;
        QString scriptEnd;
        bool kept;
        const char* warning;
    } cases[] = {
        {"the script changes nothing more", {}, true, nullptr},
        {"the script moves the document into another batch", u"Batches(0).Children(0).Move Batches(1)"_s, true,
         nullptr},
        {"the script deletes the document", u"DeleteItem Batches(0).Children(0)"_s, false,
         "MSG_PY_KEPT_VALUE_ITEM_GONE"},
        {"the script deletes the value",
         u"Batches(0).Children(0).DocumentInfo.RegistrationProperties.Delete \"Sender\""_s, false,
         "MSG_PY_KEPT_VALUE_PARAMETER_GONE"},
        {"the script makes the value read-only",
         u"Batches(0).Children(0).DocumentInfo.RegistrationProperties.Item(0).IsReadOnly = True"_s, false,
         "MSG_PY_KEPT_VALUE_PARAMETER_READ_ONLY"},
    };
    for (const auto& c : cases)
        AddButton(QString::fromLatin1(c.what),
                  u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"_s + c.scriptEnd);
    for (int32_t button = 0; const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
        CDocument* document = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartWithLetters({&document, 1}));
        auto* first = static_cast<CBatch*>(Workspace().First());
        const int32_t documentId = document->GetId();
        const QString caption = document->GetCaption();
        const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
        warnings.warnings.clear();
        QString said;
        ASSERT_TRUE(RunWhileTheOperatorTypes(button++, [&] {
            m_frame->GetBatchTreeFrame()->GetTreeView().setFocus();
            said = m_frame->statusBar()->currentMessage();
        }));

        EXPECT_EQ(said, Messages::Text(u"MSG_PY_VALUE_KEPT_FOR_SCRIPT"_s));
        EXPECT_EQ(m_frame->statusBar()->currentMessage(), QString()) << "the script has ended";
        CWorkspaceItem* found = Workspace().FindItem({first->GetId(), documentId, -1}, true);
        if (c.kept) {
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(found->GetType(), ItemType::Document);
            EXPECT_EQ(static_cast<CDocument*>(found)->RegistrationParameters[0].Value, u"ACME"_s);
            EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + (c.scriptEnd.isEmpty() ? 1 : 2));
            EXPECT_EQ(warnings.warnings, QStringList());
        } else {
            EXPECT_EQ(warnings.warnings,
                      QStringList{Messages::Format(QString::fromLatin1(c.warning), {u"ACME"_s, u"Sender"_s, caption})});
        }
    }
}

// The operator is typing in a field of the shown document when the script takes that document out of the tree;
// the script then shows another document and takes it out too, before what was typed could be stored. What was
// typed for the first document is not lost: it is stored there when the document is still in the workspace, else
// the warning names it.
TEST_F(MainWindowScriptsTest, WhatWasTypedForTwoDocumentsThatLeaveIsStoredOrNamed)
{
    m_frame->resize(1000, 700);
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    m_frame->ShowRegParams(true);
    const QString showsTheSecondAndDeletesIt =
        u"\nClearSelection\nBatches(0).Children(0).IsSelected = True\nDeleteItem Batches(0).Children(0)"_s;
    const struct
    {
        const char* what;
        QString takesTheFirstOut;
        bool kept;
    } cases[] = {
        {"the first is deleted", u"DeleteItem Batches(0).Children(0)"_s, false},
        {"the first is moved into another batch", u"Batches(0).Children(0).Move Batches(1)"_s, true},
    };
    for (const auto& c : cases)
        AddButton(QString::fromLatin1(c.what), u"Do Until ScriptProperties.Has(\"tried\")\n  Wait 10\nLoop\n"_s +
                                                   c.takesTheFirstOut + showsTheSecondAndDeletesIt);
    for (int32_t button = 0; const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace().CustomProperties.Change([](auto& p) { p.Delete(u"tried"_s); });
        CDocument* letters[2] = {};
        ASSERT_NO_FATAL_FAILURE(StartWithLetters(letters));
        auto* first = static_cast<CBatch*>(Workspace().First());
        const int32_t documentId = letters[0]->GetId();
        const QString caption = letters[0]->GetCaption();
        warnings.warnings.clear();
        // The operator stays in the field.
        ASSERT_TRUE(RunWhileTheOperatorTypes(button++, [] {}));

        CWorkspaceItem* found = Workspace().FindItem({first->GetId(), documentId, -1}, true);
        if (c.kept) {
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(found->GetType(), ItemType::Document);
            EXPECT_EQ(static_cast<CDocument*>(found)->RegistrationParameters[0].Value, u"ACME"_s);
            EXPECT_EQ(warnings.warnings, QStringList());
        } else {
            EXPECT_TRUE(!found || found->GetType() != ItemType::Document);
            EXPECT_EQ(warnings.warnings, QStringList{Messages::Format(u"MSG_PY_KEPT_VALUE_ITEM_GONE"_s,
                                                                      {u"ACME"_s, u"Sender"_s, caption})});
        }
    }
}
