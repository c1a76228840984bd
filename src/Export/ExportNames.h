#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QHash>

#include <functional>

class CBatch;
class CImageSavingOptions;
class CWorkspaceItem;

// The name a new export of a batch takes beside the exports already there: the batch name, or the batch
// name followed by a counter from 1 (Batch, Batch1, Batch2 … no separator) while isTaken says that a
// candidate is in use (a folder or a batch description of that name).
CUnicodeString ChooseBatchExportName(const CUnicodeString& batchName,
                                     const std::function<bool(const CUnicodeString&)>& isTaken);

// The names the top-level items of a batch take inside its export folder, so that no item of an export
// replaces the file or folder of another: a document saved as one file takes its export file name (see
// GetExportDocumentName), a document saved as a folder its name, a loose page its name. Items that would
// come to one entry of the folder (letter case aside, as on the file systems an export may go to) get
// distinct names by the rule of ChooseBatchExportName: the first keeps the name, each later one takes the
// first numbered name that no item of the batch bears. The names depend on the batch alone, so a resumed
// export and the batch description name the same files. Documents without pages take no name.
class CExportItemNames
{
public:
    CExportItemNames(const CBatch& batch, const CImageSavingOptions& options);

    // The name without extension of the item's file, or of its folder for a document saved as a folder.
    CUnicodeString GetName(const CWorkspaceItem* item) const;

private:
    QHash<const CWorkspaceItem*, CUnicodeString> m_names;
};
