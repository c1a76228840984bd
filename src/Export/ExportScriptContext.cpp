/*
 * Holds the pointers that the objects of a script run share, and cuts them all off at once when
 * the run ends. Each accessor checks for that before it returns a reference, so Detach needs no
 * list of the objects that use the context.
 */
#include "Export/ExportScriptContext.h"

#include "Export/ExportBatchItems.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ScriptProperties.h"

using namespace Qt::StringLiterals;

CExportScriptContext::CExportScriptContext(CBatch* batch, CBatchExporter* exporter, CHashTable<int32_t>* exportedItems,
                                           CUnicodeString* resultPath)
    : m_batch(batch), m_exporter(exporter), m_exportedItems(exportedItems), m_resultPath(resultPath)
{
    // All four must be present, because later only the batch pointer is tested.
    PY_ASSERT(batch && exporter && exportedItems && resultPath);
}

// Defined here because the header only declares the classes that the counted pointers refer to.
CExportScriptContext::~CExportScriptContext() = default;

void CExportScriptContext::KeepItems(const CPtr<CExportBatchItems>& items)
{
    // The tree's objects may in turn hold this context, so the two can keep each other alive until
    // Detach lets go of the tree.
    m_items = items;
}

void CExportScriptContext::AddScriptProperties(const CPtr<CScriptProperties>& properties)
{
    m_properties.append(properties);
}

void CExportScriptContext::CheckAttached() const
{
    // The batch pointer stands for all four, as they are set together and cleared together.
    if (!m_batch)
        GenerateCheck(u"ERR_PY_OBJECT_DELETED"_s);
}

CBatch& CExportScriptContext::Batch() const
{
    CheckAttached();
    return *m_batch;
}

CBatchExporter& CExportScriptContext::Exporter() const
{
    CheckAttached();
    return *m_exporter;
}

CHashTable<int32_t>& CExportScriptContext::ExportedItems() const
{
    CheckAttached();
    return *m_exportedItems;
}

CUnicodeString& CExportScriptContext::ResultPath() const
{
    CheckAttached();
    return *m_resultPath;
}

void CExportScriptContext::Detach()
{
    // Cleared before anything is released, so that code running during the release already finds
    // the context detached.
    m_batch = nullptr;
    m_exporter = nullptr;
    m_exportedItems = nullptr;
    m_resultPath = nullptr;
    // These views are told separately, through their own deleted mark.
    for (const CPtr<CScriptProperties>& properties : m_properties)
        properties->MarkDeleted();
    m_properties.clear();
    // Last: releasing the tree may release the objects that hold this context.
    const CPtr<CExportBatchItems> items = std::move(m_items);
}
