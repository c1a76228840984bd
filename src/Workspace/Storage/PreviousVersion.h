#pragma once

#include "Services/Text/XmlSerialize.h"

#include <cstdint>

class CWorkspace;

// The data of the workstation's previous version (1.0), imported once at a first start: its batches with
// their page files and, when this version has no batch types yet, its batch types.
namespace PreviousVersion
{
// Which folder of the previous version: none, the one without edition code, the one of this edition.
enum : int32_t
{
    None = 0,
    WithoutEdition = 1,
    SameEdition = 2
};
} // namespace PreviousVersion

// The path with every occurrence of this version's folder ("Pellary", the edition code, "/2.0") replaced by
// the previous version's folder of the kind; a path without it comes back unchanged. Another kind is an
// internal error.
CUnicodeString GetPreviousVersionPath(const CUnicodeString& path, int32_t kind);

// The import steps before the old workspace file's root element is read: when the list of batch types is
// empty, the old batch-types file of the same edition, or for the oldest layout batch types made of the
// scanning profiles, export options and naming settings that the old file and the old settings keep.
void ImportPreviousVersionBatchTypes(CWorkspace& workspace, CXmlElement root);
// After the old root element was read: batches that the old version was exporting in the background go
// back to the stage before the export.
void ResetPreviousVersionExports(CWorkspace& workspace);
