/*
 * Stores export tasks and their results as XML files, one path for each task id and kind, and
 * reads them back. A task file carries the serialized batch; a result file carries the success
 * flag and the items' custom properties instead. The remaining parts are common to both and go
 * through shared functions that work in either direction, chosen by the reading flag. Two small
 * adapters offer this to the workspace: one writes task files, the other loads a result, applies
 * it to the batch and deletes its file.
 */
#include "Export/ExportTaskFiles.h"

#include "Export/ExportItemNumbers.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Services/Text/XmlSerialize.h"
#include "Workspace/ExportTasks/ExportTaskWriter.h"
#include "Workspace/Items/Batch.h"

using namespace Qt::StringLiterals;

namespace
{
// The root name tells the two kinds apart: LoadExportTask refuses a file whose root belongs to the
// other kind.
const CUnicodeString TaskRootName = u"ExportTask"_s;
const CUnicodeString ResultRootName = u"ExportTaskProcessed"_s;

// A string map as one "Item" element per entry, the key in its "Key" attribute and the value as text.
void WriteStringMap(CXmlElement element, const CMap<CUnicodeString, CUnicodeString>& map)
{
    for (int32_t p = map.GetFirstPosition(); p >= 0; p = map.GetNextPosition(p)) {
        const CXmlElement item = GetOrCreateChildElement(element, false, u"Item"_s);
        SetXmlAttribute(item, u"Key"_s, map.GetKeyAt(p));
        SetXmlNodeText(item, map.GetValueAt(p));
    }
}

void ReadStringMap(CXmlElement element, CMap<CUnicodeString, CUnicodeString>& map)
{
    // Emptied first, so the map ends up with the entries of the element alone.
    map.FreeAll();
    for (CXmlElement item : element.children("Item"))
        map.SetAt(GetXmlAttribute(item, u"Key"_s).value_or(CUnicodeString()),
                  UnescapeXmlControlChars(GetXmlNodeText(item)));
}

void WriteCustomProperties(CXmlElement root, const CBatch& batch)
{
    const CXmlElement list = GetOrCreateChildElement(root, false, u"BatchItemsCustomProperties"_s);
    const CArray<CWorkspaceItem*> items = GetNumberedItems(batch);
    // Starts at 0, so the batch's own properties are written too, under index 0.
    for (int32_t index = 0; index < items.GetSize(); ++index) {
        // Leaving out an item loses nothing: on reading, an item without an element gets an empty
        // map.
        if (items[index]->CustomProperties->IsEmpty())
            continue;
        const CXmlElement element = GetOrCreateChildElement(list, false, u"ItemCustomProperties"_s);
        XmlSerializeId(element, false, index, u"Index"_s);
        WriteStringMap(element, items[index]->CustomProperties);
    }
}

// The elements are matched with the items in pre-order: an item whose number is the index of the current
// element takes its map, and the next element becomes current; every other item loses its properties.
void ApplyCustomProperties(const CArray<CXmlElement>& elements, const CArray<int32_t>& indices, const CBatch& batch)
{
    const CArray<CWorkspaceItem*> items = GetNumberedItems(batch);
    int32_t current = 0;
    for (int32_t index = 0; index < items.GetSize(); ++index) {
        CWorkspaceItem* item = items[index];
        // A fresh map for each item, so that one without an element has its old properties
        // replaced by none.
        CMap<CUnicodeString, CUnicodeString> properties;
        // With indices 0 and 3 and five items, items 0 and 3 take the two maps and items 1, 2 and
        // 4 are emptied. The indices have to rise, as WriteCustomProperties writes them, because
        // an element that matches no item holds back all those after it.
        if (current < elements.GetSize() && indices[current] == index) {
            ReadStringMap(elements[current], properties);
            ++current;
        }
        item->CustomProperties = properties;
    }
}

void SerializeText(CXmlElement root, bool reading, CUnicodeString& text, const CUnicodeString& name)
{
    // Empty text gets no element when writing; when reading, the call is always made.
    if (reading || !text.isEmpty())
        XmlSerializeString(root, reading, text, name);
}

// The parts both kinds of file share, from "ItemToRemove" to the destination record.
void SerializeCommonParts(CXmlElement root, bool reading, CExportTaskResult& record)
{
    SerializeText(root, reading, record.ItemToRemove, u"ItemToRemove"_s);
    // An empty path is not written, so the old value is cleared to keep it from passing for one
    // that was read.
    if (reading)
        record.ResultPath.clear();
    SerializeText(root, reading, record.ResultPath, u"ResultPath"_s);
    SerializeText(root, reading, record.Time, u"Time"_s);
    SerializeText(root, reading, record.Notes, u"Notes"_s);
    // The type has to be read before the destination options, since it is passed on to tell which
    // destination they belong to.
    SerializeEnumValue(root, reading, record.DestinationType, u"Type"_s, ExportTypeNames);
    record.ExportOptions.SerializeDestination(root, reading, record.DestinationType);
}

void SerializeExportedItems(CXmlElement root, bool reading, CExportTaskResult& record)
{
    if (reading) {
        CUnicodeString text;
        XmlSerializeString(root, true, text, u"ExportedItemIndices"_s);
        IndexSetFromString(text, record.ExportedItemIndices);
    } else if (!record.ExportedItemIndices.IsEmpty()) {
        // A named variable is needed because the serializer takes its text by reference, for
        // reading as well as writing.
        CUnicodeString text = IndexSetToString(record.ExportedItemIndices);
        XmlSerializeString(root, false, text, u"ExportedItemIndices"_s);
    }
}

class CExportTaskFileWriter : public IExportTaskWriter
{
public:
    void WriteExportTaskFile(int32_t taskId, int32_t destinationType, const CBatch& batch,
                             const CExportOptions& options, const CUnicodeString& resultPath,
                             const CUnicodeString& itemToRemove, const CHashTable<int32_t>& itemPositions) override
    {
        // Fields that are not set here, such as the notes, keep the defaults of a new record.
        CExportTaskResult record;
        record.DestinationType = destinationType;
        record.ExportOptions = options;
        record.ResultPath = resultPath;
        record.ItemToRemove = itemToRemove;
        record.ExportedItemIndices = itemPositions;
        SaveExportTask(true, taskId, batch, record);
    }
};

class CExportResultFileReader : public IExportResultReader
{
public:
    bool LoadExportTaskResult(int32_t taskId, const CBatch& batch, CExportTaskResult& result) override
    {
        // Reading a result applies its custom properties to the batch's items.
        switch (LoadExportTask(false, taskId, const_cast<CBatch&>(batch), result)) {
        case TExportTaskFileState::Missing:
            // Without a file there is nothing to take or delete, and the batch is left as it was.
            return false;
        case TExportTaskFileState::Unreadable:
            // The caller still gets a result, with a note that explains the failure, and the
            // function returns true.
            result = MakeUnreadableExportResult(taskId);
            break;
        case TExportTaskFileState::Loaded:
            break;
        }
        // Reached for loaded and unreadable files alike, so that a result is taken once and not
        // found again on the next call. An error in deleting is ignored.
        DeleteExportTaskFile(taskId, false);
        return true;
    }
};
} // namespace

CExportTaskResult MakeUnreadableExportResult(int32_t taskId)
{
    CExportTaskResult result;
    result.Notes = Messages::Format(u"ERR_PY_EXPORT_RESULT_UNREADABLE"_s, {GetTaskFilePath(taskId, false)});
    return result;
}

void SaveExportTask(bool isTask, int32_t taskId, const CBatch& batch, const CExportTaskResult& record)
{
    // The shared functions take the record by reference so that they can also read into it; the
    // copy keeps the caller's record constant.
    CExportTaskResult copy = record;
    const CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement root = GetDocumentElement(document, false, isTask ? TaskRootName : ResultRootName);
    if (isTask) {
        // Writing leaves the batch as it is; the serializer serves both directions.
        const_cast<CBatch&>(batch).Serialize(root, false, true);
    } else {
        SerializeBoolAttribute(root, false, copy.Success, u"Success"_s);
        WriteCustomProperties(root, batch);
    }
    SerializeCommonParts(root, false, copy);
    // A successful result leaves the exported items out. LoadExportTask tests the same condition,
    // and the two must stay in step.
    if (isTask || !copy.Success)
        SerializeExportedItems(root, false, copy);
    SaveXmlDocument(document, GetTaskFilePath(taskId, isTask));
}

TExportTaskFileState LoadExportTask(bool isTask, int32_t taskId, CBatch& batch, CExportTaskResult& record)
{
    const CUnicodeString path = GetTaskFilePath(taskId, isTask);
    // Checked apart from loading, so that a file that is not there is told from one that is
    // damaged.
    if (!FileSystem::Exists(path))
        return TExportTaskFileState::Missing;
    const CXmlDocumentPtr document = CreateXmlDocument();
    if (!LoadXmlDocument(document, path))
        return TExportTaskFileState::Unreadable;
    const CXmlElement root = GetDocumentElement(document, true, {});
    if (!root || QString::fromUtf8(root.name()) != (isTask ? TaskRootName : ResultRootName))
        return TExportTaskFileState::Unreadable;

    // Everything is read into a local record, so the caller's record stays unchanged unless the
    // whole file can be read.
    CExportTaskResult read;
    CArray<CXmlElement> propertyElements;
    CArray<int32_t> propertyIndices;
    try {
        if (isTask) {
            batch.Serialize(root, true, true);
        } else {
            SerializeBoolAttribute(root, true, read.Success, u"Success"_s);
            if (const CXmlElement list = GetOrCreateChildElement(root, true, u"BatchItemsCustomProperties"_s)) {
                for (CXmlElement element : list.children("ItemCustomProperties")) {
                    // Item numbers start at 0, so -1 matches no item if the attribute gives no
                    // index.
                    int32_t index = -1;
                    XmlSerializeId(element, true, index, u"Index"_s);
                    // The elements are only collected here; nothing is applied to the items until
                    // the rest of the file has been read.
                    propertyElements.Add(element);
                    propertyIndices.Add(index);
                }
            }
        }
        SerializeCommonParts(root, true, read);
        // Depends on the success flag read above, so the flag has to come first.
        if (isTask || !read.Success)
            SerializeExportedItems(root, true, read);
    } catch (const CCheckException&) {
        // Only check exceptions count as an unreadable file; others go on to the caller.
        return TExportTaskFileState::Unreadable;
    }
    // Done last, so a result that turns out to be unreadable does not touch the items' properties.
    // A task needs no such step, as its batch was read directly.
    if (!isTask)
        ApplyCustomProperties(propertyElements, propertyIndices, batch);
    record = std::move(read);
    return TExportTaskFileState::Loaded;
}

void DeleteExportTaskFile(int32_t taskId, bool isTask)
{
    // The flag picks the task file or the result file of the same id; the other one stays.
    RemoveFileIgnoreErrors(GetTaskFilePath(taskId, isTask));
}

void RegisterExportTaskFiles()
{
    // Static objects, because the workspace is given plain pointers that must stay valid after
    // this function returns. A repeated call passes the same two objects again.
    static CExportTaskFileWriter writer;
    static CExportResultFileReader reader;
    SetExportTaskWriter(&writer);
    SetExportResultReader(&reader);
}

void UnregisterExportTaskFiles()
{
    // Only the pointers are withdrawn. The two objects live on, so registering again later works.
    SetExportTaskWriter(nullptr);
    SetExportResultReader(nullptr);
}
