#pragma once

#include "Services/Options/ExportOptions.h"
#include "Services/Text/XmlSerialize.h"

#include <cstdint>

// When a new batch starts.
namespace BatchSeparation
{
enum : int32_t
{
    Never = 0,
    ScanningIsInitiated = 1,
    EveryNPages = 2,
    Event = 3
};
}
// The event that starts a batch under BatchSeparation::Event.
namespace BatchSeparationOn
{
enum : int32_t
{
    NewBatch = 0,
    EmptyFeeder = 1
};
}
// When a new document starts.
namespace DocSeparation
{
enum : int32_t
{
    Never = 0,
    OnePerBatch = 1,
    EveryNPages = 2,
    Event = 3
};
}
// The event that starts a document under DocSeparation::Event.
namespace DocSeparationOn
{
enum : int32_t
{
    Local = 0,
    Remote = 1,
    PatchCode = 2,
    NewDocument = 3
};
}

// Thresholds of the empty-page test; margins are left out of the test unless the content area is found
// automatically. A limit of -1 switches its criterion off.
class CEmptyPageDetectionOptions
{
public:
    bool AutodetectKernelRect = true;
    int32_t LeftMargin = 0;
    int32_t RightMargin = 0;
    int32_t TopMargin = 0;
    int32_t BottomMargin = 0;
    int32_t MaxBlackSquaresCount = 1;
    int32_t MaxTextObjectsCount = 0;
    int32_t MaxBarcodesCount = 0;
    int32_t MaxBlacknessPercentage = -1;

    // The element "SeparationOptions" inside the separation options' element of the same name.
    void Serialize(CXmlElement separationElement, bool reading);
};

// How scanned pages are cut into batches and documents, and how these are named.
class CSeparationOptions
{
public:
    // Empty: the standard name.
    CUnicodeString BatchNamingSchema;
    int32_t BatchPriority = ItemPriority::Normal;
    int32_t BatchSeparationType = BatchSeparation::ScanningIsInitiated;
    // N of EveryNPages.
    int32_t PagesInBatchCount = 0;
    int32_t BatchSeparationEvent = BatchSeparationOn::NewBatch;
    CUnicodeString DocumentNamingSchema;
    int32_t DocumentPriority = ItemPriority::Normal;
    int32_t DocSeparationType = DocSeparation::Never;
    int32_t PagesInDocCount = 0;
    int32_t DocSeparationEvent = DocSeparationOn::NewDocument;
    // Separator pages are deleted after separation.
    bool DeleteSeparationPages = false;
    // One bit per barcode type; the default is the patch code.
    uint32_t BarcodeType = 0x40000;
    // The barcode value that marks a separator page.
    CUnicodeString BarcodeValue;
    CEmptyPageDetectionOptions EmptyPageDetection;

    // The child element "SeparationOptions" of the batch type's element; reading an absent element
    // changes nothing.
    void Serialize(CXmlElement batchTypeElement, bool reading);
};
