/*
 * Drives the export of a batch and turns failures into questions to the operator. Export either
 * runs the destination's script or makes attempts through a sender, where ExportOnce prepares the
 * sender, ExportItems walks the top-level items and ExportItem hands over their pages. Failures
 * travel as exceptions: ExportItems handles those of single items, Export those of the whole
 * attempt, and ExportByScript those of the script. Items and pages share one numbering, which is
 * what the exported set holds. The state of an attempt lives in members that Cleanup resets, so
 * whatever needs the sender, the cancel flag or the initial set must run before it.
 */
#include "Export/BatchExporter.h"

#include "Export/ExportBatch.h"
#include "Export/ExportItemNumbers.h"
#include "Export/FTPDestinationSender.h"
#include "Export/FolderDestinationSender.h"
#include "Export/HVDestinationSender.h"
#include "Export/NetException.h"
#include "Export/QVDestinationSender.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/TempFile.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Process/HeapReserve.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Soap/SoapException.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/WorkspaceCallback.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <tuple>

using namespace Qt::StringLiterals;

namespace
{
void ProcessPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The number of top-level item numbers an item takes: its own and those of its pages.
int32_t GetNumberSpan(const CWorkspaceItem* item)
{
    // A document with two pages takes 3 numbers: if it has number 1, its pages have 2 and 3 and
    // the next item has 4. ExportItem counts pages the same way, and the two must agree.
    int32_t span = 1;
    if (item->GetType() == ItemType::Document) {
        for (const CWorkspaceItem* page = item->First(); page; page = page->Next())
            ++span;
    }
    return span;
}
} // namespace

CPtr<IDestinationSender> CreateDestinationSender(CBatch& batch, int32_t type, const CExportOptions& options,
                                                 int32_t taskId)
{
    switch (type) {
    case ExportDestination::Folder:
        return MakeObject<CFolderDestinationSender>(&batch, &options.ToFolder, taskId);
    case ExportDestination::FTP:
        return MakeObject<CFTPDestinationSender>(&batch, &options.ToFTP);
    case ExportDestination::HV:
        return MakeObject<CHVDestinationSender>(&batch, &options.ToHalvern);
    case ExportDestination::QV:
        return MakeObject<CQVDestinationSender>(&batch, &options.ToQantivo);
    default:
        PY_INTERNAL_ERROR();
    }
}

CBatchExporter::CBatchExporter(CBatch* batch, IWorkspaceCallback* callback, int32_t taskId)
    : m_batch(batch), m_callback(callback), m_taskId(taskId), m_senderFactory(CreateDestinationSender),
      m_pump(ProcessPendingEvents)
{
    PY_ASSERT(batch);
}

CBatchExporter::~CBatchExporter() = default;

bool CBatchExporter::Export(int32_t type, const CExportOptions& options, CUnicodeString& resultPath,
                            CHashTable<int32_t>& exportedSet, CUnicodeString& itemToRemove)
{
    const CFreeHeapGiveBack giveBack;
    // Cleanup leaves this text alone, so it can still be read after Export has returned.
    m_lastFailureText.clear();
    if (type == ExportDestination::Script)
        return ExportByScript(options.ByScript, resultPath, exportedSet);
    // Read once before the loop: Begin fills in resultPath, so on a retry the path no longer tells
    // whether the export began as a new one.
    const bool newExport = resultPath.isEmpty();
    while (true) {
        m_itemsIgnored = false;
        try {
            const bool complete = ExportOnce(type, options, resultPath, exportedSet, itemToRemove);
            ReportProgress(exportedSet);
            // False means that the operator gave up at an item. Withdrawing needs the sender, so
            // it comes before Cleanup, which releases it.
            if (!complete)
                WithdrawIfNothingStored(newExport, exportedSet, resultPath);
            Cleanup();
            // Ignored items let the walk run to its end, but the batch has not fully arrived, so
            // the result is still false.
            return complete && !m_itemsIgnored;
        } catch (const CException& failure) {
            // Reached by failures outside the item walk, such as those of Begin, Prepare and
            // Finish. Here Ignore ends the export just as Abort does, since there is no item to
            // skip.
            const int32_t answer = AskOnFailure(failure);
            if (answer == AbortRetryIgnore::Retry) {
                // A retry starts from the set as it was before this attempt, so items recorded
                // during it are sent again. The copy must come before Cleanup, which empties
                // m_initialExported; resultPath stays as Begin left it.
                m_initialExported.CopyTo(exportedSet);
                Cleanup();
                continue;
            }
            // The page count is -1 until ExportOnce has read it, and progress figures made from
            // that would be wrong.
            if (m_pageCount >= 0)
                ReportProgress(exportedSet);
            WithdrawIfNothingStored(newExport, exportedSet, resultPath);
            Cleanup();
            return false;
        }
    }
}

bool CBatchExporter::ExportOnce(int32_t type, const CExportOptions& options, CUnicodeString& resultPath,
                                CHashTable<int32_t>& exportedSet, CUnicodeString& itemToRemove)
{
    m_pageCount = m_batch->GetPageCount();
    // This copy decides what the attempt skips and is what a retry goes back to, so it is taken
    // before anything is added to exportedSet.
    exportedSet.CopyTo(m_initialExported);
    m_sender = m_senderFactory(*m_batch, type, options, m_taskId);
    PY_ASSERT(m_sender);
    ReportProgress(exportedSet);
    m_sender->Begin(resultPath, itemToRemove);
    // Logged after Begin, because the record uses the path that Begin settles.
    WriteLogRecord(Messages::Format(u"MSG_PY_LOG_START_EXPORT"_s,
                                    {m_batch->GetName(), GetExportDestinationCaption(resultPath, nullptr, type)}),
                   resultPath, false, false);
    CheckCancel();
    m_sender->Prepare();
    // When the operator gives up at an item, Finish is not called.
    if (!ExportItems(exportedSet, itemToRemove))
        return false;
    CheckCancel();
    m_sender->Finish();
    return true;
}

// Has its own retry loop, as there is no sender to withdraw or reset. A retry gets the same
// exportedSet and resultPath, with no return to an earlier state, and Ignore ends the export like
// Abort.
bool CBatchExporter::ExportByScript(const CScriptExportOptions& options, CUnicodeString& resultPath,
                                    CHashTable<int32_t>& exportedSet)
{
    while (true) {
        try {
            RunExportScript(options, resultPath, exportedSet);
            Cleanup();
            return true;
        } catch (const CException& failure) {
            // Asked before Cleanup, which clears the cancel flag: a cancelled export would
            // otherwise put the question to the operator.
            const int32_t answer = AskOnFailure(failure);
            Cleanup();
            if (answer != AbortRetryIgnore::Retry)
                return false;
        }
    }
}

void CBatchExporter::RunExportScript(const CScriptExportOptions& options, CUnicodeString& resultPath,
                                     CHashTable<int32_t>& exportedSet)
{
    const CPtr<IScriptingEnvironment> environment =
        CreateObject<IScriptingEnvironment>(ScriptHostClass::ScriptingEnvironment);
    PY_ASSERT(environment);
    const CPtr<IScriptSpace> space = environment->GetSpace(u"Export"_s);
    PY_ASSERT(space);
    // A GlobalModule already in the space is used as it is, and the module script is not loaded
    // over it. It has to be there before the script runs.
    if (!space->GetNamedObject(u"GlobalModule"_s)) {
        const CPtr<IScriptUnit> unit = CreateObject<IScriptUnit>(ScriptHostClass::ScriptUnit);
        PY_ASSERT(unit);
        unit->SetSilent();
        unit->SetLanguage(GetScriptLanguageName(options.ModuleLanguage));
        unit->SetText(options.ModuleScript);
        space->AddNamedObject(u"GlobalModule"_s, unit->GetDispatch());
    }
    const CPtr<IScript> script = space->CreateScript({});
    PY_ASSERT(script);
    script->SetLanguage(GetScriptLanguageName(options.Language));
    script->SetText(options.Script);

    const CPtr<CExportBatch> batch =
        MakeObject<CExportBatch>(m_batch, &options, this, QString::number(m_taskId), &exportedSet, &resultPath);
    // Whatever the script kept of the batch's objects stops reaching the batch and this exporter.
    const auto detach = qScopeGuard([&batch] { batch->Detach(); });
    script->Run(batch, {});
    const CScriptResult& result = *batch->GetResult();
    // A result that reports failure is raised as an exception, so that ExportByScript handles it
    // like an error in the script itself. A general text stands in when the script gave no
    // message.
    if (!result.Succeeded) {
        GenerateCheck(u"ERR_PY_FROM_STRING"_s, result.ErrorMessage.isEmpty()
                                                   ? Messages::Text(u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s)
                                                   : result.ErrorMessage);
    }
}

bool CBatchExporter::ExportItems(CHashTable<int32_t>& exportedSet, CUnicodeString& itemToRemove)
{
    int32_t number = 1;
    CWorkspaceItem* item = m_batch->First();
    // After the last item, the walk waits for those still in transit.
    while (item || !m_inTransit.isEmpty()) {
        try {
            if (!item)
                CompleteTransit(exportedSet);
            else if (!m_initialExported.Has(number))
                ExportItem(item, number, exportedSet);
        } catch (const CException& failure) {
            // Asking first lets the items in transit complete before AbandonItem is called. The
            // sender abandons the item whatever the answer, and what it could not remove is handed
            // out in itemToRemove.
            const int32_t answer = AskOnItemFailure(failure, exportedSet);
            itemToRemove = m_sender->AbandonItem();
            if (m_transitFailed) {
                // The failed item is the oldest one in transit: the walk goes back to it, and the sender
                // dropped those behind it.
                std::tie(item, number) = m_inTransit.first();
                m_inTransit.clear();
                m_transitFailed = false;
            }
            // Retry goes round without stepping on. If items 1 and 4 were in transit and 1 failed,
            // the walk is back at 1 and later sends 4 again; Ignore steps from 1 to 4.
            if (answer == AbortRetryIgnore::Retry)
                continue;
            if (answer != AbortRetryIgnore::Ignore)
                return false;
            m_itemsIgnored = true;
        }
        if (item) {
            number += GetNumberSpan(item);
            item = item->Next();
        }
    }
    return true;
}

void CBatchExporter::ExportItem(CWorkspaceItem* item, int32_t number, CHashTable<int32_t>& exportedSet)
{
    // Stays true for a document without pages, which is recorded as exported without reaching the
    // sender.
    bool complete = true;
    if (item->GetType() != ItemType::Document || item->HasChildren()) {
        m_sender->BeginItem(item);
        if (item->GetType() == ItemType::Page) {
            ExportPage(static_cast<CPage*>(item));
        } else {
            // Starts at the document's own number and is raised before use, also for skipped
            // pages: a document numbered 4 has its first page at 5. A page that is complete by
            // itself is recorded at once, ahead of its document.
            int32_t pageNumber = number;
            for (CWorkspaceItem* page = item->First(); page; page = page->Next()) {
                ++pageNumber;
                if (!m_initialExported.Has(pageNumber) && ExportPage(static_cast<CPage*>(page)))
                    AddExported(pageNumber, exportedSet);
            }
        }
        // The last chance to cancel before the sender closes the item.
        CheckCancel();
        complete = m_sender->EndItem();
    }
    // Items held open earlier are recorded along with the one that completes them: if 1 and 2 were
    // pending and 3 completes, all three are added.
    if (complete) {
        for (const int32_t pending : m_pending)
            AddExported(pending, exportedSet);
        m_pending.DeleteAt(0, m_pending.GetSize());
        AddExported(number, exportedSet);
    } else if (m_sender->IsItemInTransit()) {
        m_inTransit.append({item, number});
        // One item goes on its way while the next one waits ready behind it.
        while (m_inTransit.size() > 1)
            CompleteTransit(exportedSet);
    } else {
        m_pending.Add(number);
    }
}

void CBatchExporter::CompleteTransit(CHashTable<int32_t>& exportedSet)
{
    PY_ASSERT(!m_inTransit.isEmpty());
    try {
        m_sender->CompleteTransit();
    } catch (const CException&) {
        // Tells ExportItems that the oldest item in transit failed and not the one being made. The
        // item stays first in the list, because the walk reads from there where to go back to.
        m_transitFailed = true;
        throw;
    }
    AddExported(m_inTransit.takeFirst().second, exportedSet);
}

int32_t CBatchExporter::AskOnItemFailure(const CException& failure, CHashTable<int32_t>& exportedSet)
{
    if (!m_transitFailed) {
        // The items in transit ended before the failed one: they complete first, and a failure of theirs is
        // the one to ask about.
        try {
            while (!m_inTransit.isEmpty())
                CompleteTransit(exportedSet);
        } catch (const CException& earlier) {
            // The later failure is not asked about: CompleteTransit has set m_transitFailed, so
            // the walk returns to the earlier item and comes to the later one again.
            ReportProgress(exportedSet);
            return AskOnFailure(earlier);
        }
    }
    ReportProgress(exportedSet);
    return AskOnFailure(failure);
}

bool CBatchExporter::ExportPage(CPage* page)
{
    CheckCancel();
    const bool complete = m_sender->ExportPage(page);
    if (m_callback) {
        // Shows the position in the batch, not the number of pages exported: with 5 pages and
        // ordinal 1 it reports 2 and 3. ReportProgress gives the real count.
        const int32_t ordinal = page->GetIndexInBatch();
        m_callback->ShowProgress(ordinal + 1, m_pageCount - ordinal - 1, false);
    }
    return complete;
}

void CBatchExporter::AddExported(int32_t number, CHashTable<int32_t>& exportedSet)
{
    exportedSet.Add(number);
    if (m_callback)
        m_callback->OnItemExportStateChanged(m_taskId, number, true);
}

void CBatchExporter::ReportProgress(const CHashTable<int32_t>& exportedSet)
{
    if (!m_callback)
        return;
    const int32_t done = CountExportedPages(*m_batch, exportedSet);
    m_callback->ShowProgress(done, m_pageCount - done, true);
}

void CBatchExporter::CheckCancel()
{
    // The flag is tested after the pump, since a handler run there may call Cancel. The cancel is
    // raised outside the try block, or it would end as a mere warning.
    try {
        m_pump();
    } catch (const CException& failure) {
        Warning(failure);
    }
    if (m_cancelled)
        ThrowUserCancel();
}

int32_t CBatchExporter::AskOnFailure(const CException& failure)
{
    if (m_cancelled || !m_callback)
        return AbortRetryIgnore::Abort;
    CUnicodeString text = failure.GetMessage();
    // Control characters, line breaks among them, become spaces one for one, so the text stays on
    // one line.
    for (QChar& c : text) {
        if (c.unicode() < 32)
            c = u' ';
    }
    m_lastFailureText = text;
    // A network exception counts as a network error by its type, a SOAP failure only when it says
    // so itself.
    const auto* soapFailure = dynamic_cast<const CSoapException*>(&failure);
    const bool networkError =
        dynamic_cast<const CNetException*>(&failure) != nullptr || (soapFailure && soapFailure->IsNetworkError());
    return m_callback->AskOnError(text, networkError);
}

void CBatchExporter::WithdrawIfNothingStored(bool newExport, const CHashTable<int32_t>& exportedSet,
                                             CUnicodeString& resultPath)
{
    // The sender is asked last, because the call removes things at the destination. The path is
    // cleared only when it confirms that nothing is left, as a later attempt must otherwise go on
    // there.
    if (newExport && exportedSet.IsEmpty() && m_sender && m_sender->WithdrawEmptyResult())
        resultPath.clear();
}

// Ends each attempt, also one that is about to be retried, so a retry cannot rely on temporary
// files or sender state from before. m_itemsIgnored is left alone because Export reads it
// afterwards.
void CBatchExporter::Cleanup()
{
    if (m_sender)
        m_sender->Reset();
    m_sender.Release();
    m_cancelled = false;
    m_initialExported.DeleteAll();
    m_pending.DeleteAt(0, m_pending.GetSize());
    m_inTransit.clear();
    m_transitFailed = false;
    m_pageCount = -1;
    if (m_callback)
        m_callback->HideProgress();
    TempFiles().DeleteAll();
}
