/*
 * Tests the dialog that lists a capture server's rescan tasks, against a test server and a
 * workspace. The fixture is also the dialog's host: it hands over the workspace and records the
 * exports and task updates the dialog asks for. Constructing the dialog reads the tasks and brings
 * the workspace's batches in line with them, so server tasks, faults and batches have to be in
 * place before that. The tests then select tasks, run commands and compare the rows, the server,
 * the workspace and the recorded calls. The last test covers the separate dialog that edits a list
 * of names in the settings.
 */
#include "Dialogs/RescanTaskDialog.h"

#include "DialogControl.h"
#include "Dialogs/TaskBatchInfoDlg.h"
#include "Dialogs/TaskCommentDlg.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/AppSettings.h"
#include "Support/CaptureServerTest.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// CreationTime is 0 in every task made here, so a sort by time finds nothing but ties and the
// later sort keys decide the order.
QJsonObject Task(int id, int status, const QString& comment = {}, int priority = 0)
{
    return {{u"Id"_s, id},         {u"ProjectId"_s, 2},    {u"Priority"_s, priority},
            {u"Status"_s, status}, {u"CreationTime"_s, 0}, {u"Comment"_s, comment},
            {u"Flags"_s, 0}};
}

// The server lists tasks 61 (taken, state 4), 62 (state 2) and 63 (available again, state 1); the workspace
// holds batches for 61, 63 and 64, which the server no longer lists.
class RescanTaskDialogTest : public CaptureServerFixture<WorkspaceTest>, public IRescanTaskHost
{
protected:
    void SetUp() override
    {
        // The base comes first because it provides the server and the workspace used below. The
        // settings point to the test server and have to be registered before a dialog is built.
        CaptureServerFixture::SetUp();
        Open();
        settings.RescanTaskServer = Server().Root() + u"/Service"_s;
        SetAppSettings(&settings);
        Server().Load(
            {{u"tasks"_s, QJsonArray{Task(61, 4, u"first line\nsecond line"_s, 2), Task(62, 2, {}, -2), Task(63, 1)}}});
        // Task 62 is left without a batch. The batch numbers follow from the task ids: 70 + 61
        // gives 131 and 70 + 63 gives 133, the values the tests look for later.
        for (const int32_t task : {61, 63, 64}) {
            CBatch* batch = NewBatch(u"Task %1"_s.arg(task));
            batch->QVTaskID = task;
            batch->QVBatchID = 70 + task;
        }
    }
    void TearDown() override
    {
        // The registered pointer leads to a member of this fixture, so it is withdrawn before the
        // fixture goes away.
        SetAppSettings(nullptr);
        CaptureServerFixture::TearDown();
    }

    // IRescanTaskHost
    CWorkspace& GetRescanWorkspace() override { return *workspace; }
    // Notes the request and exports nothing; a test that needs an outcome reports it to the dialog
    // itself through OnTaskBatchExported.
    void ExportRescanTaskBatch(int32_t taskId) override { exported << taskId; }
    // One entry per call holds the number of tasks passed, so the list tells both how often the
    // host was informed and about how many tasks.
    void UpdateRescanTasks(const CArray<CRescanTaskRecord>& tasks) override { updates << tasks.GetSize(); }

    // The ids come in the order shown. A row keeps its task id in the user data of column 0,
    // whatever text the columns display.
    static QList<int> Rows(const CRescanTaskDialog& dialog)
    {
        QList<int> ids;
        for (int row = 0; row < dialog.TaskList()->topLevelItemCount(); ++row)
            ids << dialog.TaskList()->topLevelItem(row)->data(0, Qt::UserRole).toInt();
        return ids;
    }

    // ADD_FAILURE marks the test as failed but does not leave the function, so the first row is
    // returned to give the caller an item to read. That needs a list with at least one row.
    static const QTreeWidgetItem* ItemOf(const CRescanTaskDialog& dialog, int taskId)
    {
        for (int row = 0; row < dialog.TaskList()->topLevelItemCount(); ++row) {
            if (dialog.TaskList()->topLevelItem(row)->data(0, Qt::UserRole).toInt() == taskId)
                return dialog.TaskList()->topLevelItem(row);
        }
        ADD_FAILURE() << "no row of task " << taskId;
        return dialog.TaskList()->topLevelItem(0);
    }

    // Asks the server over a session of its own, so the answer does not depend on what the dialog
    // shows. Sorting makes comparisons independent of the order in which the server lists the
    // tasks.
    QList<int> ServerTasks() const
    {
        QList<int> ids;
        CServerSession session(Server().Root(), QString(), QString());
        CArray<CRescanTaskRecord> tasks;
        session.GetRescanTasks(tasks);
        for (const CRescanTaskRecord& task : tasks)
            ids << task.taskId;
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Runs the action and answers the comment dialog it opens with the text, or cancels it.
    QString AnswerCommentDialog(const std::function<void()>& action, const QString& answer, bool ok)
    {
        QString offered;
        // The action blocks in the comment dialog's own event loop, so the answer has to be queued
        // beforehand; the timer then fires inside that loop. The lambda refers to locals of this
        // function, so the action must run the dialog before it returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CTaskCommentDlg*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no comment dialog";
                return;
            }
            // Read before the answer overwrites it, since the caller wants the text the dialog
            // proposed.
            offered = dialog->CommentEdit()->toPlainText();
            dialog->CommentEdit()->setPlainText(answer);
            ok ? dialog->accept() : dialog->reject();
        });
        action();
        return offered;
    }

    RecordingWarningSink warnings;
    CAppSettings settings;
    QList<int32_t> exported;
    QList<int32_t> updates;
};
} // namespace

// Batch 61 keeps its number because the task is still taken. Task 63 is available again, so its
// batch stays but its number becomes -1. The batch of 64 is removed, as the server does not list
// that task.
TEST_F(RescanTaskDialogTest, OpeningBringsTheLocalBatchesInLine)
{
    CRescanTaskDialog dialog(*this, nullptr);
    // By the time texts (all equal here), then the state texts, then the priorities.
    EXPECT_EQ(Rows(dialog), (QList<int>{63, 62, 61}));
    // A single call with three tasks: the host is told once per refresh, and 62 counts although it
    // has no batch.
    EXPECT_EQ(updates, QList<int32_t>{3});
    EXPECT_EQ(workspace->FindBatchByServerTaskID(64), nullptr);
    ASSERT_TRUE(workspace->FindBatchByServerTaskID(61));
    EXPECT_EQ(workspace->FindBatchByServerTaskID(61)->QVBatchID, 131);
    EXPECT_EQ(workspace->FindBatchByServerTaskID(63)->QVBatchID, -1);
    const QTreeWidgetItem* first = ItemOf(dialog, 61);
    EXPECT_EQ(first->text(1), Messages::Text(u"MSG_PY_TASK_STATUS_SELECTED"_s));
    EXPECT_EQ(first->text(2), Messages::Text(u"MSG_PY_BATCH_PRIORITY_HIGHEST"_s));
    EXPECT_EQ(first->text(4), u"first line second line"_s);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
}

// A batch is deleted when its task is missing from the list, so acting on an incomplete list would
// cost batches whose tasks still exist. After a failure the dialog warns, does not inform the
// host, and leaves batch 64 and the number 133 of task 63 as they were.
TEST_F(RescanTaskDialogTest, AFailedOrPartialRefreshDeletesNoBatch)
{
    const QJsonObject faults[] = {
        {{u"match"_s, u"GetPostponedTasks"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"down"_s}},
        // The second task's details fail: the list read so far is not the whole list.
        {{u"match"_s, u"GetTaskDocuments"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"down"_s}, {u"count"_s, 2}},
    };
    for (const QJsonObject& fault : faults) {
        SCOPED_TRACE(fault.value(u"match"_s).toString().toStdString());
        // The fault of the previous round is removed first, so each round meets only its own.
        Server().Control({{u"clearFaults"_s, true}});
        Server().Fault(fault);
        warnings.warnings.clear();
        updates.clear();
        CRescanTaskDialog dialog(*this, nullptr);
        EXPECT_FALSE(warnings.warnings.isEmpty());
        EXPECT_TRUE(updates.isEmpty());
        EXPECT_NE(workspace->FindBatchByServerTaskID(64), nullptr);
        EXPECT_EQ(workspace->FindBatchByServerTaskID(63)->QVBatchID, 133);
    }
}

TEST_F(RescanTaskDialogTest, CommandsFollowTheSelection)
{
    // Set before the dialog is built, so that the row shows the sending state from the start in
    // place of the state the server reports.
    workspace->FindBatchByServerTaskID(63)->SetExportStage(ExportStage::Process);
    CRescanTaskDialog dialog(*this, nullptr);
    const QTreeWidgetItem* sending = ItemOf(dialog, 63);
    EXPECT_EQ(sending->text(1), Messages::Text(u"MSG_PY_TASK_STATUS_SENDING"_s));
    // Taking needs a single task. The other commands are offered as soon as one selected task
    // allows them: in {61, 62} it is 61 that enables sending back and cancelling, which 62 alone
    // does not. Task 63 allows nothing while it is being sent.
    const struct
    {
        QList<int32_t> selected;
        bool take, sendBack, cancel, exception;
    } cases[] = {
        {{}, false, false, false, false},   {{61}, true, true, true, true},      {{62}, true, false, false, true},
        {{63}, false, false, false, false}, {{61, 62}, false, true, true, true},
    };
    for (const auto& c : cases) {
        dialog.SelectTasks(c.selected);
        SCOPED_TRACE(c.selected.size());
        EXPECT_EQ(dialog.Button(1)->isEnabled(), c.take);
        EXPECT_EQ(dialog.Button(1240)->isEnabled(), c.sendBack);
        EXPECT_EQ(dialog.Button(1241)->isEnabled(), c.cancel);
        EXPECT_EQ(dialog.Button(1243)->isEnabled(), c.exception);
    }
    // An export that fails gives the task back its state, so it can be sent again.
    dialog.OnTaskBatchExported(63, false);
    dialog.SelectTasks({63});
    EXPECT_TRUE(dialog.Button(1240)->isEnabled());
}

// accept() opens the selected task on the server and postpones it again, so no task is left open
// there and 62 is among the postponed ones when the dialog closes.
TEST_F(RescanTaskDialogTest, TakingATaskOpensAndPostponesIt)
{
    CRescanTaskDialog dialog(*this, nullptr);
    dialog.SelectTasks({62});
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.GetChosenTask());
    EXPECT_EQ(dialog.GetChosenTask()->taskId, 62);
    const QJsonObject state = Server().State();
    EXPECT_TRUE(state.value(u"openTasks"_s).toArray().isEmpty());
    EXPECT_TRUE(state.value(u"postponed"_s).toArray().contains(62));
}

// Taking a task needs two server calls, and a failure of either has the same result: the dialog is
// not accepted, no task counts as chosen, and one warning carries the server's text.
TEST_F(RescanTaskDialogTest, ATaskThatCannotBeTakenKeepsTheListOpen)
{
    for (const QString& failing : {u"OpenTask"_s, u"PostponeTask"_s}) {
        SCOPED_TRACE(failing.toStdString());
        Server().Fault({{u"match"_s, failing}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"refused"_s}});
        warnings.warnings.clear();
        CRescanTaskDialog dialog(*this, nullptr);
        dialog.SelectTasks({62});
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetChosenTask(), nullptr);
        ASSERT_EQ(warnings.warnings.size(), 1);
        EXPECT_TRUE(warnings.warnings[0].contains(u"refused"_s)) << warnings.warnings[0].toStdString();
    }
}

// The selection {61, 62} serves both sending back and cancelling. Each acts on 61 and passes over
// 62, so a mixed selection is not refused as a whole.
TEST_F(RescanTaskDialogTest, SendBackCancelAndException)
{
    CRescanTaskDialog dialog(*this, nullptr);
    dialog.SelectTasks({61, 62});
    dialog.SendBack();
    EXPECT_EQ(exported, QList<int32_t>{61});

    dialog.CancelTasks();
    EXPECT_EQ(ServerTasks(), (QList<int>{62, 63}));
    EXPECT_EQ(workspace->FindBatchByServerTaskID(61), nullptr);
    EXPECT_EQ(Rows(dialog), (QList<int>{63, 62}));

    // A cancelled comment sends nothing; a given one sends every selected task.
    dialog.SelectTasks({62, 63});
    // Nothing is offered because neither 62 nor 63 has a comment to quote.
    EXPECT_EQ(AnswerCommentDialog([&] { dialog.SendToException(); }, u"x"_s, false), QString());
    EXPECT_EQ(ServerTasks(), (QList<int>{62, 63}));
    AnswerCommentDialog([&] { dialog.SendToException(); }, u"blurred"_s, true);
    EXPECT_EQ(ServerTasks(), QList<int>{});
    EXPECT_EQ(workspace->FindBatchByServerTaskID(63), nullptr);
    // Sending a task to exception deletes its batch through the undo stack, so one undo brings the
    // batch back to the workspace.
    workspace->UndoStack.Undo();
    EXPECT_NE(workspace->FindBatchByServerTaskID(63), nullptr);
}

// The stored comment keeps its line breaks, unlike the text in the list: each line is quoted with
// its own mark and ends with a line break.
TEST_F(RescanTaskDialogTest, TheExceptionCommentQuotesTheTasksComment)
{
    CRescanTaskDialog dialog(*this, nullptr);
    dialog.SelectTasks({61});
    const QString offered = AnswerCommentDialog([&] { dialog.SendToException(); }, {}, false);
    EXPECT_EQ(offered, u">> first line\n>> second line\n"_s);

    // An empty comment is refused.
    CUnicodeString comment = u"keep"_s;
    // The dialog writes to the caller's variable only when it accepts a comment, so after the
    // blanks are refused the variable still holds its old text.
    CTaskCommentDlg commentDialog(nullptr, comment);
    commentDialog.CommentEdit()->setPlainText(u"  "_s);
    commentDialog.accept();
    EXPECT_NE(commentDialog.result(), QDialog::Accepted);
    EXPECT_EQ(comment, u"keep"_s);
    commentDialog.CommentEdit()->setPlainText(u"why"_s);
    commentDialog.accept();
    EXPECT_EQ(comment, u"why"_s);
}

TEST_F(RescanTaskDialogTest, HeaderClicksSortTheList)
{
    CRescanTaskDialog dialog(*this, nullptr);
    // Priorities 2, -2, 0: the first click sorts descending.
    dialog.TaskList()->header()->sectionClicked(2);
    EXPECT_EQ(Rows(dialog), (QList<int>{61, 63, 62}));
    EXPECT_EQ(dialog.TaskList()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A second click on the same column turns the order round: -2, 0, 2 belong to 62, 63 and 61.
    dialog.TaskList()->header()->sectionClicked(2);
    EXPECT_EQ(Rows(dialog), (QList<int>{62, 63, 61}));
}

TEST_F(RescanTaskDialogTest, TheInformationColumnNames)
{
    // The names are stored before the dialog is built, because it fills its list from them at that
    // point.
    settings.RescanTaskBatchParams = {u"Region"_s, u"Customer"_s};
    CTaskBatchInfoDlg dialog(nullptr);
    QListWidget* list = dialog.NameList();
    ASSERT_EQ(list->count(), 2);
    // A name listed in other letter case adds nothing and is selected.
    dialog.NameEdit()->setText(u" customer "_s);
    dialog.AddName();
    EXPECT_EQ(list->count(), 2);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems()[0]->text(), u"Customer"_s);
    // With two selected, a new name goes after the later one.
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    dialog.NameEdit()->setText(u"Form"_s);
    dialog.AddName();
    EXPECT_EQ(list->item(2)->text(), u"Form"_s);
    // The list is now Region, Customer, Form. With only Region selected, Date goes in at index 1
    // and moves the other two down.
    list->clearSelection();
    list->item(0)->setSelected(true);
    dialog.NameEdit()->setText(u"Date"_s);
    dialog.AddName();
    EXPECT_EQ(list->item(1)->text(), u"Date"_s);
    list->clearSelection();
    // Items 2 and 3 are Customer and Form by now, so deleting them leaves Region and Date.
    list->item(2)->setSelected(true);
    list->item(3)->setSelected(true);
    dialog.DeleteNames();
    dialog.NameEdit()->setText(u"Last"_s);
    // reject() leaves the stored names alone. The dialog object lives on, so accept() can follow;
    // it also takes in Last, which was typed but not added with AddName.
    dialog.reject();
    EXPECT_EQ(settings.RescanTaskBatchParams.GetSize(), 2);
    dialog.accept();
    QStringList stored;
    for (const CUnicodeString& name : settings.RescanTaskBatchParams)
        stored << name;
    EXPECT_EQ(stored, (QStringList{u"Region"_s, u"Date"_s, u"Last"_s}));
}
