#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

#include <memory>

class CBatchType;
class CScanSourceOptions;
class CBatchTypes;
class CWorkspace;

// Batch types taken from outside the workstation: from a file or from the data-capture server.

// The name a type gets in the list: the name itself when no type of the list has it, else the name, a
// blank and the smallest number from 1 that gives a free name.
// An empty name counts as taken: the candidates are then "Batch type 1", "Batch type 2"...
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

// The server's pointer to its required set of batch types: a custom file holding an archive of one string,
// the set's name below the server root (empty: no set is required).
extern const CUnicodeString RequiredBatchTypesFileName;
// The name of the required set on the server; empty when the server names none. Faults of the server raise.
CUnicodeString ReadRequiredBatchTypesPath(const CUnicodeString& serverRoot);
// Downloads the batch-types file at the address and loads it into the empty list (false when the load
// failed and showed why); the temporary file and its profiles folder go whatever happens.
bool LoadBatchTypesFromServer(CBatchTypes& types, const CUnicodeString& address);

// After batch types were removed or replaced: batches of a type that is gone count as unsorted, and the
// current type follows the active batch, or becomes the unsorted type when it is gone.
void RefreshBatchTypeUsers(CWorkspace& workspace);
// The operator gave the list's password: the lock goes until the program ends, and the workspace keeps the
// password (its file is written).
void UnlockBatchTypes(CWorkspace& workspace);
// Adds an independent copy of the type (its own profile and toolbar bitmap files, a new UID) under a name
// no other type has.
CBatchType& CopyBatchType(CBatchTypes& list, const CBatchType& source);
// A type for the batch-type wizard: a copy of the unsorted type with its own profile and toolbar bitmap
// files, not yet in the list.
std::unique_ptr<CBatchType> MakeNewBatchType(CBatchTypes& list);
// Gives back the identifiers of a type that never joined the list (its files go with them).
void DiscardNewBatchType(CBatchTypes& list, std::unique_ptr<CBatchType> type);
// The name the wizard suggests for a new type of that scan source: made from the folder of the virtual
// scanner or from the scanner's name, or "Batch type n" without a source; numbered until it is free.
CUnicodeString SuggestBatchTypeName(const CBatchTypes& list, const CScanSourceOptions& source);
// Writes the application's batch-types file and the workspace file.
void SaveBatchTypesAndWorkspace(CWorkspace& workspace);

// Where batch types are exchanged: a file path, or a server address when it has a server root.
// The location the storage dialog first shows: the server source when it is an address, else the source
// below the log server's root, else nothing.
CUnicodeString GetInitialBatchTypesLocation(const CUnicodeString& serverSource, const CUnicodeString& logServer);
// A server address that is only the root (with or without one "/" or "\") names the set "BatchTypes.xml".
CUnicodeString CompleteBatchTypesLocation(const CUnicodeString& location);

// Whether a file location can be used: an existing file to import from, or a new or existing file in an
// existing folder to export to.
bool IsUsableBatchTypesFile(const CUnicodeString& path, bool import);

// Replaces the workspace's batch types by those of a file or of a server address, then writes the list and
// the workspace. False when the file could not be read (the load showed why): nothing changed then.
bool ImportBatchTypes(CWorkspace& workspace, const CUnicodeString& location);
// Writes every type (or those of the selection) with the publication records and the password to a file
// or to the server, where the set can be made the required one. The list keeps a new publication record
// and is written to the application's file.
void ExportBatchTypes(CWorkspace& workspace, const CUnicodeString& location, const CArray<CBatchType*>* selection,
                      const CUnicodeString& password, bool requiredSet);
// Removes every batch type and the password, then takes the log server's required set when it names one
// (a failure to fetch it is shown); the list and the workspace are written in any case.
void ResetBatchTypes(CWorkspace& workspace, const CUnicodeString& logServerRoot);
