#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CWorkspace;

// The two comment lines above the page view. Both stay empty unless the active batch belongs to a rescan
// task: the task line gives the batch's priority and its comment; the document line gives the comment of the
// document the selection designates, after its caption.
struct CCommentLines
{
    CUnicodeString task;
    CUnicodeString document;
};
CCommentLines MakeCommentLines(const CWorkspace& workspace);

// "Lowest" to "Highest" for the stored priorities 0 to 4; another value reads as normal.
CUnicodeString GetBatchPriorityText(int32_t priority);
