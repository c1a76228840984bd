#pragma once

#include "Services/Options/ExportOptions.h"
#include "Services/Options/RegistrationParam.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/BatchTypes/ImageProcessingOptions.h"
#include "Workspace/BatchTypes/PageSizeCheckingOptions.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"
#include "Workspace/BatchTypes/SeparationOptions.h"

class IBatchTypesHost;

// The template every batch belongs to: how its pages are scanned, separated, cleaned, checked and
// exported, which registration parameters its batches and documents carry, and its scripts. A plain value
// record; copying copies everything, files excepted (see DuplicateScanProfile).
class CBatchType
{
public:
    // A type with all defaults; its scripts hold the global module alone.
    CBatchType();

    // A UUID in text form, unique within the list; empty for the built-in unsorted type.
    CUnicodeString UID;
    CUnicodeString Name;
    CUnicodeString Description;
    CScanSourceOptions ScanSource;
    CSeparationOptions Separation;
    CImageProcessingOptions ImageProcessing;
    // The default export destination (ExportDestination).
    int32_t ExportType = ExportDestination::Folder;
    CExportOptions ExportOptions;
    // False: batches of this type are exported with the destination and options of the unsorted type.
    bool UseTypeExportOptions = false;
    CRegistrationParams RegistrationParameters;
    CRegistrationParams DocumentRegistrationParameters;
    CPageSizeCheckingOptions PageSizeChecking;
    CBatchTypeScripts Scripts;
    CScriptToolbar ScriptToolbar;
    // Changed since the list was last written to its own file; never stored.
    bool Modified = false;

    // Writes the type into its element ("Type" in batch-types files, "DefaultBatchType" in the workspace
    // file) or reads it from there; items absent from the element keep their values.
    void Serialize(CXmlElement element, bool reading);
};

// Give a copied type files of its own: a new identifier from the workspace, with copies of the files of
// the old identifier that exist in the application's profiles folder. -1 stays -1.
void DuplicateScanProfile(int32_t& scanId, IBatchTypesHost& host);
void DuplicateToolbarBitmap(CScriptToolbar& toolbar, IBatchTypesHost& host);
