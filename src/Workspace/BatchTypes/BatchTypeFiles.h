#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// Where batch types and their files live. Besides the batch-types file, each batch type may own files in
// the file's profiles folder (the file's path with the extension "spr"), named by an identifier in decimal:
// the scanning profile "prf", the native profile "ntp" and the preview scan "prv" by its ScanID, and the
// script-toolbar bitmap "tlb" by its BitmapID.

// The application's batch-types file, decided by the shell at start-up (the command-line switch
// "BatchTypes"); an empty path restores the default.
void SetBatchTypesPath(const CUnicodeString& path);
CUnicodeString GetBatchTypesPath();
// "BatchTypes.xml" in the application-data folder.
CUnicodeString GetDefaultBatchTypesPath();

// The profiles folder of a batch-types file; an empty path stands for the application's file.
CUnicodeString GetScanProfilesFolder(const CUnicodeString& batchTypesPath);
// "<id>.prf" (part 0) or "<id>.ntp" (part 1, the native profile) in the folder; an empty folder stands
// for the profiles folder of the application's batch-types file.
CUnicodeString GetScanProfilePath(int32_t scanId, int part, const CUnicodeString& folder = {});
CUnicodeString GetScanPreviewPath(int32_t scanId, const CUnicodeString& folder = {});

// Copies the files of one identifier that exist in the source folder to the files of another identifier in
// the destination folder, creating the folder when needed; missing files are skipped, file errors raise.
void CopyScanProfileFiles(const CUnicodeString& destinationFolder, int32_t destinationId,
                          const CUnicodeString& sourceFolder, int32_t sourceId);
void CopyToolbarBitmapFile(const CUnicodeString& destinationFolder, int32_t destinationId,
                           const CUnicodeString& sourceFolder, int32_t sourceId);
