#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

class CPage;
class CWorkspaceItem;

// One export destination as the batch exporter drives it, in this order: Begin, Prepare, then for every
// top-level item BeginItem, ExportPage for each of its pages and EndItem, and Finish at the end. An item
// that EndItem puts in transit is completed by a later CompleteTransit, in the order the items ended; none
// is in transit at Finish. After a failed item the exporter calls AbandonItem; Reset ends every export,
// also a failed one.
class IDestinationSender : public virtual IObject
{
public:
    // resultPath: in, where an earlier attempt of the task went (empty for a new task); out, where this
    // export goes. itemToRemove: in, what a failed item of an earlier attempt left behind; the sender
    // removes it and empties the text.
    virtual void Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove) = 0;
    // Makes what the item loop needs.
    virtual void Prepare() = 0;
    // Starts a top-level item: a document or a page outside documents.
    virtual void BeginItem(CWorkspaceItem* item) = 0;
    // True when the page is complete by itself (its own file or upload).
    virtual bool ExportPage(CPage* page) = 0;
    // True when the item is complete at the destination; false when the sender keeps it open to complete
    // it together with later items, or sends it on in the background while the next item is made.
    virtual bool EndItem() = 0;
    // True right after EndItem when the item went on in the background (in transit).
    virtual bool IsItemInTransit() const { return false; }
    // Waits until the oldest item in transit has arrived, which completes it. Its failure is raised here:
    // the items in transit behind it are then dropped, and the failed one is what AbandonItem removes.
    // AbandonItem waits for the items in transit to arrive or fail; their outcomes stay for CompleteTransit.
    virtual void CompleteTransit() {}
    virtual void Finish() = 0;
    // Abandons the failed current item, removes what it can of it and returns what is left (empty when
    // nothing is).
    virtual CUnicodeString AbandonItem() = 0;
    // The export is given up before anything of it was stored: removes what Begin made for it at the
    // destination. True when nothing of the export is left there, so that a later attempt starts anew.
    virtual bool WithdrawEmptyResult() { return false; }
    // Forgets the export and releases everything the sender holds.
    virtual void Reset() = 0;
};
