#pragma once

#include "Workspace/Items/Page.h"

// Everything needed to make a page at a place: for insertion and for bringing a removed page back. The
// page made from it starts unselected and without export or clipboard marks.
class CPageRestoreRecord
{
public:
    int32_t ItemId = -1;
    int32_t RawId = -1;
    int32_t RawIndex = 0;
    int32_t Id = -1;
    int32_t ModificationNumber = 0;
    CPageSourceInfo SourceInfo;
    int32_t QVPageID = -1;
    int32_t QVPageVersion = -1;
    CMap<CUnicodeString, CUnicodeString> CustomProperties;
    CMap<CUnicodeString, int32_t> AttachmentIDs;
    CArray<CLoadedAttachment> LoadedAttachments;
    // Where to insert. A batch identifier of -1: right after the page made from the previous record.
    CWorkspaceItemKey Place;
    // True: as the first child of Place (the batch or a document); false: right after Place (a document
    // or a page).
    bool Inside = false;
};
