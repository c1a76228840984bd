/*
 * Settles the names that exports and their top-level items take, so that none of them collide. The
 * item names are worked out once, in the constructor: a first pass collects the name each item
 * would like, a second one hands names out in batch order and numbers the repeats. GetName then
 * only looks the result up.
 */
#include "Export/ExportNames.h"

#include "Export/BatchDescription.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Workspace/Items/Batch.h"

#include <QSet>

CUnicodeString ChooseBatchExportName(const CUnicodeString& batchName,
                                     const std::function<bool(const CUnicodeString&)>& isTaken)
{
    CUnicodeString candidate = batchName;
    // With Batch and Batch1 in use the result is Batch2. The loop has no upper limit, so isTaken
    // must turn false for some number.
    for (int32_t counter = 1; isTaken(candidate); ++counter)
        candidate = batchName + QString::number(counter);
    return candidate;
}

CExportItemNames::CExportItemNames(const CBatch& batch, const CImageSavingOptions& options)
{
    const bool asFolder = options.DocumentSavingType == DocumentSaving::AsFolder;
    const CUnicodeString extension = u'.' + GetImageFormatExtension(options.Format);
    const auto isFolder = [asFolder](const CWorkspaceItem* item) {
        return asFolder && item->GetType() == ItemType::Document;
    };
    // The entry an item with that name makes in the export folder.
    const auto entryOf = [&](const CWorkspaceItem* item, const CUnicodeString& name) {
        // Only files get the extension, so a folder and a file of the same name are different
        // entries. Folding the case makes Scan and scan one entry.
        return (isFolder(item) ? name : name + extension).toCaseFolded();
    };

    struct CNamed
    {
        const CWorkspaceItem* Item;
        CUnicodeString Name;
    };
    QList<CNamed> items;
    QSet<CUnicodeString> wanted;
    for (const CWorkspaceItem* item = batch.First(); item; item = item->Next()) {
        if (item->GetType() == ItemType::Document && !item->HasChildren())
            continue;
        const CUnicodeString name = item->GetType() == ItemType::Document && !isFolder(item)
                                        ? GetExportDocumentName(item->GetName())
                                        : item->GetName();
        items.append({item, name});
        wanted.insert(entryOf(item, name));
    }

    // Every name an item bears of itself stays reserved for it; a repeated one gives way.
    QSet<CUnicodeString> taken;
    for (const CNamed& named : items) {
        CUnicodeString name = named.Name;
        if (taken.contains(entryOf(named.Item, name))) {
            name = ChooseBatchExportName(named.Name, [&](const CUnicodeString& candidate) {
                const CUnicodeString entry = entryOf(named.Item, candidate);
                // Checking the wanted entries as well keeps a numbered name from displacing a
                // later item. For items A, A and A1 of one kind, the second A passes over A1 and
                // becomes A2, and the third item keeps A1.
                return taken.contains(entry) || wanted.contains(entry);
            });
        }
        taken.insert(entryOf(named.Item, name));
        m_names.insert(named.Item, name);
    }
}

CUnicodeString CExportItemNames::GetName(const CWorkspaceItem* item) const
{
    const auto found = m_names.constFind(item);
    // Fails for an item that was given no name, such as a page inside a document or a document
    // without pages.
    PY_ASSERT(found != m_names.constEnd());
    return *found;
}
