#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Server/ServerSession.h"

class CBatch;
class CDocument;
class CWorkspace;

// The name of a new batch for a rescan task: the task's batch name, trimmed, when it is a valid batch
// name, else the default batch name; "Name 1", "Name 2" … while the workspace holds a batch of that name.
CUnicodeString MakeRescanBatchName(const CWorkspace& workspace, const CUnicodeString& taskBatchName);

// Brings the local batches of rescan tasks in line with the task list: a batch whose task is no longer
// listed is deleted (one undo step); a listed task that is neither taken, returned nor being sent loses
// its server batch. Only a complete list may be given: a failed or partial refresh must not reach here,
// since every batch of a task missing from it would be deleted. Saves the workspace.
void SyncRescanTaskBatches(CWorkspace& workspace, const CArray<CRescanTaskRecord>& tasks);

// A document that came from the server and whose rescan is not confirmed yet.
bool IsWaitingServerDocument(const CDocument* document);

// The next (or previous) waiting server document of the active batch after (before) the selection, going
// round the batch; null when there is none.
CDocument* FindWaitingDocument(const CWorkspace& workspace, bool forward);

// The document a rescan confirmation applies to: the one selected document, or the one document that
// holds every selected page; null otherwise.
CDocument* GetRescanConfirmTarget(const CWorkspace& workspace);
