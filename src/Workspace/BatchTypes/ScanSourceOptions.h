#pragma once

#include "Services/Text/XmlSerialize.h"

#include <cstdint>

// Kinds of scanning source; the files name them "Isis", "Twain", "Wia" and "VirtualScan".
namespace ScanSourceType
{
enum : int32_t
{
    Isis = 0,
    Twain = 1,
    Wia = 2,
    VirtualScan = 3
};
}
// The user interface of a real scanner: the driver's own window, or the workstation's scan dialog.
namespace ScanUI
{
enum : int32_t
{
    Native = 0,
    Qantivo = 1
};
}

// Which source scans the pages of a batch type, and how it is driven.
class CScanSourceOptions
{
public:
    // Names the type's scanning-profile files; -1: none.
    int32_t ScanID = -1;
    // VirtualScan: the virtual scanner that loads the image files of a folder.
    int32_t SourceType = ScanSourceType::VirtualScan;
    // The scanner's name, or the folder of the virtual scanner.
    CUnicodeString SourceName;
    // Virtual scanner only: the files are moved into the workspace instead of copied.
    bool RemoveLoadedFiles = false;
    // Real scanners only.
    bool ShowOptionsBeforeScanning = false;
    int32_t ScanUIType = ScanUI::Qantivo;

    // Reads or writes the items as attributes and children of the batch type's own element; the previous
    // version's data names the profile attribute "ID" instead of "ScanID".
    void Serialize(CXmlElement element, bool reading, bool previousVersion = false);
};
