#pragma once

#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstdint>
#include <memory>

class CBatch;
class CBatchExporter;
class CExportBatchItems;
class CScriptProperties;

// What the objects of an export script share: the batch, the running exporter, its set of exported item
// numbers and its result path. The objects point into them only while the run lasts; the exporter detaches
// the context when the script has ended, and from then on every member of every object of the run fails
// with ERR_PY_OBJECT_DELETED, so an object a script kept beyond its run never touches a batch or an
// exporter that is gone.
class CExportScriptContext
{
public:
    CExportScriptContext(CBatch* batch, CBatchExporter* exporter, CHashTable<int32_t>* exportedItems,
                         CUnicodeString* resultPath);
    ~CExportScriptContext();
    CExportScriptContext(const CExportScriptContext&) = delete;
    CExportScriptContext& operator=(const CExportScriptContext&) = delete;

    CBatch& Batch() const;
    CBatchExporter& Exporter() const;
    CHashTable<int32_t>& ExportedItems() const;
    CUnicodeString& ResultPath() const;

    // Raises ERR_PY_OBJECT_DELETED once the run has ended.
    void CheckAttached() const;
    bool IsAttached() const { return m_batch != nullptr; }

    // The tree of items lives while the run does: its back pointers (item to collection, collection to
    // owner) are not counted references.
    void KeepItems(const CPtr<CExportBatchItems>& items);
    // The script-property views of the run are marked deleted when it ends.
    void AddScriptProperties(const CPtr<CScriptProperties>& properties);

    // Ends the run: forgets the batch and the exporter and releases the tree.
    void Detach();

private:
    CBatch* m_batch;
    CBatchExporter* m_exporter;
    CHashTable<int32_t>* m_exportedItems;
    CUnicodeString* m_resultPath;
    CPtr<CExportBatchItems> m_items;
    QList<CPtr<CScriptProperties>> m_properties;
};

using TExportScriptContext = std::shared_ptr<CExportScriptContext>;
