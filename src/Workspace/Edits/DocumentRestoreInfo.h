#pragma once

#include "Services/Options/ExportOptions.h"
#include "Services/Options/RegistrationParam.h"
#include "Workspace/Items/WorkspaceItem.h"

// Everything needed to make a document at a place: for insertion and for bringing a removed document
// back. The item made from it starts unselected and without export or clipboard marks.
class CDocumentRestoreInfo
{
public:
    // The item identifier the document will get.
    int32_t ItemId = -1;
    // The name, or the explicit name proposed for naming.
    CUnicodeString Name;
    CUnicodeString NameSchema;
    int32_t Priority = ItemPriority::Normal;
    CUnicodeString Barcode;
    CRegistrationParams RegistrationParameters;
    int32_t QVDocumentID = -1;
    CUnicodeString Comment;
    CUnicodeString TemplateName;
    CMap<CUnicodeString, CUnicodeString> CustomProperties;
    CMap<CUnicodeString, int32_t> AttachmentIDs;
    CArray<CLoadedAttachment> LoadedAttachments;
    // Where to insert. A batch identifier of -1: right after the document made from the previous record.
    CWorkspaceItemKey Place;
    // True: as the first child of Place (then the batch); false: right after Place.
    bool Inside = false;
};
