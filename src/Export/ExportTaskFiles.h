#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Workspace/ExportTasks/ExportResultReader.h"

#include <cstdint>

class CBatch;

// Export task files, the boundary with the background export process: the workstation writes a task file
// ("<task>i.xml" in the application-data folder) with the batch, the destination and what an earlier
// attempt achieved; the background process carries the export out and writes a result file
// ("<task>r.xml") that the workstation reads and applies.

// A task file holds the batch and the record without Success. A result file holds the record and the
// custom properties of the batch and its items; its exported items only after a failure. Empty texts are
// not written.

// Writes the task file (isTask) or the result file of the task, replacing an existing one. Failures raise.
void SaveExportTask(bool isTask, int32_t taskId, const CBatch& batch, const CExportTaskResult& record);

enum class TExportTaskFileState
{
    Missing,
    Unreadable,
    Loaded
};

// Reads the task file (isTask: the batch is read from it) or the result file (the custom properties it
// carries replace those of the batch's items) into record. The file stays where it is: the caller deletes
// it once it has applied what it read. A file that does not parse, has another root or holds a value that
// does not convert is Unreadable, and then nothing has changed.
TExportTaskFileState LoadExportTask(bool isTask, int32_t taskId, CBatch& batch, CExportTaskResult& record);

void DeleteExportTaskFile(int32_t taskId, bool isTask);

// What stands for the result of a task whose result file cannot be read: a failure with notes that say so
// and nothing exported.
CExportTaskResult MakeUnreadableExportResult(int32_t taskId);

// Makes the workspace write the task files of its partly exported batches and read the results of the
// tasks its batches handed over through the functions above. A result file that cannot be read counts as
// a failed export whose notes say so, so that the batch does not wait for it for ever.
void RegisterExportTaskFiles();
// The workspace has neither again.
void UnregisterExportTaskFiles();
