/*
 * Ties the edit commands to the workspace and follows the system clipboard. Cut and copy put no
 * items on the clipboard: they mark the items in the workspace, while an empty data object of this
 * window stands on the clipboard for them. When other data replaces that object, the marks are
 * cleared. Paste prefers marked items and falls back to the clipboard's files. Two cached flags
 * tell whether the clipboard holds files or text.
 */
#include "Frame/MainFrame.h"

#include "Frame/BatchTreeView.h"
#include "PageView/PageView.h"
#include "Platform/Objects/Exceptions.h"
#include "Shell/ClipboardCommands.h"
#include "Shell/ItemEditCommands.h"
#include "Workspace/Edits/ItemTransfer.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

namespace
{
// The local files among the clipboard's data.
CArray<CUnicodeString> ClipboardFiles(const QMimeData* data)
{
    // Missing data, or data without URLs, gives an empty array. Of one file URL and one web URL,
    // only the file comes back.
    CArray<CUnicodeString> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.Add(url.toLocalFile());
    }
    return files;
}
} // namespace

void CMainFrame::RegisterEditCommands(CCommandRegistry& c)
{
    using namespace Command;
    using namespace CommandRules;
    c.SetHandler(
        NewBatch, [this] { MakeNewBatch(*m_workspace); }, EditsItems);
    c.SetHandler(
        AddImageFiles, [this] { AddImageFilesAtSelection(); }, EditsItems | ActiveBatch);
    c.SetHandler(
        NewDocument, [this] { MakeDocumentOfSelection(*m_workspace); }, EditsItems | ActiveBatch);
    c.SetHandler(
        DissolveDocuments, [this] { DissolveSelectedDocuments(*m_workspace); }, EditsItems | ActiveBatch);
    c.SetHandler(
        EditDelete, [this] { DeleteSelectedItems(*m_workspace); }, EditsItems | ActiveBatch);
    c.SetHandler(
        EditUndo, [this] { ReplayUndo(true); }, ReplaysUndo);
    c.SetHandler(
        EditRedo, [this] { ReplayUndo(false); }, ReplaysUndo);
    c.SetHandler(EditCut, [this] { MarkSelectionForClipboard(true); });
    c.SetHandler(EditCopy, [this] { MarkSelectionForClipboard(false); });
    c.SetHandler(
        EditPaste, [this] { PasteAtSelection(); }, EditsItems | ActiveBatch);
    c.SetHandler(EditSelectAll, [this] {
        SelectAllItems(*m_workspace,
                       {m_treeView != nullptr, m_pageView != nullptr, m_pageView && m_pageView->hasFocus()});
    });
    // The signal reports later changes only, so both flags are also read once here for what the
    // clipboard holds already.
    QClipboard* clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::dataChanged, this, &CMainFrame::OnClipboardChanged);
    m_clipboardHasFiles = !ClipboardFiles(clipboard->mimeData()).IsEmpty();
    m_clipboardHasText = clipboard->mimeData() && clipboard->mimeData()->hasText();
}

void CMainFrame::ReadEditCommandState(CCommandState& state) const
{
    state.clipboardHasFiles = m_clipboardHasFiles;
    state.hasPageView = m_pageView != nullptr;
    const CDragTool* tool = m_pageView ? m_pageView->GetDragTool() : nullptr;
    // Without a page view, or without a tool in it, the command is 0, the value that
    // ToggleDragTool also passes to drop a tool.
    state.pageViewToolCommand = tool ? tool->GetCommand() : 0;
}

void CMainFrame::AddImageFilesAtSelection()
{
    const CItemsPlace place = DecideInsertPlaceAtSelection(*m_workspace, ItemType::Page);
    activateWindow();
    QStringList files;
    {
        // The target is locked while the file chooser is open. The lock ends with this block,
        // before pages are added to the target.
        const CWorkspaceItemPtrArray targetLock(place.item);
        files = ChooseImageFiles();
    }
    CArray<CUnicodeString> names;
    for (const QString& file : files)
        names.Add(file);
    if (names.IsEmpty())
        return;
    repaint();
    AddImageFilesTo(*m_workspace, names, place.item, place.inside);
}

void CMainFrame::ReplayUndo(bool undo)
{
    // Cleared before the replay, so that no item stays selected that the step may take away.
    m_workspace->ClearSelection();
    if (undo)
        m_workspace->UndoStack.Undo();
    else
        m_workspace->UndoStack.Redo();
    UpdateViews();
}

void CMainFrame::MarkSelectionForClipboard(bool cut)
{
    // The window takes the clipboard over with nothing on it, so that another program's data clears the
    // marks.
    auto* data = new QMimeData;
    // Stored before the clipboard is set, because the change signal may arrive during that call
    // and OnClipboardChanged must know the object as the window's own. The clipboard takes
    // ownership of it.
    m_ownClipboardData = data;
    QGuiApplication::clipboard()->setMimeData(data);
    if (cut)
        m_workspace->CutSelection();
    else
        m_workspace->CopySelection();
}

void CMainFrame::OnClipboardChanged()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    m_clipboardHasFiles = !ClipboardFiles(data).IsEmpty();
    m_clipboardHasText = data && data->hasText();
    if (data == m_ownClipboardData)
        return;
    // The clipboard deletes an object once it is replaced, so the old pointer is dropped before a
    // later object could get the same address and pass for the window's own.
    m_ownClipboardData = nullptr;
    if (m_workspace)
        m_workspace->ClearClipboardMarks();
}

void CMainFrame::PasteAtSelection()
{
    PY_ASSERT(m_workspace->GetSelectionCount() == 1);
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);
    CWorkspaceItem* target = selection[0];
    // Marks win over files. With no marks, the clipboard must hold at least one local file.
    if (m_workspace->GetClipboardMarkCount() > 0) {
        PasteMarkedItems(*m_workspace, target);
        return;
    }
    PY_ASSERT(m_clipboardHasFiles);
    PasteImageFiles(*m_workspace, target, ClipboardFiles(QGuiApplication::clipboard()->mimeData()));
}
