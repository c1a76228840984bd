#include "Frame/RegParamsPanel.h"

#include "Dialogs/BatchPropertiesDlg.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/CommandRegistry.h"
#include "Frame/MainFrame.h"
#include "Platform/Objects/Messages.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Support/RegistrationParamMaker.h"
#include "Support/SavedWorkspace.h"
#include "WindowTest.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The main window with the registration pane open over two batches: the first with values and two
// documents (one page each), the second with a value of its own.
class RegParamsPanelTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        MakeFrame();
        workspace = m_frame->GetWorkspace();
        ASSERT_TRUE(m_frame->GetCommands().Run(Command::NewBatch));
        ASSERT_TRUE(m_frame->GetCommands().Run(Command::NewBatch));
        first = static_cast<CBatch*>(workspace->First());
        second = static_cast<CBatch*>(first->Next());
        first->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Customer", true, false)); });
        first->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Office", false, true, "Berlin")); });
        first->RegistrationParameters.Change([&](auto& v) {
            v.Add(MakeRegParam("Colour", false, false, "Green", {u"Red"_s, u"Green"_s}));
        });
        second->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Box", false, false)); });
        for (const char* name : {"Letter", "Invoice"}) {
            CWorkspaceItem* last = first->Last();
            CDocument* document = first->AddDocument(last ? last : first, !last, true, {}, 2, nullptr,
                                                     QString::fromUtf8(name), {}, -1, {}, {});
            document->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Sender", false, false)); });
            first->AddPage(document, true, -1, 0, workspace->AllocatePageID(), CPageSourceInfo(), -1, -1, true);
        }
        letter = first->GetFirstDocument();
        invoice = first->GetNextDocument(letter);
        workspace->UndoStack.Clear();
        m_frame->ShowRegParams(false);
        m_frame->show();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        Select(first);
    }

    CRegParamsPanel& Panel() const { return m_frame->GetRegParamsFrame()->GetPanel(); }
    QLineEdit* Edit(int index) const { return qobject_cast<QLineEdit*>(Panel().GetField(index)); }

    void Select(CWorkspaceItem* item)
    {
        workspace->SelectItem(item, false, false);
        Panel().Rebuild(false);
    }

    QStringList Captions() const
    {
        QStringList captions;
        for (const QLabel* label : Panel().widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            captions << label->text();
        return captions;
    }

    CWorkspace* workspace = nullptr;
    CBatch* first = nullptr;
    CBatch* second = nullptr;
    CDocument* letter = nullptr;
    CDocument* invoice = nullptr;
};
} // namespace

// Title, captions and fields of the current item; read-only values cannot be edited; the document tab
// shows the document of the selection, or nothing when the selection has none.
TEST_F(RegParamsPanelTest, PanelShowsTheCurrentItem)
{
    EXPECT_EQ(Panel().GetShownItem(), first);
    EXPECT_EQ(Captions(), (QStringList{first->GetName(), u"Customer*:"_s, u"Office:"_s, u"Colour:"_s}));
    ASSERT_EQ(Panel().GetFieldCount(), 3);
    EXPECT_TRUE(Panel().GetField(0)->isEnabled());
    EXPECT_FALSE(Panel().GetField(1)->isEnabled());
    EXPECT_EQ(Edit(1)->text(), u"Berlin"_s);
    auto* colour = qobject_cast<QComboBox*>(Panel().GetField(2));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->count(), 3);
    EXPECT_EQ(colour->itemText(0), u" "_s);
    EXPECT_EQ(colour->currentText(), u"Green"_s);
    EXPECT_EQ(Panel().GetField(2)->geometry().top(), 36 + 2 * 47 + 21);
    EXPECT_EQ(Panel().widget()->height(), 57 + 3 * 47);

    m_frame->GetRegParamsFrame()->SwitchTab();
    EXPECT_TRUE(m_settings.ShowDocumentRegParams);
    EXPECT_EQ(Panel().GetShownItem(), nullptr);
    EXPECT_EQ(Panel().GetTitle()->text(), Messages::Text(u"MSG_PY_NO_SELECTED_ITEM"_s));
    Select(letter->First());
    EXPECT_EQ(Panel().GetShownItem(), letter);
    workspace->SelectItem(invoice->First(), true, false);
    Panel().Rebuild(false);
    EXPECT_EQ(Panel().GetShownItem(), nullptr);
    EXPECT_EQ(Panel().GetFieldCount(), 0);
}

// A value is stored trimmed when its field loses the focus, as one undo step; leaving a field unchanged
// records nothing; the blank entry of a list stores an empty value.
TEST_F(RegParamsPanelTest, ValuesAreStoredWhenTheFieldLosesTheFocus)
{
    CUndoStack& stack = workspace->UndoStack;
    Panel().FocusField(0);
    EXPECT_EQ(m_frame->GetRegParamsFrame()->GetCommentBox()->toPlainText(), u"Customer comment"_s);
    Edit(0)->setText(u"  ACME "_s);
    Panel().FocusField(2);
    EXPECT_EQ(first->RegistrationParameters[0].Value, u"ACME"_s);
    EXPECT_EQ(stack.GetUndoGroupCount(), 1);
    QApplication::processEvents(); // the rebuild the change asked for
    Panel().FocusField(0);
    Panel().FocusField(2);
    EXPECT_EQ(stack.GetUndoGroupCount(), 1);
    auto* colour = qobject_cast<QComboBox*>(Panel().GetField(2));
    colour->setCurrentIndex(0);
    Panel().FocusField(0);
    EXPECT_EQ(first->RegistrationParameters[2].Value, QString());
    EXPECT_EQ(stack.GetUndoGroupCount(), 2);
    stack.Undo();
    stack.Undo();
    EXPECT_EQ(first->RegistrationParameters[0].Value, QString());
    EXPECT_EQ(first->RegistrationParameters[2].Value, u"Green"_s);
}

// A value stored from the panel is on the disk at once, as after a command, however it was stored: the
// focus moved on to the tree or Enter, for a batch and for a document. A crash right after keeps it.
TEST_F(RegParamsPanelTest, AStoredValueIsSavedAtOnce)
{
    const struct
    {
        const char* name;
        bool documents;
        bool enter;
    } cases[] = {
        {"batch, focus to the tree", false, false},
        {"batch, Enter", false, true},
        {"document, focus to the tree", true, false},
        {"document, Enter", true, true},
    };
    workspace->Save();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (m_settings.ShowDocumentRegParams != c.documents)
            m_frame->GetRegParamsFrame()->SwitchTab();
        Select(c.documents ? static_cast<CWorkspaceItem*>(letter->First()) : first);
        ASSERT_EQ(Panel().GetShownItem(), c.documents ? static_cast<CWorkspaceItem*>(letter) : first);
        const QString typed = u"Stored: "_s + QString::fromLatin1(c.name);
        Panel().FocusField(0);
        Edit(0)->selectAll();
        QTest::keyClicks(Edit(0), typed);
        ASSERT_FALSE(SavedWorkspaceText().contains(typed));
        if (c.enter)
            QTest::keyClick(Edit(0), Qt::Key_Return);
        else
            m_frame->GetBatchTreeFrame()->GetTreeView().setFocus();
        EXPECT_TRUE(SavedWorkspaceText().contains(typed));
    }
}

// Tab over the panel skips disabled fields; with none enabled the panel itself takes the focus.
TEST_F(RegParamsPanelTest, FocusMovesOverEnabledFieldsOnly)
{
    Panel().FocusField(0);
    EXPECT_EQ(m_frame->GetRoutingEdit(), Edit(0));
    EXPECT_TRUE(Panel().MoveFocus(false));
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 2);
    EXPECT_FALSE(Panel().MoveFocus(false));
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 2);
    EXPECT_TRUE(Panel().MoveFocus(true));
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 0);

    first->RegistrationParameters.Change([&](auto& v) { v[0].IsReadOnly = true; });
    first->RegistrationParameters.Change([&](auto& v) { v[2].IsReadOnly = true; });
    Panel().Rebuild(true);
    EXPECT_FALSE(Panel().HasEnabledField());
    // The focused field is gone: the panel itself keeps the focus, and Tab finds nothing in it.
    EXPECT_EQ(QApplication::focusWidget(), &Panel());
    EXPECT_FALSE(Panel().MoveFocus(false));
    m_frame->GetBatchTreeFrame()->GetTreeView().setFocus();
    EXPECT_TRUE(Panel().MoveFocus(false));
    EXPECT_EQ(QApplication::focusWidget(), &Panel());
    EXPECT_EQ(m_frame->GetRoutingEdit(), nullptr);
}

// Enter goes to the next field, then to the next batch's fields; past the last batch no batch stays active.
TEST_F(RegParamsPanelTest, EnterWalksFieldsAndBatches)
{
    Panel().FocusField(0);
    Edit(0)->setText(u"ACME"_s);
    QTest::keyClick(Edit(0), Qt::Key_Return);
    EXPECT_EQ(first->RegistrationParameters[0].Value, u"ACME"_s);
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 2);
    QTest::keyClick(Panel().GetField(2), Qt::Key_Return);
    EXPECT_EQ(workspace->GetActiveBatch(), second);
    EXPECT_EQ(Panel().GetShownItem(), second);
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 0);
    QTest::keyClick(Panel().GetField(0), Qt::Key_Return);
    EXPECT_EQ(workspace->GetActiveBatch(), nullptr);
    EXPECT_EQ(workspace->GetSelectionCount(), 0);
}

// The document tab: Enter past the last field goes to the next document, and after the last one selects
// the batch.
TEST_F(RegParamsPanelTest, EnterWalksTheDocumentsOfTheBatch)
{
    m_frame->GetRegParamsFrame()->SwitchTab();
    Select(first);
    Panel().setFocus();
    Select(letter);
    Panel().FocusField(0);
    QTest::keyClick(Edit(0), Qt::Key_Return);
    EXPECT_EQ(Panel().GetShownItem(), invoice);
    QTest::keyClick(Panel().GetField(0), Qt::Key_Return);
    EXPECT_TRUE(first->IsSelected());
    EXPECT_EQ(workspace->GetSelectionCount(), 1);
}

// Item properties store the value being typed first, as its own step, and keep the sheet reachable while
// it is open; Cancel changes nothing else.
TEST_F(RegParamsPanelTest, ItemPropertiesStoreThePendingValueFirst)
{
    Panel().FocusField(0);
    Edit(0)->setText(u"Typed"_s);
    bool sawSheet = false;
    m_frame->SetDialogRunner([&](QDialog& dialog) {
        sawSheet = m_frame->GetBatchPropertiesDlg() == &dialog;
        EXPECT_EQ(first->GetLockCount(), 1);
        return int(QDialog::Rejected);
    });
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::ItemProperties));
    EXPECT_TRUE(sawSheet);
    EXPECT_EQ(m_frame->GetBatchPropertiesDlg(), nullptr);
    EXPECT_EQ(first->GetLockCount(), 0);
    EXPECT_EQ(first->RegistrationParameters[0].Value, u"Typed"_s);
    EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
}

// Renaming in place is offered only while the tree has the focus on an item that may take a new name.
TEST_F(RegParamsPanelTest, RenameNeedsTheTreeFocus)
{
    CBatchTreeView& tree = m_frame->GetBatchTreeFrame()->GetTreeView();
    QAction* rename = m_frame->GetCommands().Action(Command::RenameItem);
    Panel().FocusField(0);
    m_frame->UpdateCommands();
    EXPECT_FALSE(rename->isEnabled());
    tree.setFocus();
    tree.SetFocusItem(first);
    m_frame->UpdateCommands();
    EXPECT_TRUE(rename->isEnabled());
    first->QVTaskID = 3;
    m_frame->UpdateCommands();
    EXPECT_FALSE(rename->isEnabled());
}

// The caption's close button hides the pane and keeps its width.
TEST_F(RegParamsPanelTest, CloseButtonHidesThePane)
{
    ASSERT_TRUE(m_frame->IsRegParamsPaneOpen());
    const int width = m_frame->GetRegParamsFrame()->width();
    m_frame->GetRegParamsFrame()->OnClose();
    EXPECT_FALSE(m_frame->IsRegParamsPaneOpen());
    m_frame->ShowRegParams(true);
    EXPECT_TRUE(m_frame->IsRegParamsPaneOpen());
    EXPECT_EQ(m_frame->GetRegParamsFrame()->width(), width);
    EXPECT_TRUE(m_settings.ShowDocumentRegParams);
}

// Tab goes from the page view into the panel's enabled fields and on to the tree; Shift+Tab from the first
// field goes back to the page view.
TEST_F(RegParamsPanelTest, TabRingRunsThroughThePanel)
{
    QWidget* pageView = m_frame->GetActiveBatchPane();
    QWidget* tree = m_frame->GetBatchTreePane();
    const auto tab = [](bool forward) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
    };
    pageView->setFocus();
    tab(true);
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 0);
    tab(true);
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 2); // the read-only field is skipped
    tab(true);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    Panel().FocusField(0);
    tab(false);
    EXPECT_EQ(QApplication::focusWidget(), pageView);
    tab(false);
    EXPECT_EQ(QApplication::focusWidget(), tree);
}

// Before an export, the first item missing a required value is shown in the pane with its field focused;
// the value being typed there counts.
TEST_F(RegParamsPanelTest, ExportChecksRequiredValuesThroughThePanel)
{
    invoice->RegistrationParameters.Change([&](auto& v) { v[0].IsRequired = true; });
    Select(second);
    RecordingWarningSink warnings;
    EXPECT_FALSE(m_frame->CheckRequiredRegParams(*first));
    EXPECT_EQ(warnings.warnings.value(warnings.warnings.size() - 1),
              Messages::Format(u"MSG_PY_EMPTY_REQUIRED_REGPARAM"_s, {u"Customer"_s}));
    EXPECT_EQ(Panel().GetShownItem(), first);
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 0);

    Edit(0)->setText(u"ACME"_s);
    EXPECT_FALSE(m_frame->CheckRequiredRegParams(*first));
    EXPECT_EQ(first->RegistrationParameters[0].Value, u"ACME"_s);
    EXPECT_EQ(warnings.warnings.value(warnings.warnings.size() - 1),
              Messages::Format(u"MSG_PY_EMPTY_REQUIRED_REGPARAM"_s, {u"Sender"_s}));
    EXPECT_TRUE(m_settings.ShowDocumentRegParams);
    EXPECT_EQ(Panel().GetShownItem(), invoice);
    EXPECT_EQ(Panel().GetFocusedFieldIndex(), 0);

    Edit(0)->setText(u"Bob"_s);
    EXPECT_TRUE(m_frame->CheckRequiredRegParams(*first));
    EXPECT_EQ(invoice->RegistrationParameters[0].Value, u"Bob"_s);
}

// The options command opens the options dialog over the window; Cancel does nothing, OK saves the workspace.
TEST_F(RegParamsPanelTest, OptionsCommandOpensTheOptions)
{
    RecordingWarningSink warnings;
    const QString file = FileSystem::MergePath(GetApplicationDataPath(), u"workspace.xml"_s);
    for (const int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        SCOPED_TRACE(answer);
        QFile::remove(file);
        QString title;
        m_frame->SetDialogRunner([&](QDialog& dialog) {
            title = dialog.windowTitle();
            EXPECT_EQ(dialog.parentWidget(), m_frame.get());
            return answer;
        });
        ASSERT_TRUE(m_frame->GetCommands().Run(Command::Options));
        EXPECT_EQ(title, Messages::Text(u"MSG_PY_OPTIONS_TITLE"_s));
        EXPECT_EQ(QFile::exists(file), answer == QDialog::Accepted);
    }
}

// Ctrl and the wheel over the panel zoom the page view, as over the tree.
TEST_F(RegParamsPanelTest, CtrlWheelOverThePanelZoomsThePageView)
{
    m_settings.ThumbnailScale = 1;
    Panel().FocusField(0);
    QWidget* viewport = Panel().viewport();
    const QPointF at(5, 5);
    QWheelEvent turn(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &turn);
    EXPECT_EQ(m_settings.ThumbnailScale, 2);
}

// While a value is being typed, the edit commands of the menus act on its text, not on the workspace's items.
TEST_F(RegParamsPanelTest, EditCommandsActOnTheTextBeingTyped)
{
    CCommandRegistry& commands = m_frame->GetCommands();
    Panel().FocusField(0);
    Edit(0)->setText(u"ACME"_s);
    m_frame->UpdateCommands();
    EXPECT_FALSE(commands.Action(Command::EditCopy)->isEnabled());
    ASSERT_TRUE(commands.Run(Command::EditSelectAll));
    EXPECT_EQ(Edit(0)->selectedText(), u"ACME"_s);
    m_frame->UpdateCommands();
    ASSERT_TRUE(commands.Run(Command::EditCut));
    EXPECT_EQ(Edit(0)->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"ACME"_s);
    m_frame->UpdateCommands();
    ASSERT_TRUE(commands.Run(Command::EditPaste));
    EXPECT_EQ(Edit(0)->text(), u"ACME"_s);
    m_frame->UpdateCommands();
    ASSERT_TRUE(commands.Run(Command::EditUndo));
    EXPECT_EQ(Edit(0)->text(), QString());
    EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 0);
}

// The window goes without a close event (the Exit command): the value being typed in the panel and the
// name being typed in the tree are stored and reach the workspace file, as a command would find them.
TEST_F(RegParamsPanelTest, WhatIsBeingTypedIsKeptWhenTheWindowGoes)
{
    RecordingWarningSink warnings;
    const auto reopen = [this] {
        MakeFrame();
        workspace = m_frame->GetWorkspace();
        m_frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        first = static_cast<CBatch*>(workspace->First());
    };
    Panel().FocusField(0);
    QTest::keyClicks(Edit(0), u"ACME"_s);
    m_frame->CloseWorkspace();
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    // The pages of the fixture have no image files, which the workspace reports when it opens again.
    reopen();
    warnings.warnings.clear();
    EXPECT_EQ(first->RegistrationParameters[0].Value, u"ACME"_s);

    CBatchTreeView& tree = m_frame->GetBatchTreeFrame()->GetTreeView();
    tree.setFocus();
    tree.SetFocusItem(first);
    tree.EditFocusItemLabel();
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(name && tree.isAncestorOf(name));
    name->setText(u"Renamed"_s);
    m_frame->CloseWorkspace();
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    reopen();
    EXPECT_EQ(first->GetName(), u"Renamed"_s);
}

// Any command stores the value being typed for the item shown before it runs, as the item's own step,
// whether it comes from a menu, the toolbar or a key: one that shows another item or tab, and one that
// leaves the panel as it is (a script or an export started from the toolbar reads the values).
TEST_F(RegParamsPanelTest, ACommandStoresTheValueBeingTypedFirst)
{
    const struct
    {
        int32_t command;
        CWorkspaceItem* shownAfter;
    } cases[] = {{Command::NextDocument, invoice}, {Command::ShowBatchRegParams, first}, {Command::ZoomIn, letter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        if (!m_settings.ShowDocumentRegParams)
            m_frame->GetRegParamsFrame()->SwitchTab();
        Select(letter->First());
        ASSERT_EQ(Panel().GetShownItem(), letter);
        letter->RegistrationParameters.Change([](auto& v) { v[0].Value.clear(); });
        workspace->UndoStack.Clear();
        Panel().FocusField(0);
        Edit(0)->selectAll();
        QTest::keyClicks(Edit(0), u"Alice"_s);
        m_frame->UpdateCommands();
        ASSERT_TRUE(m_frame->GetCommands().Run(c.command));
        EXPECT_EQ(letter->RegistrationParameters[0].Value, u"Alice"_s);
        EXPECT_EQ(Panel().GetShownItem(), c.shownAfter);
        EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
    }
}
