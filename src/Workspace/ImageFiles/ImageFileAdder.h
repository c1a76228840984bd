#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/ImageFiles/ImageFilePipeline.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"

#include <cstdint>

class CWorkspace;

// Adds image files as pages at a place of the tree, for one call of the workspace's adding of image
// files, through the image file pipeline. Everything it adds is one undo group; the place and every page
// added stay locked against removal until the adder is destroyed. Each page goes right after the page
// added before it. A multipage file's pages are taken on trust after its first one; symbolic links are
// followed (the operator picked the files). When the operator stops a script that the adding ran (an event
// script of a new page, document or batch), the adding ends before the next page.
class CImageFileAdder final : private IImageFilePageSink
{
public:
    // interactive: the pages added are selected, the first one replacing the selection, and a failure is
    // put to the operator (abort, retry, ignore the file); else failures raise.
    CImageFileAdder(CWorkspace& workspace, CWorkspaceItem* target, bool inside, bool interactive);
    CImageFileAdder(const CImageFileAdder&) = delete;
    CImageFileAdder& operator=(const CImageFileAdder&) = delete;
    ~CImageFileAdder() override;

    // The files that AddFile is about to be given, in order (CImageFilePipeline::ReadAhead).
    void ReadAhead(const CArray<CUnicodeString>& paths)
    {
        m_pipeline.ReadAhead(paths, CImageFilePipeline::TTransfer::Copy);
    }
    CImageFilePipeline::COutcome AddFile(const CUnicodeString& path)
    {
        return m_pipeline.AddFile(path, CImageFilePipeline::TTransfer::Copy);
    }
    int32_t GetPagesAdded() const { return m_pagesAdded; }
    // Whether the operator stopped a script while the adder lived: no more files are to be added.
    bool ScriptStopped() const { return m_scriptStops.OperatorStopped(); }
    // The pages made, in order (a page the batch did not take is not among them).
    const CWorkspaceItemArray& GetAddedPages() const { return m_added; }

private:
    ImageFilePage::TDelivery DeliverPage(const CImageFilePage& page) override;
    bool AfterPage() override;
    ImageFilePage::TFailure OnFailure(const CUnicodeString& path, const CUnicodeString& failure) override;
    bool ProcessesPages() const override { return false; }
    CPtr<Image::IImage> ProcessPage(const Image::IImage& image) override;

    CWorkspace& m_workspace;
    CScriptStopNotice m_scriptStops;
    CWorkspaceItemPtrArray m_locked;
    CUndoGroupGuard m_group;
    CWorkspaceItem* m_target;
    bool m_inside;
    bool m_interactive;
    int32_t m_pagesAdded = 0;
    CWorkspaceItemArray m_added;
    bool m_anySelected = false;
    CImageFilePipeline m_pipeline;
};
