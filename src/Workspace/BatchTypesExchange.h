#pragma once

#include "Platform/Objects/UnicodeString.h"

class CBatchTypes;
class CWorkspace;

// Batch types taken from outside the workstation: from a file or from the data-capture server.

// The name a type gets in the list: the name itself when no type of the list has it, else the name, a
// blank and the smallest number from 1 that gives a free name.
CUnicodeString MakeUniqueBatchTypeName(const CBatchTypes& list, const CUnicodeString& name);

// Downloads the batch-types file at the server address to the local path and its companion files (the
// server's custom files named after it, "_" and their own name) into the local path's profiles folder.
// "ERR_PY_SERVER_FILE_ABSENT" when the server has no file of that name; a companion whose name would
// leave the folder is skipped. Faults of the server raise.
void DownloadBatchTypesFile(const CUnicodeString& url, const CUnicodeString& localPath);

// Replaces every batch type of the workspace but the unsorted one by copies of the source's types (names
// made unique, UIDs kept), takes over the source's publication records and password, lets the batches find
// their types again and locks the list when the new password protects it. The source keeps its types;
// nothing here asks the operator.
void ReplaceWorkspaceBatchTypes(CWorkspace& workspace, const CBatchTypes& source);
