#pragma once

#include "Export/DestinationSender.h"
#include "Platform/Objects/Array.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Object.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <utility>

class CBatch;
class CException;
class CExportOptions;
class CScriptExportOptions;
class IWorkspaceCallback;

// Makes the sender of a destination type for a batch and an export task; the options must outlive the sender.
using TDestinationSenderFactory =
    std::function<CPtr<IDestinationSender>(CBatch& batch, int32_t type, const CExportOptions& options, int32_t taskId)>;

// The senders of this workstation: the folder. The other destinations are refused with
// "ERR_PY_EXPORT_DESTINATION_NOT_AVAILABLE". Export by script has no sender (CBatchExporter::Export runs
// the destination's script instead), so asking for one, like a type outside the five destinations, is an
// internal error.
CPtr<IDestinationSender> CreateDestinationSender(CBatch& batch, int32_t type, const CExportOptions& options,
                                                 int32_t taskId);

// Lets the user interface run between the steps of an export (the main window's message pump and idle
// pass). The default processes the pending events of the Qt application, when there is one.
using TMessagePump = std::function<void()>;

// Sends one batch to one destination in the user-interface thread: walks the batch document by document
// and page by page through the destination's sender, skips what an earlier attempt exported, reports
// progress and exported items, lets the user interface run after every page and item, stops when
// cancelled, and asks the operator on every failure whether to abort, retry or ignore.
//
// Export by script runs the destination's script in the script space "Export" with the batch's export
// object (ExportBatch.h): the script saves what it wants where it wants, marks the items it exported and
// leaves its result; a script error or a result that says it failed is a failure of the export.
//
// An item the operator ignores after a failure is not exported: it stays out of the exported set, the
// walk goes on with the next item, and the export does not count as complete.
//
// A sender may send an item on in the background (in transit) while the next one is made; one waits ready
// behind the one on its way. Such an item counts as exported once it arrived, and its failure is asked
// about as its own, before the failure of any item after it; the walk then goes back to it.
class CBatchExporter
{
public:
    // The callback may be null: then no progress is shown and every failure aborts.
    CBatchExporter(CBatch* batch, IWorkspaceCallback* callback, int32_t taskId);
    CBatchExporter(const CBatchExporter&) = delete;
    CBatchExporter& operator=(const CBatchExporter&) = delete;
    ~CBatchExporter();

    void SetSenderFactory(TDestinationSenderFactory factory) { m_senderFactory = std::move(factory); }
    void SetMessagePump(TMessagePump pump) { m_pump = std::move(pump); }

    // resultPath and itemToRemove: in and out, as for IDestinationSender::Begin. exportedSet: in, the item
    // numbers already exported, which are skipped; out, the numbers exported. True when the whole batch
    // reached the destination.
    bool Export(int32_t type, const CExportOptions& options, CUnicodeString& resultPath,
                CHashTable<int32_t>& exportedSet, CUnicodeString& itemToRemove);

    // May be set while Export runs, from a handler that its pumping dispatches.
    void Cancel() { m_cancelled = true; }

    CBatch* GetBatch() const { return m_batch; }
    int32_t GetTaskId() const { return m_taskId; }
    // Null when the export runs without one.
    IWorkspaceCallback* GetCallback() const { return m_callback; }
    // Lets the user interface run (failures there are shown as warnings), then raises the user's cancel
    // when the export was cancelled.
    void CheckCancel();
    // The text of the last failure put to the operator; empty when none was.
    const CUnicodeString& GetLastFailureText() const { return m_lastFailureText; }

private:
    bool ExportOnce(int32_t type, const CExportOptions& options, CUnicodeString& resultPath,
                    CHashTable<int32_t>& exportedSet, CUnicodeString& itemToRemove);
    bool ExportByScript(const CScriptExportOptions& options, CUnicodeString& resultPath,
                        CHashTable<int32_t>& exportedSet);
    void RunExportScript(const CScriptExportOptions& options, CUnicodeString& resultPath,
                         CHashTable<int32_t>& exportedSet);
    bool ExportItems(CHashTable<int32_t>& exportedSet, CUnicodeString& itemToRemove);
    void ExportItem(CWorkspaceItem* item, int32_t number, CHashTable<int32_t>& exportedSet);
    // Waits for the oldest item in transit and counts it exported; its failure is raised as it came.
    void CompleteTransit(CHashTable<int32_t>& exportedSet);
    // The operator's answer to the failure of an item, or to the failure of an item in transit before it,
    // which is asked about first; afterwards nothing is in transit any more.
    int32_t AskOnItemFailure(const CException& failure, CHashTable<int32_t>& exportedSet);
    bool ExportPage(CPage* page);
    void AddExported(int32_t number, CHashTable<int32_t>& exportedSet);
    void ReportProgress(const CHashTable<int32_t>& exportedSet);
    // The operator's answer (AbortRetryIgnore); abort without asking after a cancel or without a callback.
    int32_t AskOnFailure(const CException& failure);
    // A new export given up before any item of it arrived leaves nothing at the destination when the
    // sender can take back what it made; it then has no result to go on in.
    void WithdrawIfNothingStored(bool newExport, const CHashTable<int32_t>& exportedSet, CUnicodeString& resultPath);
    void Cleanup();

    CBatch* m_batch;
    IWorkspaceCallback* m_callback;
    int32_t m_taskId;
    TDestinationSenderFactory m_senderFactory;
    TMessagePump m_pump;
    CPtr<IDestinationSender> m_sender;
    bool m_cancelled = false;
    CHashTable<int32_t> m_initialExported;
    // Top-level items whose EndItem left them open to be completed with later items.
    CArray<int32_t> m_pending;
    // The top-level items in transit, oldest first, with their numbers.
    QList<std::pair<CWorkspaceItem*, int32_t>> m_inTransit;
    // Set when the failure being handled is the one of the oldest item in transit.
    bool m_transitFailed = false;
    int32_t m_pageCount = -1;
    bool m_itemsIgnored = false;
    CUnicodeString m_lastFailureText;
};
