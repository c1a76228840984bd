/*
 * Changes page images and reworks whole batches on command. The transformations act on the
 * selected pages, while empty page removal and renewed separation act on batches that
 * ChooseBatchesToRework picks. Those two share one set of page tests, built here over the image
 * import functions. Items are locked while a dialog about them is open.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/ChangeResolutionDlg.h"
#include "Dialogs/EmptyPageSettingsDialog.h"
#include "ImagesImport/BarcodeSeparation.h"
#include "ImagesImport/EmptyPageDetection.h"
#include "PageView/PageView.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Shell/BatchRework.h"
#include "Shell/CommandTexts.h"
#include "Shell/PageImageCommands.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Workspace.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace
{
// The commands of the page transformations that take no value from the operator.
constexpr int32_t ImageOperationCommands[] = {Command::RotateRight,    Command::RotateLeft,   Command::Rotate180,
                                              Command::FlipHorizontal, Command::FlipVertical, Command::Invert,
                                              Command::ConvertToBW,    Command::Deskew,       Command::Despeckle};

// The image analysis of the pages, over the files the page names.
CPageContentTests MakePageContentTests()
{
    // Both tests pass on the same three page fields, so the code that uses them needs no knowledge
    // of how an image is found or analysed.
    CPageContentTests tests;
    tests.isEmpty = [](CPage& page, const CEmptyPageDetectionOptions& options) {
        return IsEmptyPage(page.RawId, page.RawIndex, page.Id, options);
    };
    tests.findBarcode = [](CPage& page, uint32_t types, CUnicodeString& value) {
        return FindPageBarcode(page.RawId, page.RawIndex, page.Id, types, value);
    };
    return tests;
}

CWorkspaceItemArray SelectedPages(const CWorkspace& workspace)
{
    // The handlers that call this require at least one selected item, and the selection must
    // consist of pages.
    PY_ASSERT(workspace.GetSelectionCount() > 0 && workspace.GetSelectionType() == ItemType::Page);
    CWorkspaceItemArray pages;
    workspace.GetSelection(pages);
    return pages;
}
} // namespace

void CMainFrame::RegisterImageCommands(CCommandRegistry& c)
{
    using namespace Command;
    using namespace CommandRules;
    // The id is captured by value, so each handler keeps its own command after the loop has moved
    // on.
    for (int32_t id : ImageOperationCommands)
        c.SetHandler(
            id, [this, id] { TransformSelectedPages(id); }, EditsItems | ActiveBatch);
    c.SetHandler(
        ChangeResolution, [this] { ChangeSelectedPagesResolution(); }, EditsItems | ActiveBatch);
    c.SetHandler(CropTool, [this] { ToggleDragTool(Command::CropTool); });
    c.SetHandler(EraseTool, [this] { ToggleDragTool(Command::EraseTool); });
    c.SetHandler(
        DeleteEmptyPages, [this] { DeleteEmptyPagesOfChosenBatches(); }, EditsItems);
    c.SetHandler(
        SeparateAgain, [this] { SeparateChosenBatchesAgain(); }, EditsItems);
}

void CMainFrame::TransformSelectedPages(int32_t command)
{
    const CWorkspaceItemArray pages = SelectedPages(*m_workspace);
    // The probe is filled only to learn the kind of operation and is then dropped. The same
    // function fills the real parameters later, through the callback.
    CPageTransformParams probe;
    const int32_t kind = GetImageOperation(command, probe);
    TransformPages(*m_workspace, pages, kind,
                   [command](CPageTransformParams& params) { GetImageOperation(command, params); });
}

void CMainFrame::ChangeSelectedPagesResolution()
{
    const CWorkspaceItemArray pages = SelectedPages(*m_workspace);
    CWorkspaceItemPtrArray locks;
    for (CWorkspaceItem* page : pages)
        locks.AddLocked(page);
    // Starts as the proposal for these pages; the dialog gets its address, and the callback copies
    // the value only after the dialog was accepted.
    int32_t resolution = ProposePageResolution(pages);
    CChangeResolutionDlg dialog(this, &resolution);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    // The locks protect the pages while the dialog is open and must be gone before the
    // transformation works on the same pages. A cancelled dialog leaves them to the end of the
    // method.
    locks.DeleteAll();
    TransformPages(*m_workspace, pages, PageTransformKind::ChangeResolution,
                   [resolution](CPageTransformParams& params) { params.NewResolution = resolution; });
}

void CMainFrame::ToggleDragTool(int32_t command)
{
    PY_ASSERT(m_pageView);
    const CDragTool* tool = m_pageView->GetDragTool();
    // Choosing the active tool again drops it. With the crop tool active, the crop command passes
    // 0, while the erase command puts the erase tool in its place.
    const bool drop = tool && tool->GetCommand() == command;
    // A tool changes its page when applied, and its page view is busy while it is there.
    if (!drop && IsChangingItems())
        return;
    m_pageView->SetDragTool(drop ? 0 : command);
}

void CMainFrame::DeleteEmptyPagesOfChosenBatches()
{
    const CWorkspaceItemArray batches = ChooseBatchesToRework(*m_workspace);
    CheckNoneExporting(batches);
    // These locks last until the method ends, so they cover the removal as well as the dialog.
    CWorkspaceItemPtrArray locks;
    for (CWorkspaceItem* batch : batches)
        locks.AddLocked(batch);
    // The first use copies the settings of the first batch type. Later uses start from the
    // window's own copy, and changes made to that copy do not reach the type.
    if (!m_emptyPageSettings) {
        PY_ASSERT(!m_workspace->BatchTypes.Types.IsEmpty());
        m_emptyPageSettings = m_workspace->BatchTypes.Types[0]->Separation.EmptyPageDetection;
    }
    const CUnicodeString title = GetCommandTitle(Command::DeleteEmptyPages);
    CEmptyPageSettingsDialog dialog(*m_emptyPageSettings, this);
    dialog.setWindowTitle(title);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    repaint();
    // The message below appears only when no page was removed; a successful removal ends without
    // one.
    if (RemoveEmptyPages(*m_workspace, batches, *m_emptyPageSettings, MakePageContentTests()) > 0)
        return;
    QMessageBox box(QMessageBox::Information, title, Messages::Text(u"MSG_PY_NO_EMPTY_PAGES_FOUND"_s), QMessageBox::Ok,
                    this);
    RunDialog(box);
}

void CMainFrame::SeparateChosenBatchesAgain()
{
    // No settings are asked for here, so the rework starts as soon as the batches are chosen and
    // the window is repainted.
    const CWorkspaceItemArray batches = ChooseBatchesToRework(*m_workspace);
    repaint();
    SeparateBatchesAgain(*m_workspace, batches, MakePageContentTests());
}
