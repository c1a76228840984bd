/*
 * Keeps one shared reader and returns it by reference, asserting first that a non-null one was
 * set.
 */
#include "Workspace/ExportTasks/ExportResultReader.h"

#include "Platform/Objects/Exceptions.h"

namespace
{
IExportResultReader* exportResultReader = nullptr;
}

void SetExportResultReader(IExportResultReader* reader)
{
    exportResultReader = reader;
}

IExportResultReader& GetExportResultReader()
{
    PY_ASSERT(exportResultReader);
    return *exportResultReader;
}
