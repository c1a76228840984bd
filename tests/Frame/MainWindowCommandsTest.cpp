#include "Frame/MainFrame.h"

#include "ScriptWindowTest.h"

#include "Dialogs/OptionsDlg.h"
#include "Dialogs/PageProcessProgress.h"
#include "Export/ExportEngine.h"
#include "Frame/ActiveBatchFrame.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/BatchTypeToolBar.h"
#include "Frame/MainToolBar.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/SetupBase.h"
#include "Platform/Scripting/ScriptDialogs.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SavedWorkspace.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Scripts/ScriptWorkspace.h"
#include "Workspace/Workspace.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
// The main window as the start-up creates it, exporting in place; its modal dialogs are answered by the
// test: each one is recorded by its class and text, then closed with the answer the test gives.
class MainWindowCommandsTest : public ScriptWindowTest
{
protected:
    void SetUp() override
    {
        ScriptWindowTest::SetUp();
        m_frame->SetDialogRunner([this](QDialog& dialog) {
            const auto* box = qobject_cast<QMessageBox*>(&dialog);
            dialogs << (box ? u"box: "_s + box->text() : QString::fromLatin1(typeid(dialog).name()));
            if (onDialog)
                onDialog(dialog);
            return answer;
        });
        m_exportFolder = Path(u"out"_s);
        QDir().mkpath(m_exportFolder);
        CurrentType().ExportOptions.ToFolder.Path = m_exportFolder;
    }

    // A new batch made by the command, with pages from dropped image files.
    CBatch* BatchWithPages(int pages)
    {
        EXPECT_TRUE(Run(Command::NewBatch));
        CBatch* batch = Workspace().GetActiveBatch();
        QStringList files;
        for (int i = 0; i < pages; ++i) {
            QImage image(30 + i, 20, QImage::Format_RGB32);
            image.fill(Qt::white);
            files << Path(u"b%1p%2.png"_s.arg(batch->GetId()).arg(i));
            EXPECT_TRUE(image.save(files.last(), "PNG"));
        }
        EXPECT_TRUE(files.isEmpty() || m_frame->AddDroppedFiles(files));
        return batch;
    }

    // The files below the export folder, by their paths relative to it.
    QStringList ExportedFiles() const
    {
        QStringList files;
        for (QDirIterator it(m_exportFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(m_exportFolder).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    static QByteArray SavedWorkspace() { return SavedWorkspaceText().toUtf8(); }

    QString m_exportFolder;
    QStringList dialogs;
    int answer = QDialog::Accepted;
    std::function<void(QDialog&)> onDialog;
};

void WriteRegularFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
}

int CountPages(const QStringList& files)
{
    return int(std::count_if(files.begin(), files.end(), [](const QString& f) { return !f.endsWith(u".xml"_s); }));
}
} // namespace

// The folder command exports the selected batch in place after its options dialog: the pages are in the
// export folder and the saved workspace knows the batch as exported.
TEST_F(MainWindowCommandsTest, ExportToFolderFromTheWindow)
{
    CBatch* batch = BatchWithPages(2);
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Enabled(Command::ExportToFolder));
    ASSERT_TRUE(Run(Command::ExportToFolder)) << qPrintable(warnings.warnings.join(u'\n'));
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].contains(u"FolderExportOptionsDlg"_s)) << qPrintable(dialogs[0]);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    const QStringList files = ExportedFiles();
    EXPECT_EQ(CountPages(files), 2) << qPrintable(files.join(u' '));
    EXPECT_TRUE(files.filter(u".xml"_s).size() >= 1) << qPrintable(files.join(u' '));
    EXPECT_TRUE(SavedWorkspace().contains("ExportStage=\"Complete\"")) << SavedWorkspace().left(400).constData();
    // The exported batch cannot be exported while nothing is selected any more.
    EXPECT_FALSE(Enabled(Command::ExportToFolder));
}

// An export in place shows in the status bar how many pages are done and how many are left while it runs,
// also after a command's help text came there meanwhile; the display goes when it ends.
TEST_F(MainWindowCommandsTest, AnExportShowsItsProgressInTheStatusBar)
{
    m_frame->show();
    CBatch* batch = BatchWithPages(4);
    Workspace().SelectItem(batch, false, false);
    // What the operator sees each time the export lets the window repaint.
    QStringList seen;
    bool pointed = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Once the progress shows, the operator points at a command: its help text comes into the status bar.
        if (!seen.isEmpty() && !std::exchange(pointed, true))
            m_frame->statusBar()->showMessage(m_frame->GetCommands().Action(Command::ExportToFolder)->statusTip());
        const CPageProcessProgress* progress = m_frame->GetPageProcessProgress();
        const QLabel* text = progress ? progress->TextPane() : nullptr;
        const QProgressBar* bar = progress ? progress->ProgressBar() : nullptr;
        if (text && text->isVisible() && text->width() > 0 && bar && bar->isVisible())
            seen << text->text() + u' ' + QString::number(bar->value());
    });
    look.start(0);
    ASSERT_TRUE(Run(Command::ExportToFolder));
    look.stop();
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    seen.removeDuplicates();
    const auto shown = [](int done, int left) {
        return Messages::Format(u"MSG_PY_PAGE_PROCESS_PROGRESS"_s, {QString::number(done), QString::number(left)}) +
               u' ' + QString::number(done * 100 / (done + left));
    };
    for (int done = 1; done < 4; ++done)
        EXPECT_TRUE(seen.contains(shown(done, 4 - done))) << qPrintable(seen.join(u'\n'));
    EXPECT_EQ(m_frame->GetPageProcessProgress()->ProgressBar(), nullptr);
}

// From the window, as the operator works: image files picked in the open dialog become pages, undo and
// redo take them away and back, and the folder command exports them; the exported files and the saved
// workspace agree.
TEST_F(MainWindowCommandsTest, AddFilesUndoRedoAndExportFromTheWindow)
{
    ASSERT_TRUE(Run(Command::NewBatch));
    CBatch* batch = Workspace().GetActiveBatch();
    ASSERT_TRUE(batch);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        QImage image(40 + i, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        names << u"scan%1.png"_s.arg(i);
        ASSERT_TRUE(image.save(Path(names.last()), "PNG"));
    }
    onDialog = [&](QDialog& dialog) {
        if (auto* files = dynamic_cast<QFileDialog*>(&dialog)) {
            files->setDirectory(Path({}));
            files->selectFile(u"\""_s + names.join(u"\" \""_s) + u'"');
            QMetaObject::invokeMethod(files, "accept");
        }
    };
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Run(Command::AddImageFiles));
    ASSERT_EQ(batch->GetPageCount(), 3) << qPrintable(dialogs.join(u'\n'));
    EXPECT_EQ(CSetupBase(u"Shell/Dialogs"_s, u"DefaultLoadImageDirectory"_s).GetString(),
              QDir(Path({})).absolutePath());

    ASSERT_TRUE(Run(Command::EditUndo));
    EXPECT_EQ(batch->GetPageCount(), 0);
    ASSERT_TRUE(Run(Command::EditRedo));
    EXPECT_EQ(batch->GetPageCount(), 3);

    onDialog = nullptr;
    dialogs.clear();
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(CountPages(ExportedFiles()), 3) << qPrintable(ExportedFiles().join(u' '));
    const QByteArray saved = SavedWorkspace();
    EXPECT_EQ(saved.count("Type=\"Page\""), 3);
    EXPECT_TRUE(saved.contains("ExportStage=\"Complete\""));
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
}

// Cancel in the options dialog exports nothing and leaves the batch as it was.
TEST_F(MainWindowCommandsTest, CancelledOptionsExportNothing)
{
    CBatch* batch = BatchWithPages(1);
    Workspace().SelectItem(batch, false, false);
    answer = QDialog::Rejected;
    ASSERT_TRUE(Run(Command::ExportDefault));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(ExportedFiles().isEmpty());
}

// With an exported batch among the selected ones the operator is asked once: No exports the others only,
// Cancel nothing at all; the question names the batch when it is the only one selected; with
// "SkipExportWarnings" no question is asked.
TEST_F(MainWindowCommandsTest, ExportedBatchesAreExportedAgainOnlyWhenTheOperatorSaysSo)
{
    CBatch* done = BatchWithPages(1);
    done->SetExportStage(ExportStage::Complete);
    CBatch* fresh = BatchWithPages(1);
    CurrentType().ExportOptions.ToFolder.ShowBeforeExport = false;
    const auto selectBoth = [&] {
        Workspace().SelectItem(done, false, false);
        Workspace().SelectItem(fresh, true, false);
    };
    const QString question = u"box: "_s + Messages::Text(u"MSG_PY_EXPORT_ALREADY_EXPORTED_BATCHES"_s);

    selectBoth();
    answer = QMessageBox::Cancel;
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(dialogs, QStringList{question});
    EXPECT_EQ(fresh->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(ExportedFiles().isEmpty());

    dialogs.clear();
    selectBoth();
    answer = QMessageBox::No;
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(dialogs, QStringList{question});
    EXPECT_EQ(fresh->GetExportStage(), ExportStage::Complete);
    EXPECT_FALSE(done->IsSelected()) << "left out and deselected";
    EXPECT_EQ(ExportedFiles().filter(done->GetName()).size(), 0);

    // Of the one batch selected, the question speaks by its name.
    dialogs.clear();
    Workspace().SelectItem(done, false, false);
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(dialogs,
              QStringList{u"box: "_s + Messages::Format(u"MSG_PY_EXPORT_ALREADY_EXPORTED_BATCH"_s, {done->GetName()})});
    EXPECT_EQ(ExportedFiles().filter(done->GetName()).size(), 0);

    dialogs.clear();
    CSetup<bool>(u"Shell"_s, u"SkipExportWarnings"_s, false).Set(true);
    Workspace().SelectItem(done, false, false);
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_GT(ExportedFiles().filter(done->GetName()).size(), 0);
}

// An export to the data-capture server that cannot start ends the run: the operator is told once, and no
// batch after it is tried.
TEST_F(MainWindowCommandsTest, AServerExportWithoutAServerEndsTheRun)
{
    CBatch* first = BatchWithPages(1);
    CBatch* second = BatchWithPages(1);
    CurrentType().ExportOptions.ToQantivo.LocalProjectPath.clear();
    CurrentType().ExportOptions.ToQantivo.ShowBeforeExport = false;
    Workspace().SelectItem(first, false, false);
    Workspace().SelectItem(second, true, false);
    ASSERT_TRUE(Enabled(Command::ExportToServer));
    ASSERT_TRUE(Run(Command::ExportToServer));
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"MSG_PY_INVALID_SERVER"_s)});
    EXPECT_TRUE(dialogs.isEmpty()) << qPrintable(dialogs.join(u'\n'));
    EXPECT_EQ(first->GetExportStage(), ExportStage::Before);
    EXPECT_EQ(second->GetExportStage(), ExportStage::Before);
}

// A batch of a rescan task goes where the operator asked or is refused with a message, never silently to
// the server; an empty batch is deselected and skipped.
TEST_F(MainWindowCommandsTest, RescanBatchesAreNotSentSomewhereElse)
{
    CBatch* task = BatchWithPages(1);
    task->QVTaskID = 17;
    CurrentType().ExportOptions.ToFolder.ShowBeforeExport = false;
    Workspace().SelectItem(task, false, false);
    EXPECT_FALSE(Enabled(Command::ExportToFolder)) << "it may go back to its task only";
    ASSERT_TRUE(Enabled(Command::ExportDefault));
    // Back to its task: without the task's server batch it cannot go, which the operator is told.
    ASSERT_TRUE(Run(Command::ExportDefault));
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_TASK_NOT_SELECTED"_s)});
    EXPECT_EQ(task->GetExportStage(), ExportStage::Before);
    // Through the dispatch (as scripts export) another destination is refused with its own message.
    try {
        m_frame->ExportBatch(task, Command::ExportToFolder, true);
        ADD_FAILURE() << "exported";
    } catch (const CException& error) {
        EXPECT_EQ(error.GetMessage(), Messages::Format(u"ERR_PY_TASK_BATCH_ONLY_TO_SERVER"_s, {task->GetName()}));
    }
    EXPECT_EQ(task->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(ExportedFiles().isEmpty());

    // The rescan task list asks for the batch of a task that has none.
    try {
        m_frame->ExportRescanTaskBatch(99);
        ADD_FAILURE() << "no batch belongs to task 99";
    } catch (const CException& error) {
        EXPECT_EQ(error.GetMessage(), Messages::Text(u"ERR_PY_TASK_BATCH_ABSENT"_s));
    }
}

// The unsorted type's export options are edited in their sheet; OK keeps them in the workspace file.
TEST_F(MainWindowCommandsTest, UnsortedExportOptionsAreEditedAndSaved)
{
    ASSERT_TRUE(Enabled(Command::UnsortedExportOptions));
    const QString folder = Path(u"elsewhere"_s);
    QDir().mkpath(folder);
    answer = QDialog::Rejected;
    ASSERT_TRUE(Run(Command::UnsortedExportOptions));
    EXPECT_EQ(CurrentType().ExportOptions.ToFolder.Path, m_exportFolder);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].contains(u"ExportOptionsDlg"_s));

    // OK: the unsorted type is written with the workspace file.
    answer = QDialog::Accepted;
    CurrentType().ExportOptions.ToFolder.Path = folder;
    ASSERT_TRUE(Run(Command::UnsortedExportOptions));
    EXPECT_TRUE(SavedWorkspace().contains(QDir::toNativeSeparators(folder).toUtf8()));
    CurrentType().UseTypeExportOptions = true;
    EXPECT_FALSE(Enabled(Command::UnsortedExportOptions));
}

// An empty batch among the selected ones is deselected and skipped; the others are exported.
TEST_F(MainWindowCommandsTest, EmptyBatchesAreSkipped)
{
    CBatch* empty = BatchWithPages(0);
    CBatch* plain = BatchWithPages(1);
    CurrentType().ExportOptions.ToFolder.ShowBeforeExport = false;
    Workspace().SelectItem(empty, false, false);
    Workspace().SelectItem(plain, true, false);
    ASSERT_EQ(Workspace().GetSelectionCount(), 2);
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_FALSE(empty->IsSelected());
    EXPECT_EQ(empty->GetExportStage(), ExportStage::Before);
    EXPECT_EQ(plain->GetExportStage(), ExportStage::Complete);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
}

// A required registration value left empty stops the run at that batch, with the item selected and the
// operator told which parameter it is.
TEST_F(MainWindowCommandsTest, EmptyRequiredValueStopsTheExport)
{
    CBatch* batch = BatchWithPages(1);
    CRegistrationParam param;
    param.Name = u"Account"_s;
    param.IsRequired = true;
    batch->RegistrationParameters.Change([&](auto& v) { v.Add(param); });
    CurrentType().ExportOptions.ToFolder.ShowBeforeExport = false;
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Format(u"MSG_PY_EMPTY_REQUIRED_REGPARAM"_s, {u"Account"_s})});
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(batch->IsSelected());
    EXPECT_TRUE(ExportedFiles().isEmpty());
}

// Cancelling a background export while the helper cannot be reached returns the batch to the stage before
// export, gives up its task and tells the operator.
TEST_F(MainWindowCommandsTest, CancelWithoutTheHelperReturnsTheBatch)
{
    CBatch* batch = BatchWithPages(1);
    batch->SetExportStage(ExportStage::Process);
    batch->AddExportTask(Workspace().AllocateTaskID());
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Enabled(Command::CancelExport));
    ASSERT_TRUE(Run(Command::CancelExport));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(batch->GetExportTasks().IsEmpty());
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_PELLARY_BACKGROUND_NOT_FOUND"_s)});
    EXPECT_TRUE(SavedWorkspace().contains("ExportStage=\"Before\"") || !SavedWorkspace().contains("ExportStage="));

    // A batch being exported without tasks goes back at once.
    warnings.warnings.clear();
    batch->SetExportStage(ExportStage::Process);
    ASSERT_TRUE(Run(Command::CancelExport));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

// The export events run the batch type's scripts: a failing exporting script stops the export; the
// exported script sees the destination and the task.
TEST_F(MainWindowCommandsTest, ExportEventsRunTheBatchTypeScripts)
{
    CBatch* batch = BatchWithPages(1);
    CurrentType().ExportOptions.ToFolder.ShowBeforeExport = false;
    CBatchTypeScript exporting;
    exporting.Name = u"Exporting"_s;
    exporting.Event = ScriptEvent::OnBatchExporting;
    exporting.Language = ScriptLanguage::VBScript;
    exporting.Script = u"If MsgBox(\"Export?\", 4, \"Check\") = 7 Then Result.Succeeded = False"_s;
    CBatchTypeScript exported = exporting;
    exported.Name = u"Exported"_s;
    exported.Event = ScriptEvent::OnBatchExported;
    exported.Script = u"MsgBox \"Exported \" & Split(ScriptEnvInfo, \" \")(0)"_s;
    CurrentType().Scripts.Add(exporting);
    CurrentType().Scripts.Add(exported);

    Workspace().SelectItem(batch, false, false);
    answer = QMessageBox::No;
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(dialogs, QStringList{u"box: Export?"_s});
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(ExportedFiles().isEmpty());

    dialogs.clear();
    Workspace().SelectItem(batch, false, false);
    answer = QMessageBox::Yes;
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(dialogs, (QStringList{u"box: Export?"_s, u"box: Exported Folder"_s}));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
}

// The exporting event's script may name the folder the batch goes to; the export then writes there.
TEST_F(MainWindowCommandsTest, ExportingScriptChoosesTheResultPath)
{
    CBatch* batch = BatchWithPages(1);
    CurrentType().ExportOptions.ToFolder.ShowBeforeExport = false;
    const QString custom = QDir(m_exportFolder).filePath(u"chosen"_s);
    ASSERT_TRUE(QDir().mkpath(custom));
    CBatchTypeScript exporting;
    exporting.Name = u"Exporting"_s;
    exporting.Event = ScriptEvent::OnBatchExporting;
    exporting.Language = ScriptLanguage::VBScript;
    exporting.Script = u"ScriptItems.Item(0).BatchInfo.ResultPath = \""_s + custom + u"\""_s;
    CurrentType().Scripts.Add(exporting);
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(batch->ExportResult, custom);
    EXPECT_EQ(CountPages(ExportedFiles().filter(u"chosen/"_s)), 1) << qPrintable(ExportedFiles().join(u' '));
}

// The scripts of the current type run from the list (the last chosen preselected) and from the toolbar
// buttons, on the selected items; MsgBox opens over the window.
TEST_F(MainWindowCommandsTest, ScriptsRunFromTheListAndTheToolbar)
{
    EXPECT_NE(GetScriptDialogs(), nullptr);
    CBatch* batch = BatchWithPages(2);
    EXPECT_FALSE(Enabled(Command::RunScript)) << "no scripts yet";
    const auto script = [](const QString& name, const QString& text) {
        CBatchTypeScript s;
        s.Name = name;
        s.Language = ScriptLanguage::VBScript;
        s.Script = text;
        return s;
    };
    CurrentType().Scripts.Add(script(u"Count"_s, u"MsgBox \"Count \" & Selection.Count"_s));
    CurrentType().Scripts.Add(script(u"Hello"_s, u"MsgBox \"Hello\""_s));
    CurrentType().ScriptToolbar.Buttons.Add({u"Hello"_s, -1});
    CurrentType().ScriptToolbar.Buttons.Add({ScriptToolbarSeparator, -1});
    CurrentType().ScriptToolbar.Buttons.Add({u"Count"_s, -1});
    m_settings.LastScript = u"Hello"_s;
    Workspace().SelectItem(batch->First(), false, false);

    int preselected = -1;
    onDialog = [&](QDialog& dialog) {
        if (auto* list = dialog.findChild<QComboBox*>()) {
            preselected = list->currentIndex();
            list->setCurrentIndex(0);
            QMetaObject::invokeMethod(&dialog, "accept");
        }
    };
    ASSERT_TRUE(Enabled(Command::RunScript));
    ASSERT_TRUE(Run(Command::RunScript));
    EXPECT_EQ(preselected, 1);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[1], u"box: Count 1"_s);
    EXPECT_EQ(m_settings.LastScript, u"Count"_s);

    dialogs.clear();
    onDialog = nullptr;
    ASSERT_TRUE(Run(Command::FirstScriptButton + 1));
    EXPECT_EQ(dialogs, QStringList{u"box: Count 1"_s});
    dialogs.clear();
    ASSERT_TRUE(Run(Command::FirstScriptButton));
    EXPECT_EQ(dialogs, QStringList{u"box: Hello"_s});
    dialogs.clear();
    ASSERT_TRUE(Run(Command::FirstScriptButton + 2)) << "a button the toolbar lacks runs nothing";
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    EXPECT_TRUE(Enabled(Command::CustomizeScriptToolbar)) << "the current type has scripts";
}

// A failed export asks the operator; after Abort the batch keeps its partly export, which the repeat
// command runs again once the destination is usable.
TEST_F(MainWindowCommandsTest, FailedExportsAreRepeated)
{
    CBatch* batch = BatchWithPages(1);
    const QString target = Path(u"target"_s);
    WriteRegularFile(target);
    CurrentType().ExportOptions.ToFolder.Path = target;
    CurrentType().ExportOptions.ToFolder.ShowBeforeExport = false;
    Workspace().SelectItem(batch, false, false);
    answer = QMessageBox::Abort;
    ASSERT_TRUE(Run(Command::ExportToFolder));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].startsWith(u"box: "_s));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::PartlyExported);
    EXPECT_FALSE(Enabled(Command::RepeatExport)) << "nothing selected";
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Enabled(Command::RepeatExport));
    EXPECT_FALSE(Enabled(Command::CancelExport));

    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QDir().mkpath(target));
    dialogs.clear();
    ASSERT_TRUE(Run(Command::RepeatExport));
    EXPECT_TRUE(dialogs.isEmpty()) << qPrintable(dialogs.join(u'\n'));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_FALSE(batch->IsSelected());
    EXPECT_EQ(Workspace().GetActiveBatch(), nullptr);
    int pages = 0;
    for (QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        pages += it.next().endsWith(u".xml"_s) ? 0 : 1;
    EXPECT_EQ(pages, 1);
}

// Stepping through the pages and documents of the active batch from the selection.
TEST_F(MainWindowCommandsTest, NavigationStepsThroughTheActiveBatch)
{
    CBatch* batch = BatchWithPages(3);
    CWorkspaceItem* first = batch->First();
    CWorkspaceItem* second = first->Next();
    Workspace().SelectItem(first, false, false);
    EXPECT_FALSE(Enabled(Command::PreviousPage));
    EXPECT_FALSE(Enabled(Command::NextDocument)) << "no documents";
    ASSERT_TRUE(Run(Command::NextPage));
    EXPECT_TRUE(second->IsSelected());
    EXPECT_FALSE(first->IsSelected());
    ASSERT_TRUE(Run(Command::PreviousPage));
    EXPECT_TRUE(first->IsSelected());
    Workspace().SelectItem(batch, false, false);
    ASSERT_TRUE(Run(Command::PreviousPage));
    EXPECT_TRUE(batch->Last()->IsSelected());
}

// The view commands: the batch list comes back at its width, the scale steps round, the status bar and
// toolbars follow their marks.
TEST_F(MainWindowCommandsTest, ViewCommands)
{
    m_frame->show();
    QSplitter* splitter = m_frame->GetSplitter();
    const int width = splitter->sizes().value(0);
    ASSERT_GT(width, 0);
    ASSERT_TRUE(Run(Command::ToggleBatchList));
    EXPECT_EQ(splitter->sizes().value(0), 0);
    m_frame->UpdateCommands();
    EXPECT_FALSE(m_frame->GetCommands().Action(Command::ToggleBatchList)->isChecked());
    ASSERT_TRUE(Run(Command::ToggleBatchList));
    EXPECT_EQ(splitter->sizes().value(0), width);

    const struct
    {
        int32_t command;
        int32_t from;
        int32_t to;
    } scales[] = {
        {Command::NextScale, 5, 0},
        {Command::NextScale, 2, 3},
        {Command::ScaleTiny, 4, 0},
        {Command::ScaleSingle, 1, 4},
    };
    for (const auto& c : scales) {
        SCOPED_TRACE(c.command);
        m_settings.ThumbnailScale = c.from;
        ASSERT_TRUE(Run(c.command));
        EXPECT_EQ(m_settings.ThumbnailScale, c.to);
        m_frame->UpdateCommands();
        EXPECT_TRUE(m_frame->GetCommands().Action(Command::ScaleCommands[c.to])->isChecked());
    }
    m_settings.ThumbnailScale = 0;
    EXPECT_FALSE(Enabled(Command::ZoomOut));
    ASSERT_TRUE(Run(Command::ZoomIn));
    EXPECT_EQ(m_settings.ThumbnailScale, 1);

    const bool statusShown = m_settings.ShowStatusBar;
    ASSERT_TRUE(Run(Command::ToggleStatusBar));
    EXPECT_EQ(m_settings.ShowStatusBar, !statusShown);
    EXPECT_EQ(m_frame->statusBar()->isVisible(), !statusShown);

    // The batch-type band is one row while the main toolbar is hidden.
    const bool mainShown = !m_frame->GetMainToolBar()->isHidden();
    auto* batchTypes = static_cast<CBatchTypeToolBar*>(m_frame->findChild<QToolBar*>(u"BatchTypeToolBar"_s));
    ASSERT_NE(batchTypes, nullptr);
    ASSERT_TRUE(Run(Command::ToggleMainToolbar));
    EXPECT_EQ(m_frame->GetMainToolBar()->isHidden(), mainShown);
    EXPECT_EQ(batchTypes->IsSingleRow(), mainShown);
    ASSERT_TRUE(Run(Command::ToggleMainToolbar));
    EXPECT_EQ(batchTypes->IsSingleRow(), !mainShown);

    QToolBar* navigation = m_frame->GetViewToolBar(2);
    const bool shown = navigation->isVisible();
    ASSERT_TRUE(Run(Command::ToggleNavigationToolbar));
    EXPECT_EQ(navigation->isVisible(), !shown);
    m_frame->UpdateCommands();
    EXPECT_EQ(m_frame->GetCommands().Action(Command::ToggleNavigationToolbar)->isChecked(), !shown);

    // The registration pane opens and closes; its tabs are offered while it is open.
    const auto panelOpen = [&] { return m_frame->GetActiveBatchFrame()->GetRegParamsWidth() > 0; };
    if (panelOpen()) {
        ASSERT_TRUE(Run(Command::ToggleRegParams));
    }
    ASSERT_FALSE(panelOpen());
    EXPECT_FALSE(Enabled(Command::ShowDocumentRegParams));
    ASSERT_TRUE(Run(Command::ToggleRegParams));
    EXPECT_TRUE(panelOpen());
    EXPECT_TRUE(Enabled(Command::ShowDocumentRegParams));
    EXPECT_TRUE(m_frame->GetCommands().Action(Command::ToggleRegParams)->isChecked());
    ASSERT_TRUE(Run(Command::ShowDocumentRegParams));
    EXPECT_TRUE(m_settings.ShowDocumentRegParams);
}

// Ctrl and the wheel over the batch tree zoom the page view, as they do over the page view itself.
TEST_F(MainWindowCommandsTest, CtrlWheelOverTheTreeZoomsThePageView)
{
    m_frame->show();
    m_settings.ThumbnailScale = 1;
    QApplication::setActiveWindow(m_frame.get());
    QWidget* tree = m_frame->GetBatchTreePane();
    tree->setFocus();
    QWidget* viewport = static_cast<QAbstractScrollArea*>(tree)->viewport();
    const QPointF at(5, 5);
    QWheelEvent turn(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &turn);
    EXPECT_EQ(m_settings.ThumbnailScale, 2);
}

// On the tab of the rescan tasks a scan needs an active batch.
TEST_F(MainWindowCommandsTest, ScanOnTheRescanTabNeedsAnActiveBatch)
{
    EXPECT_TRUE(Enabled(Command::Scan));
    CBatch* task = BatchWithPages(1);
    task->QVTaskID = 3;
    m_frame->GetBatchTreeFrame()->SelectTabForBatch(task);
    ASSERT_TRUE(m_frame->IsRescanTaskTabActive());
    EXPECT_TRUE(Enabled(Command::Scan));
    Workspace().ClearSelection();
    Workspace().SetActiveBatch(nullptr);
    EXPECT_FALSE(Enabled(Command::Scan));
}

// Collapse is offered while an entry with children is open, and closes every one.
TEST_F(MainWindowCommandsTest, CollapseAllClosesTheTree)
{
    m_frame->show();
    CBatch* batch = BatchWithPages(2);
    CBatchTreeView& tree = m_frame->GetBatchTreeFrame()->GetTreeView();
    tree.ExpandEntry(batch, CBatchTreeView::Expand::Open);
    ASSERT_TRUE(tree.HasExpandedItems());
    ASSERT_TRUE(Enabled(Command::CollapseAll));
    ASSERT_TRUE(Run(Command::CollapseAll));
    EXPECT_FALSE(tree.HasExpandedItems());
    EXPECT_FALSE(Enabled(Command::CollapseAll));
}

// The batch-type list: choosing the current type changes nothing; another type leaves the active batch of
// the other type.
TEST_F(MainWindowCommandsTest, BatchTypeListMakesTheChosenTypeCurrent)
{
    auto* other = new CBatchType;
    other->UID = u"{OTHER}"_s;
    other->Name = u"Other"_s;
    Workspace().BatchTypes.Add(other, true);
    m_frame->OnBatchTypesChanged();
    CBatch* batch = BatchWithPages(1);
    Workspace().SelectItem(batch, false, false);
    auto* list = m_frame->findChild<QComboBox*>(u"BatchTypeList"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);

    list->activated(list->findData(QString()));
    EXPECT_EQ(Workspace().GetActiveBatch(), batch);
    EXPECT_TRUE(batch->IsSelected());

    list->activated(list->findData(u"{OTHER}"_s));
    EXPECT_EQ(Workspace().GetCurrentBatchTypeUID(), u"{OTHER}"_s);
    EXPECT_EQ(Workspace().GetActiveBatch(), nullptr);
}

// Page processing shows its progress in the status bar.
TEST_F(MainWindowCommandsTest, PageProgressIsShownInTheStatusBar)
{
    m_frame->show();
    IPageProcessCallback& callback = *m_frame;
    callback.ShowProgress(2, 3);
    ASSERT_NE(m_frame->GetPageProcessProgress(), nullptr);
    QProgressBar* bar = m_frame->GetPageProcessProgress()->ProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value() * 5, bar->maximum() * 2);
    callback.Hide();
    EXPECT_EQ(m_frame->GetPageProcessProgress()->ProgressBar(), nullptr);
}

// The options dialog edits the unsorted type as well, unless the batch types are locked or a script holds
// the workspace.
TEST_F(MainWindowCommandsTest, OptionsShowTheUnsortedTypesPagesOnlyWhenTheyMayChange)
{
    struct IdleScriptObject : CScriptWorkspace
    {
        void OnItemRemoving(CWorkspaceItem*) override {}
        void OnItemDeleted(CWorkspaceItem*) override {}
        void OnItemAdded(CWorkspaceItem*) override {}
        void OnItemModified(CWorkspaceItem*) override {}
        void OnClosing() override {}
    };
    const struct
    {
        bool locked;
        bool scriptHolds;
        bool typePages;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "locked " << c.locked << ", script " << c.scriptHolds);
        m_shell.batchTypesLocked = c.locked;
        IdleScriptObject script;
        if (c.scriptHolds)
            Workspace().RegisterScriptObject(&script);
        size_t pages = 0;
        onDialog = [&](QDialog& dialog) {
            if (auto* options = qobject_cast<COptionsDlg*>(&dialog))
                pages = options->GetPages().size();
        };
        answer = QDialog::Rejected;
        EXPECT_TRUE(Run(Command::Options));
        if (c.scriptHolds)
            Workspace().UnregisterScriptObject(&script);
        EXPECT_EQ(pages > 3, c.typePages) << pages;
    }
}
