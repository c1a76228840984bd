/*
 * Builds the comment lines from the active batch and the document chosen by the
 * registration-parameter rules. The lines start empty and are filled step by step, so an early
 * return leaves both blank. The document line is filled only after the batch has passed the task
 * check.
 */
#include "Shell/CommentLines.h"

#include "Platform/Objects/Messages.h"
#include "Shell/RegParamsRules.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

CUnicodeString GetBatchPriorityText(int32_t priority)
{
    static const char16_t* const names[] = {u"MSG_PY_BATCH_PRIORITY_LOWEST", u"MSG_PY_BATCH_PRIORITY_LOW",
                                            u"MSG_PY_BATCH_PRIORITY_NORMAL", u"MSG_PY_BATCH_PRIORITY_HIGH",
                                            u"MSG_PY_BATCH_PRIORITY_HIGHEST"};
    // The range check keeps the index inside the table: 4 reads the last name, while 5 or -1 falls
    // back to entry 2, normal.
    const bool known = priority >= 0 && priority < int32_t(std::size(names));
    return Messages::Text(QString::fromUtf16(names[known ? priority : 2]));
}

CCommentLines MakeCommentLines(const CWorkspace& workspace)
{
    CCommentLines lines;
    const CBatch* batch = workspace.GetActiveBatch();
    if (!batch || batch->QVTaskID == -1)
        return lines;
    lines.task =
        Messages::Text(u"MSG_PY_RESCAN_TASK_PRIORITY_COL"_s) + u": "_s + GetBatchPriorityText(batch->GetPriority());
    if (!batch->Comment->isEmpty())
        lines.task += u" - "_s + batch->Comment;
    if (const CWorkspaceItem* item = ChooseRegParamsItem(workspace, true)) {
        // The cast relies on ChooseRegParamsItem giving a document or null when called with true.
        const auto* document = static_cast<const CDocument*>(item);
        if (!document->Comment->isEmpty())
            lines.document = document->GetCaption() + u": "_s + document->Comment;
    }
    return lines;
}
