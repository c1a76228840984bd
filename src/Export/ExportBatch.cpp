/*
 * Builds the root object that an export script works from and ties it to the exporter's data. The
 * constructor makes one shared context and hands it to the item tree, the registration properties
 * and the attachments, so a single Detach ends access for all of them. Name, priority and page
 * count are read from the batch on each call, while the type, the source id and the environment
 * text are fixed at construction. The result path that a script sets goes through the context.
 */
#include "Export/ExportBatch.h"

#include "Export/BatchExporter.h"
#include "Export/ExportAttachments.h"
#include "Export/ExportBatchItems.h"
#include "Export/ExportItemNumbers.h"
#include "Export/ExportRegistrationProperties.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/ScriptBatchType.h"
#include "Services/ScriptingSupport/ScriptImageSavingOptions.h"
#include "Services/ScriptingSupport/ScriptProperties.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/Settings/Setup.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/WorkspaceCallback.h"

using namespace Qt::StringLiterals;

CExportBatch::CExportBatch(CBatch* batch, const CScriptExportOptions* options, CBatchExporter* exporter,
                           const CUnicodeString& environmentInfo, CHashTable<int32_t>* exportedItems,
                           CUnicodeString* resultPath)
    : m_environmentInfo(environmentInfo)
{
    PY_ASSERT(batch && options && exporter);
    // The context comes first because the objects made below take it in their constructors.
    m_context = std::make_shared<CExportScriptContext>(batch, exporter, exportedItems, resultPath);
    m_type = MakeObject<CScriptBatchType>(options->BatchTypeName, options->BatchTypeUID);
    // The counter is passed by reference through the whole tree and raised before use, so the
    // first item gets 1. A document with two pages followed by another document gives 1 for the
    // first document, 2 and 3 for its pages and 4 for the second.
    int32_t counter = 0;
    // The null owner marks these as top-level items, whose GetParent then gives null.
    m_children = MakeObject<CExportBatchItems>(m_context, batch, counter, nullptr);
    // Items point back to their collection with a plain pointer, so the collection has to exist
    // for as long as a script may ask an item it kept for its parent or neighbours.
    m_context->KeepItems(m_children);
    m_registrationProperties = MakeObject<CExportRegistrationProperties>(m_context, &options->RegistrationValues);
    m_scriptProperties = MakeObject<CScriptProperties>(batch->CustomProperties);
    m_context->AddScriptProperties(m_scriptProperties);
    // The address of the batch's own map is passed on and stored, so the map must not move or go
    // away before Detach.
    m_attachments = MakeObject<CExportAttachments>(m_context, &batch->AttachmentIDs.Get());
    // Read once, so the id stays the same for this object even if the setting changes during the
    // export.
    m_sourceId = CSetup<CUnicodeString>(u"Shell"_s, u"StationID"_s, {}).Get();
    // The script and GetResult share this one object: what the script sets in it is what the
    // exporter finds there.
    m_result = MakeObject<CScriptResult>();
}

CExportBatch::~CExportBatch()
{
    // Objects that a script still holds can outlive this one and share its context; detaching
    // makes their checks fail instead of letting them reach the batch. It also runs after an
    // explicit Detach, so the context has to accept a second call.
    Detach();
}

void CExportBatch::Detach()
{
    m_context->Detach();
}

int32_t CExportBatch::GetPriority() const
{
    // Shifts the stored scale, which starts at 0, to one centred on normal: 0 becomes -2, 2
    // becomes 0 and 4 becomes 2.
    return m_context->Batch().GetPriority() - 2;
}

int32_t CExportBatch::CalcExportedPageCount() const
{
    // Counts from the current marks, so a script that changes IsExported on an item gets a count
    // that takes it into account.
    return CountExportedPages(m_context->Batch(), m_context->ExportedItems());
}

void CExportBatch::NotifyProcessingProgress(int32_t itemsProcessed, int32_t itemsRemained) const
{
    // An exporter may have no callback; the progress is then dropped and the script goes on.
    if (IWorkspaceCallback* callback = m_context->Exporter().GetCallback())
        callback->ShowProgress(itemsProcessed, itemsRemained, false);
}

void CExportBatch::CheckCanceled() const
{
    m_context->Exporter().CheckCancel();
}

const CMemberTable& CExportBatch::MemberTable()
{
    using Self = CExportBatch;
    using Args = std::span<const CVariant>;
    // Getters that return a member stored here check the context themselves, since nothing else on
    // their way would; the others reach their data through the context's accessors. The get and
    // put of ResultPath share one id, as the two halves of a COM property do.
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"ScriptEnvInfo"_s, 0x60020000,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_environmentInfo);
                 })
            .Get(u"Result"_s, 0x60020001,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_result);
                 })
            .Get(u"Type"_s, 0x60020002,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_type);
                 })
            .Get(u"SourceID"_s, 0x60020003,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_sourceId);
                 })
            .Get(u"Name"_s, 0x60020004, [](Self& self) { return CVariant(self.m_context->Batch().GetName()); })
            .Get(u"Priority"_s, 0x60020005, [](Self& self) { return CVariant(self.GetPriority()); })
            .Get(u"PageCount"_s, 0x60020006,
                 [](Self& self) { return CVariant(self.m_context->Batch().GetPageCount()); })
            .Get(u"Children"_s, 0x60020007,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_children);
                 })
            .Get(u"RegistrationProperties"_s, 0x60020008,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_registrationProperties);
                 })
            .Get(u"ResultPath"_s, 0x60020009, [](Self& self) { return CVariant(self.m_context->ResultPath()); })
            .Put(u"ResultPath"_s, 0x60020009, VarType::String,
                 [](Self& self, const CVariant& value) { self.m_context->ResultPath() = value.StringValue(); })
            .Get(u"ScriptProperties"_s, 0x6002000b,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_scriptProperties);
                 })
            .Get(u"Attachments"_s, 0x6002000c,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     return CVariant(self.m_attachments);
                 })
            .Method(u"CalcExportedPageCount"_s, 0x6002000d, {},
                    [](Self& self, Args) { return CVariant(self.CalcExportedPageCount()); })
            .Method(u"NotifyProcessingProgress"_s, 0x6002000e, {{VarType::I4}, {VarType::I4}},
                    [](Self& self, Args a) {
                        self.NotifyProcessingProgress(int32_t(a[0].IntValue()), int32_t(a[1].IntValue()));
                        return CVariant();
                    })
            .Method(u"CheckCanceled"_s, 0x6002000f, {},
                    [](Self& self, Args) {
                        self.CheckCanceled();
                        return CVariant();
                    })
            .Method(u"NewPageRect"_s, 0x60020010, {},
                    [](Self& self, Args) {
                        // The new object takes nothing from the batch, yet the check is made so
                        // that this call ends with the export like the others.
                        self.m_context->CheckAttached();
                        return CVariant(MakeObject<CScriptPageRect>());
                    })
            .Method(u"NewImageSavingOptions"_s, 0x60020011, {},
                    [](Self& self, Args) {
                        self.m_context->CheckAttached();
                        // Each call makes a separate object, so a script can prepare several sets
                        // of options side by side.
                        return CVariant(MakeObject<CScriptImageSavingOptions>());
                    })
            .Table();
    return table;
}
