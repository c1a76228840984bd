/*
 * Keeps one shared writer pointer and returns it unchecked, null included.
 */
#include "Workspace/ExportTaskWriter.h"

namespace
{
IExportTaskWriter* exportTaskWriter = nullptr;
}

void SetExportTaskWriter(IExportTaskWriter* writer)
{
    exportTaskWriter = writer;
}

IExportTaskWriter* GetExportTaskWriter()
{
    return exportTaskWriter;
}
