/*
 * Persists log records as a plain run of records without a header, so that one can be added at the
 * end without touching those before it. Both ways of writing open the file through the same
 * exclusive, non-truncating step, and the reader keeps writers out while it reads. Each operation
 * catches its own CException, so a caller is not told that a read stopped early or that a record
 * was not stored.
 */
#include "Services/Log/LogQueue.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Log/Log.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"

namespace
{
CUnicodeString QueuePath()
{
    return GetLogFolderFilePath(LogQueueFileName);
}

// Opens the queue for writing, alone, keeping its content; the log folder is made when missing.
void OpenForWriting(CFile& file)
{
    FileSystem::CreateFolder(GetLogFolderPath());
    file.Open(QueuePath(), CFile::OpenWrite | CFile::OpenCreate | CFile::OpenNoTruncate | CFile::ShareExclusive);
}

void StoreRecords(CFile& file, const CArray<CLogRecord>& records)
{
    CArchive archive(file, CArchive::Store);
    for (const CLogRecord& record : records)
        record.Store(archive);
    // Closed before the callers close the file, because the archive writes into that file.
    archive.Close();
}
} // namespace

void CLogRecord::Store(CArchive& archive) const
{
    // Order and widths must match Load exactly: the file holds no tags or record lengths, so one
    // field out of step would shift the reading of all that follows.
    archive.WriteString(text);
    archive.WriteBool(error);
    archive.WriteUInt64(time);
    archive.WriteInt32(number1);
    archive.WriteInt32(number2);
    archive.WriteInt32(number3);
}

void CLogRecord::Load(CArchive& archive)
{
    text = archive.ReadString();
    error = archive.ReadBool();
    time = archive.ReadUInt64();
    number1 = archive.ReadInt32();
    number2 = archive.ReadInt32();
    number3 = archive.ReadInt32();
}

void LoadLogQueue(CArray<CLogRecord>& queue)
{
    try {
        CFile file(QueuePath(), CFile::OpenRead | CFile::ShareDenyWrite);
        CArchive archive(file, CArchive::Load);
        while (!archive.IsAtEnd()) {
            // Filled apart from the queue, so that a record that breaks off halfway is not added,
            // while the ones read before it stay.
            CLogRecord record;
            record.Load(archive);
            queue.Add(std::move(record));
        }
    } catch (const CException&) {
    }
}

void SaveLogQueue(const CArray<CLogRecord>& queue)
{
    try {
        CFile file;
        OpenForWriting(file);
        // Emptied only once the lock is held, so that a reader never sees the file cut under it.
        file.SetLength(0);
        StoreRecords(file, queue);
        file.Close();
    } catch (const CException&) {
    }
}

void AppendToLogQueue(const CLogRecord& record)
{
    try {
        CFile file;
        OpenForWriting(file);
        // The open keeps the content, so without this step the new record would be written over
        // the oldest one.
        file.SeekToEnd();
        StoreRecords(file, CArray<CLogRecord>{record});
        file.Close();
    } catch (const CException&) {
    }
}
