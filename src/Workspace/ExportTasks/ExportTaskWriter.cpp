/*
 * Keeps a plain, non-owning pointer to the registered writer, which must outlive its use by later
 * callers.
 */
#include "Workspace/ExportTasks/ExportTaskWriter.h"

#include "Platform/Objects/Exceptions.h"

namespace
{
IExportTaskWriter* exportTaskWriter = nullptr;
}

void SetExportTaskWriter(IExportTaskWriter* writer)
{
    exportTaskWriter = writer;
}

IExportTaskWriter& GetExportTaskWriter()
{
    PY_ASSERT(exportTaskWriter);
    return *exportTaskWriter;
}
