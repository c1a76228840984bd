#include "Frame/ActiveBatchFrame.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/MainFrame.h"
#include "Frame/MainToolBar.h"
#include "Frame/TipPanel.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Workspace/Selection/BatchTreeModel.h"

#include "WindowTest.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/CommandTable.h"
#include "Shell/CommandTexts.h"
#include "Shell/ContextMenuTable.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SmallFileSystem.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class MainWindowTest : public WindowTest
{
protected:
    void CreateFrame()
    {
        MakeFrame();
        m_frame->UpdateCommands();
        // The first start makes no batch for this batch type; the operator's first command does.
        if (!m_frame->DropTargetBatch()) {
            ASSERT_TRUE(m_frame->GetCommands().Run(Command::NewBatch));
            m_frame->UpdateCommands();
        }
    }

    CBatch* ActiveBatch() const { return m_frame->DropTargetBatch(); }

    QString WriteImage(const QString& name, int width)
    {
        QImage image(width, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString path = Path(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

// A key pressed on the widget, through the application as the keyboard delivers it.
void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The letter after the one "&" of a menu entry's text ("&&" is an ampersand); none when there is no "&" or more
// than one.
QChar AccessKey(const QString& text)
{
    QChar key;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[++i] == u'&')
            continue;
        if (!key.isNull())
            return {};
        key = text[i].toLower();
    }
    return key;
}

// Each shown entry of a menu has an access key, and no other entry of the menu has the same; so within each
// menu inside it.
void ExpectAccessKeysOfTheirOwn(const QString& menu, const QList<QAction*>& entries)
{
    QMap<QChar, QString> taken;
    int32_t shown = 0;
    for (const QAction* entry : entries) {
        if (entry->isSeparator() || !entry->isVisible())
            continue;
        ++shown;
        const QChar key = AccessKey(entry->text());
        EXPECT_FALSE(key.isNull()) << qPrintable(menu) << ": " << qPrintable(entry->text()) << " has no access key";
        if (key.isNull())
            continue;
        EXPECT_FALSE(taken.contains(key))
            << qPrintable(menu) << ": " << qPrintable(entry->text()) << " and " << qPrintable(taken.value(key))
            << " share the access key " << qPrintable(key);
        taken.insert(key, entry->text());
        if (const QMenu* inner = entry->menu())
            ExpectAccessKeysOfTheirOwn(inner->title(), inner->actions());
    }
    EXPECT_GT(shown, 0) << qPrintable(menu);
}

void CollectActions(const QWidget* widget, QSet<int32_t>& ids)
{
    for (const QAction* action : widget->actions()) {
        ids.insert(action->data().toInt());
        if (action->menu())
            CollectActions(action->menu(), ids);
    }
}
} // namespace

// The window's end closes the workspace: a closing save that fails is shown to the operator as a
// warning, and the window still lets the workspace go.
TEST_F(MainWindowTest, AClosingSaveThatFailsIsShownAndTheWorkspaceStillGoes)
{
    CSmallFileSystem fs(4 << 20, GetApplicationDataPath());
    SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs);
    CreateFrame();
    Workspace().Save();
    fs.FillLeaving(0);
    RecordingWarningSink sink;
    m_frame->CloseWorkspace();
    EXPECT_EQ(m_frame->GetWorkspace(), nullptr);
    ASSERT_EQ(sink.warnings.size(), 1);
    EXPECT_TRUE(sink.warnings[0].contains(u"No space left on device"_s)) << sink.warnings[0].toStdString();
}

// The panes, toolbars and status bar come back as the settings keep them, and go back into the settings
// when the window closes.
TEST_F(MainWindowTest, LayoutIsRestoredAndStored)
{
    m_settings.BatchListWidth = -1;
    m_settings.ShowStatusBar = false;
    m_settings.ShowScanExportToolBar = false;
    m_settings.ToolbarPositions.Add({2, 120, true, true});
    m_settings.ToolbarPositions.Add({1, 150, false, false});
    m_settings.ToolbarPositions.Add({77, 10, true, false}); // a band that is not there
    CreateFrame();
    QSplitter* splitter = m_frame->GetSplitter();
    const QList<int> sizes = splitter->sizes();
    EXPECT_EQ(sizes[0], (sizes[0] + sizes[1] + splitter->handleWidth() + 2) / 5);
    EXPECT_FALSE(m_frame->statusBar()->isVisible());
    EXPECT_TRUE(m_frame->GetMainToolBar()->isHidden());
    EXPECT_TRUE(m_frame->GetViewToolBar(1)->isHidden());
    EXPECT_TRUE(m_frame->GetViewToolBar(3)->isHidden()); // the script band starts hidden
    EXPECT_FALSE(m_frame->GetViewToolBar(0)->isHidden());
    EXPECT_FALSE(m_frame->GetViewToolBar(2)->isHidden());
    // The batch-type list shows only with more than one batch type.
    EXPECT_EQ(m_frame->GetWorkspace()->BatchTypes.Types.GetSize(), 1);
    EXPECT_TRUE(m_frame->findChild<QToolBar*>(u"BatchTypeToolBar"_s)->isHidden());

    // A double click on the splitter bar collapses the batch list and brings it back; collapsed, closing
    // stores the collapsed pane and its previous width.
    const auto doubleClick = [&] {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 10), QPointF(3, 10), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(splitter->handle(1), &click);
    };
    doubleClick();
    EXPECT_EQ(splitter->sizes()[0], 0);
    doubleClick();
    EXPECT_EQ(splitter->sizes()[0], sizes[0]);
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::ToggleBatchList));
    EXPECT_EQ(splitter->sizes()[0], 0);
    m_frame->close();
    EXPECT_EQ(m_settings.BatchListWidth, 0);
    EXPECT_EQ(m_settings.PrevBatchListWidth, sizes[0]);
    EXPECT_FALSE(m_settings.ShowScanExportToolBar);
    ASSERT_EQ(m_settings.ToolbarPositions.GetSize(), 5);
    QList<int32_t> order, hidden;
    for (const CReBarBandPosition& band : m_settings.ToolbarPositions) {
        order << band.id;
        if (!band.visible)
            hidden << band.id;
    }
    // Band 2 was stored first; the others follow in their creation order 0, (1), 4, (3).
    EXPECT_EQ(order, (QList<int32_t>{2, 1, 0, 4, 3}));
    EXPECT_EQ(hidden, (QList<int32_t>{1, 3}));
    EXPECT_TRUE(m_settings.ToolbarPositions[0].lineBreak);
}

// Every command but the hidden one and the script buttons shows in the menu or a toolbar.
TEST_F(MainWindowTest, EveryCommandIsReachable)
{
    CreateFrame();
    QSet<int32_t> shown;
    CollectActions(m_frame->menuBar(), shown);
    for (const QToolBar* bar : m_frame->findChildren<QToolBar*>())
        CollectActions(bar, shown);
    for (const CCommandEntry& entry : GetCommandTable()) {
        if (IsScriptButtonCommand(entry.id) || entry.id == Command::BatchTypeList)
            continue;
        EXPECT_EQ(shown.contains(entry.id), !IsHiddenCommand(entry.id)) << entry.id;
    }
}

// The letter of an entry opens it at once: within the menu bar and each of its menus, the drop-down menus and
// the context menus, every entry has an access key that no other entry of its menu has.
TEST_F(MainWindowTest, EveryMenuEntryHasAnAccessKeyOfItsOwn)
{
    CreateFrame();
    ExpectAccessKeysOfTheirOwn(u"the menu bar"_s, m_frame->menuBar()->actions());
    int32_t dropDowns = 0;
    for (const QToolButton* button : m_frame->findChildren<QToolButton*>()) {
        if (!button->menu() || button->objectName().startsWith(u"qt_"_s))
            continue;
        ++dropDowns;
        // A drop-down is filled as it opens.
        emit button->menu()->aboutToShow();
        ExpectAccessKeysOfTheirOwn(button->text() + u" drop-down"_s, button->menu()->actions());
    }
    EXPECT_EQ(dropDowns, 3) << "the scan and export buttons', the scale's";
    for (const int32_t selection : {0, 1, 2, 3}) {
        const char* name = ContextMenus::MenuOfSelection(selection, true);
        const std::unique_ptr<QMenu> menu = m_frame->MakeContextMenu(name);
        ASSERT_TRUE(menu) << name;
        ExpectAccessKeysOfTheirOwn(QString::fromLatin1(name), menu->actions());
    }
}

// The actions follow the workspace on the idle pass: undo after an edit, cut and copy with pages selected.
TEST_F(MainWindowTest, ActionsFollowTheWorkspace)
{
    CreateFrame();
    CCommandRegistry& commands = m_frame->GetCommands();
    const auto enabled = [&](int32_t id) { return commands.Action(id)->isEnabled(); };
    EXPECT_TRUE(enabled(Command::EditUndo)); // the new batch
    EXPECT_FALSE(enabled(Command::EditRedo));
    EXPECT_FALSE(enabled(Command::CancelScan));
    EXPECT_FALSE(enabled(Command::EditCut));
    EXPECT_TRUE(enabled(Command::Options) == commands.HasHandler(Command::Options));
    EXPECT_TRUE(enabled(Command::ToggleStatusBar));
    EXPECT_EQ(commands.Action(Command::ToggleStatusBar)->isChecked(), m_settings.ShowStatusBar);

    ASSERT_TRUE(m_frame->AddDroppedFiles({WriteImage(u"a.png"_s, 30)}));
    m_frame->UpdateCommands();
    EXPECT_EQ(m_frame->GetWorkspace()->GetSelectionType(), 3);
    EXPECT_TRUE(enabled(Command::EditCut));

    ASSERT_TRUE(commands.Run(Command::EditUndo));
    m_frame->UpdateCommands();
    EXPECT_EQ(ActiveBatch()->GetPageCount(), 0);
    EXPECT_TRUE(enabled(Command::EditRedo));
}

// The views' context menus are the registry's actions with their current states; the page view's navigation
// toolbar holds the page-stepping commands.
TEST_F(MainWindowTest, ContextMenusAndTheNavigationToolbarUseTheRegistry)
{
    CreateFrame();
    ASSERT_TRUE(m_frame->AddDroppedFiles({WriteImage(u"a.png"_s, 30)}));
    CCommandRegistry& commands = m_frame->GetCommands();
    for (const char* name :
         {"IDR_PY_WORKSPACE_LOCAL", "IDR_PY_BATCH_LOCAL", "IDR_PY_DOCUMENT_LOCAL", "IDR_PY_PAGE_LOCAL"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QMenu> menu = m_frame->MakeContextMenu(name);
        ASSERT_TRUE(menu);
        int32_t items = 0;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            ++items;
            const int32_t id = action->data().toInt();
            EXPECT_EQ(action, commands.Action(id));
            if (!commands.HasHandler(id)) {
                EXPECT_FALSE(action->isEnabled()) << id;
            }
        }
        EXPECT_GT(items, 0);
    }
    EXPECT_FALSE(m_frame->MakeContextMenu("IDR_PY_UNKNOWN"));
    // The page just added is selected: cutting it is offered at once.
    const std::unique_ptr<QMenu> pageMenu = m_frame->MakeContextMenu("IDR_PY_PAGE_LOCAL");
    EXPECT_TRUE(pageMenu->actions().contains(commands.Action(Command::EditCut)));
    EXPECT_TRUE(commands.Action(Command::EditCut)->isEnabled());

    const QToolBar* navigation = m_frame->GetPageViewFrame()->GetNavigationToolBar();
    EXPECT_EQ(navigation->actions(),
              (QList<QAction*>{commands.Action(Command::PreviousPage), commands.Action(Command::NextPage)}));
}

// Files dropped on the window become pages of the active batch in the order of their names; folders and
// files that are gone are passed over, and the workspace is saved.
TEST_F(MainWindowTest, DroppedFilesBecomePages)
{
    CreateFrame();
    m_frame->show();
    const QString b = WriteImage(u"b.png"_s, 20);
    const QString a = WriteImage(u"a.png"_s, 10);
    QDir().mkpath(Path(u"folder.png"_s));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(Path(u"folder.png"_s)),
                  QUrl::fromLocalFile(Path(u"gone.png"_s)), QUrl::fromLocalFile(a)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame.get(), &drop);
    ASSERT_EQ(ActiveBatch()->GetPageCount(), 2);
    // The views follow: the page view shows the batch, the tree lists it.
    EXPECT_EQ(m_frame->GetPageViewFrame()->GetPageView()->GetBatch(), ActiveBatch());
    EXPECT_EQ(m_frame->GetPageViewFrame()->GetCaptionText(), ActiveBatch()->GetName());
    EXPECT_GT(m_frame->GetBatchTreeFrame()->GetTreeView().GetModel().rowCount(), 0);

    // Only folders: nothing is added.
    EXPECT_FALSE(m_frame->AddDroppedFiles({Path(u"folder.png"_s)}));
    EXPECT_EQ(ActiveBatch()->GetPageCount(), 2);
}

// The window opens over any selection marks the workspace file holds (those that cannot stand together are
// dropped as it is read), and the page view follows a selection that a move spread over two batches: it
// hears of the items of the batch it shows.
TEST_F(MainWindowTest, TheWindowFollowsAnySelectionTheWorkspaceHolds)
{
    QFile file(FileSystem::MergePath(GetApplicationDataPath(), WorkspaceFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<Workspace><Items>
<Item Type="Batch"><Name>A</Name><Items><Item Type="Page" Id="1"/><Item Type="Page" Id="2" Selected="true"/></Items></Item>
<Item Type="Batch"><Name>B</Name><Items><Item Type="Page" Id="3" Selected="true"/></Items></Item></Items></Workspace>)");
    file.close();
    for (int32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(QFile::copy(WriteImage(QString::number(id) + u".png"_s, 10 * id),
                                GetWorkspaceItemFilePath(id, PageFileImage)));
    CreateFrame();
    m_frame->show();
    CWorkspace& workspace = Workspace();
    CBatch* a = CheckedCast<CBatch>(workspace.First());
    CBatch* b = CheckedCast<CBatch>(a->Next());
    CPage* p1 = a->GetFirstPage();
    CPage* p2 = a->GetLastPage();
    EXPECT_TRUE(p2->IsSelected());
    EXPECT_FALSE(b->GetFirstPage()->IsSelected());
    EXPECT_EQ(workspace.GetSelectionCount(), 1);
    CPageView* view = m_frame->GetPageViewFrame()->GetPageView();
    EXPECT_EQ(view->GetBatch(), a);

    workspace.SelectItem(p1, true, false);
    ASSERT_TRUE(workspace.MoveItems({p2}, b->GetFirstPage(), false, true));
    ASSERT_EQ(workspace.GetSelectionCount(), 2);
    ASSERT_EQ(p2->GetBatch(), b);
    workspace.SetActiveBatch(a);
    ASSERT_EQ(view->GetBatch(), a);
    workspace.ClearSelection();
    EXPECT_EQ(workspace.GetSelectionCount(), 0);
    workspace.SelectItem(p1, false, false);
    EXPECT_TRUE(p1->IsSelected());
}

// Escape cancels a pending cut and leaves copy marks.
TEST_F(MainWindowTest, EscapeCancelsACut)
{
    CreateFrame();
    m_frame->show();
    ASSERT_TRUE(m_frame->AddDroppedFiles({WriteImage(u"a.png"_s, 30)}));
    CWorkspace& workspace = *m_frame->GetWorkspace();
    workspace.CopySelection();
    PressKey(m_frame->GetActiveBatchPane(), Qt::Key_Escape);
    EXPECT_GT(workspace.GetClipboardMarkCount(), 0);
    workspace.CutSelection();
    PressKey(m_frame->GetActiveBatchPane(), Qt::Key_Escape);
    EXPECT_EQ(workspace.GetClipboardMarkCount(), 0);
}

// Tab goes between the batch tree and the active batch; with the tree collapsed and one batch type it is
// not the window's.
TEST_F(MainWindowTest, TabMovesBetweenThePanes)
{
    CreateFrame();
    m_frame->show();
    QApplication::setActiveWindow(m_frame.get());
    m_frame->GetBatchTreePane()->setFocus();
    PressKey(m_frame->GetBatchTreePane(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_frame->GetActiveBatchPane());
    PressKey(m_frame->GetActiveBatchPane(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_frame->GetBatchTreePane());
}

// Hiding the registration values (by the command or by the pane's close button) puts the focus on the page
// view itself, where the arrow keys work at once.
TEST_F(MainWindowTest, HidingTheValuesPaneFocusesThePageView)
{
    CreateFrame();
    m_frame->show();
    QApplication::setActiveWindow(m_frame.get());
    CActiveBatchFrame* frame = m_frame->GetActiveBatchFrame();
    const std::function<void()> hide[] = {[&] { ASSERT_TRUE(m_frame->GetCommands().Run(Command::ToggleRegParams)); },
                                          [&] { frame->OnCaptionClose(); }};
    for (const auto& hideThePane : hide) {
        if (frame->GetRegParamsWidth() == 0) {
            ASSERT_TRUE(m_frame->GetCommands().Run(Command::ToggleRegParams));
        }
        ASSERT_GT(frame->GetRegParamsWidth(), 0);
        m_frame->GetBatchTreePane()->setFocus();
        hideThePane();
        EXPECT_EQ(frame->GetRegParamsWidth(), 0);
        EXPECT_EQ(QApplication::focusWidget(), m_frame->GetPageViewFrame()->GetPageView());
    }
}

// The export button follows the destination of the batch type whose options apply; its drop-down holds
// the export commands with the button's own as the default item while it is enabled.
TEST_F(MainWindowTest, MainToolBarFollowsTheBatchType)
{
    CreateFrame();
    CMainToolBar* bar = m_frame->GetMainToolBar();
    EXPECT_EQ(bar->GetButtonCommand(MainToolBarPlace::Scan), Command::Scan);
    EXPECT_EQ(bar->GetButton(MainToolBarPlace::RescanTasks)->text(),
              Messages::Format(u"MSG_PY_RESCAN_BUTTON_TEXT"_s, {u"0"_s}));

    CBatchType& unsorted = *m_frame->GetWorkspace()->BatchTypes.Types[0];
    unsorted.ExportType = 0;
    m_frame->UpdateCommands();
    EXPECT_EQ(bar->GetButtonCommand(MainToolBarPlace::Export), Command::ExportToFolder);
    unsorted.ExportType = 1;
    m_frame->UpdateCommands();
    EXPECT_EQ(bar->GetButtonCommand(MainToolBarPlace::Export), Command::ExportToFtp);
    EXPECT_EQ(bar->GetButton(MainToolBarPlace::Export)->text(), GetCommandTip(Command::ExportDefault));

    QMenu* menu = bar->GetButton(MainToolBarPlace::Scan)->menu();
    emit menu->aboutToShow();
    QList<int32_t> items;
    for (const QAction* action : menu->actions())
        items << (action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(items, (QList<int32_t>{Command::Scan, Command::ScanWithSource, 0, Command::CancelScan}));
    EXPECT_EQ(menu->defaultAction(), m_frame->GetCommands().Action(Command::Scan));
}

// Ctrl+E is the key of the export that sends each chosen batch to its own destination, whatever the export
// button shows (a batch type's destination, or the capture server for a rescan task's batch): no other
// export command holds it or shows it, and no two commands of the window share a key.
TEST_F(MainWindowTest, CtrlEIsTheDefaultExportsKeyAlone)
{
    CreateFrame();
    CBatchType& unsorted = *m_frame->GetWorkspace()->BatchTypes.Types[0];
    CBatch* batch = ActiveBatch();
    ASSERT_TRUE(batch);
    const QString ctrlE = QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText);
    const struct
    {
        int32_t destination;
        int32_t taskId;
        int32_t shown;
    } cases[] = {
        {0, -1, Command::ExportToFolder}, {1, -1, Command::ExportToFtp},   {4, -1, Command::ExportByScript},
        {2, -1, Command::ExportToServer}, {0, 7, Command::ExportToServer}, {0, -1, Command::ExportToFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "destination " << c.destination << ", task " << c.taskId);
        unsorted.ExportType = c.destination;
        batch->QVTaskID = c.taskId;
        m_frame->UpdateCommands();
        EXPECT_EQ(m_frame->GetMainToolBar()->GetButtonCommand(MainToolBarPlace::Export), c.shown);
        // What each command's key is and what its menu item shows beside its text.
        QMap<QString, QList<int32_t>> holders;
        for (const CCommandEntry& entry : GetCommandTable()) {
            const QAction* action = m_frame->GetCommands().Action(entry.id);
            QSet<QString> keys;
            for (const QKeySequence& key : action->shortcuts())
                keys << key.toString(QKeySequence::NativeText);
            if (const qsizetype tab = action->text().indexOf(u'\t'); tab >= 0)
                keys << action->text().mid(tab + 1);
            for (const QString& key : keys)
                holders[key] << entry.id;
        }
        EXPECT_EQ(holders.value(ctrlE), QList<int32_t>{Command::ExportDefault});
        for (auto it = holders.cbegin(); it != holders.cend(); ++it)
            EXPECT_EQ(it.value().size(), 1) << qPrintable(it.key());
    }
    batch->QVTaskID = -1;
}

// The tip panel shows above the panes; its close button hides it and the setting forgets it; a narrow
// panel keeps the close button right of the link.
TEST_F(MainWindowTest, TipPanelClosesAndKeepsItsButtonRightOfTheLink)
{
    CreateFrame();
    m_frame->show();
    CTipPanel* panel = m_frame->GetTipPanel();
    EXPECT_TRUE(panel->isHidden());
    m_frame->ShowTipPanel();
    EXPECT_TRUE(m_settings.TipPanelVisible);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_LT(panel->geometry().bottom(), m_frame->GetSplitter()->geometry().top());

    panel->resize(40, panel->height());
    EXPECT_GT(panel->GetCloseButton()->x(), panel->GetLink()->geometry().right());
    panel->resize(2000, panel->height());
    EXPECT_EQ(panel->GetCloseButton()->geometry().right(), 2000 - 3 - 1);

    panel->GetCloseButton()->click();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(m_settings.TipPanelVisible);
}

// The scale menu opens above its button in the status bar and marks the scale shown as one choice; the
// tabs of the registration values are one choice too.
TEST_F(MainWindowTest, ScaleMenuOpensAboveItsButtonWithTheScaleMarked)
{
    m_settings.ThumbnailScale = 2;
    CreateFrame();
    auto* button = m_frame->findChild<QToolButton*>(u"ScaleControl"_s);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), Messages::Text(u"MSG_PY_SCALE_MEDIUM"_s));
    QMenu* menu = button->menu();
    QList<int32_t> marked;
    for (const QAction* action : menu->actions()) {
        ASSERT_TRUE(action->actionGroup());
        EXPECT_TRUE(action->actionGroup()->isExclusive());
        if (action->isChecked())
            marked << action->data().toInt();
    }
    EXPECT_EQ(marked, QList<int32_t>{Command::ScaleMedium});
    // So are the tabs of the registration values.
    const QAction* documents = m_frame->GetCommands().Action(Command::ShowDocumentRegParams);
    ASSERT_TRUE(documents->actionGroup());
    EXPECT_TRUE(documents->actionGroup()->isExclusive());
    EXPECT_EQ(documents->actionGroup(), m_frame->GetCommands().Action(Command::ShowBatchRegParams)->actionGroup());

    // The status bar lays its panes out first.
    QApplication::processEvents();
    QRect shown;
    QPoint corner;
    QTimer::singleShot(0, menu, [&] {
        shown = menu->geometry();
        corner = button->mapToGlobal(QPoint(0, 0));
        menu->close();
    });
    button->showMenu();
    EXPECT_EQ(shown.left(), corner.x());
    EXPECT_EQ(shown.bottom() + 1, corner.y());
}

// Without stored positions the script toolbar, once shown, starts a row of its own below the other view
// toolbars, and is stored so.
TEST_F(MainWindowTest, ScriptToolbarStartsARowOfItsOwn)
{
    CreateFrame();
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::ToggleScriptToolbar));
    QApplication::processEvents();
    const QToolBar* scripts = m_frame->GetViewToolBar(3);
    EXPECT_FALSE(scripts->isHidden());
    for (int32_t band : {0, 1, 2, 4})
        EXPECT_GT(scripts->y(), m_frame->GetViewToolBar(band)->y()) << band;
    m_frame->close();
    ASSERT_EQ(m_settings.ToolbarPositions.GetSize(), 5);
    EXPECT_EQ(m_settings.ToolbarPositions[4].id, 3);
    EXPECT_TRUE(m_settings.ToolbarPositions[4].lineBreak);
    EXPECT_FALSE(m_settings.ToolbarPositions[3].lineBreak);
}

// A second batch type shows the batch-type list; the script toolbar holds the current type's buttons,
// numbered past its separators, with their status texts; the lock hides the editing toolbars.
TEST_F(MainWindowTest, BatchTypesFillTheListAndTheScriptToolbar)
{
    CreateFrame();
    CWorkspace& workspace = *m_frame->GetWorkspace();
    auto* type = new CBatchType;
    type->Name = u"Invoices"_s;
    for (const char* script : {"A", "<---------->", "B"}) {
        CScriptToolbarButton button;
        button.Script = QString::fromLatin1(script);
        type->ScriptToolbar.Buttons.Add(button);
    }
    workspace.BatchTypes.Add(type, false);
    workspace.OnBatchTypeChanged(type->UID);
    m_frame->OnBatchTypesChanged();

    auto* list = m_frame->findChild<QComboBox*>(u"BatchTypeList"_s);
    EXPECT_FALSE(m_frame->findChild<QToolBar*>(u"BatchTypeToolBar"_s)->isHidden());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), u"Invoices"_s);
    QList<int32_t> ids;
    for (const QAction* action : m_frame->GetViewToolBar(3)->actions())
        ids << (action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(ids, (QList<int32_t>{Command::FirstScriptButton, 0, Command::FirstScriptButton + 1}));
    const QAction* b = m_frame->GetCommands().Action(Command::FirstScriptButton + 1);
    EXPECT_EQ(b->text(), u"  B"_s);
    EXPECT_EQ(b->statusTip(), Messages::Format(u"MSG_PY_RUN_SCRIPT_PROMPT"_s, {u"B"_s}));

    // Back to the unsorted type through the list: no buttons.
    list->activated(list->findData(QString()));
    EXPECT_TRUE(workspace.GetCurrentBatchTypeUID().isEmpty());
    EXPECT_TRUE(m_frame->GetViewToolBar(3)->actions().isEmpty());

    m_frame->ApplyBatchTypeLock();
    EXPECT_FALSE(m_frame->GetMainToolBar()->isHidden());
    for (int32_t band : {0, 1, 3})
        EXPECT_TRUE(m_frame->GetViewToolBar(band)->isHidden()) << band;
    EXPECT_FALSE(m_frame->GetViewToolBar(2)->isHidden());
}

// Every command runs through one wrapper: an error is shown and what the handler did stays, inside its
// one undo group; the busy flag is set only while it runs; a batch being exported refuses commands on the
// active batch; a command that changes items does not start inside another.
TEST_F(MainWindowTest, HandlersRunUnderTheCommonRules)
{
    CreateFrame();
    CWorkspace& workspace = *m_frame->GetWorkspace();
    CCommandRegistry& commands = m_frame->GetCommands();
    RecordingWarningSink warnings;
    const int32_t undoGroups = workspace.UndoStack.GetUndoGroupCount();
    const int32_t batches = workspace.GetBatchCount();
    bool busyInside = false;
    bool nestedRan = true;
    commands.SetHandler(
        Command::Options,
        [&] {
            busyInside = m_frame->IsBusyFlagSet();
            nestedRan = commands.Run(Command::NewBatch);
            ASSERT_TRUE(m_frame->AddDroppedFiles({WriteImage(u"a.png"_s, 30)}) == false); // busy: refused
            for (int i = 0; i < 2; ++i)
                workspace.AddBatch(nullptr, workspace.AllocateBatchItemID(), {}, -1, false, {}, nullptr, {}, {},
                                   nullptr, nullptr, false);
            GenerateCheck(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
        },
        CommandRules::EditsItems);
    m_frame->UpdateCommands();
    EXPECT_TRUE(commands.Run(Command::Options));
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(nestedRan);
    EXPECT_FALSE(m_frame->IsBusyFlagSet());
    EXPECT_FALSE(workspace.UndoStack.IsGroupOpen());
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)});
    EXPECT_EQ(workspace.GetBatchCount(), batches + 2);
    EXPECT_EQ(workspace.UndoStack.GetUndoGroupCount(), undoGroups + 1);

    // The active batch is being exported: the handler does not run.
    warnings.warnings.clear();
    bool ran = false;
    commands.SetHandler(
        Command::Options, [&] { ran = true; }, CommandRules::EditsItems | CommandRules::ActiveBatch);
    workspace.SelectItem(m_frame->DropTargetBatch(), false, false);
    ASSERT_NE(workspace.GetActiveBatch(), nullptr);
    workspace.GetActiveBatch()->SetExportStage(ExportStage::Process);
    EXPECT_TRUE(commands.Run(Command::Options));
    EXPECT_FALSE(ran);
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)});
}
