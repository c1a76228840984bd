/*
 * Keeps one shared reader pointer that is null until set, so callers must test it.
 */
#include "Workspace/ExportResultReader.h"

namespace
{
IExportResultReader* exportResultReader = nullptr;
}

void SetExportResultReader(IExportResultReader* reader)
{
    exportResultReader = reader;
}

IExportResultReader* GetExportResultReader()
{
    return exportResultReader;
}
