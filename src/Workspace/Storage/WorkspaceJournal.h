#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Services/Text/XmlSerialize.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// An append-only file beside the workspace file that holds the changes saved since the workspace file was
// last written whole, one record per save. It starts with the size and checksum of the workspace file it
// follows, so that a journal whose changes a later whole write already holds (the file was written, the
// crash came before the journal was removed) is recognised and never applied again. Each record carries
// its length, the checksum of the record before it (the first one that of the journal's start) and its own
// checksum, so that a record that is damaged, missing, repeated or out of place is found.
//
// Only the end of the journal can be torn by a crash: the last record cut short, or bytes that the file
// grew by and that never got their content (zeros). Such an end is passed over. Anything else that does
// not read is damage: the records before it are read and the journal is reported damaged.
//
// A whole write of the workspace file sets the journal aside before it replaces the file, and removes it
// after. A journal found under its own name therefore always follows the file, and one that does not is
// damage (the file changed under it); a journal set aside that does not follow the file is one that a
// whole write already holds.
class CWorkspaceJournal
{
public:
    // The journal of the workspace file at that path, and where a whole write sets it aside.
    static CUnicodeString PathFor(const CUnicodeString& workspacePath);
    static CUnicodeString SetAsidePathFor(const CUnicodeString& workspacePath);
    // The journal that a start reads: the one under its own name, else one set aside that is there.
    static CUnicodeString FoundPathFor(const CUnicodeString& workspacePath);

    struct CReading
    {
        // The records in the order they were appended, up to the first torn or damaged one.
        QList<QByteArray> Records;
        // What is damaged, for the operator; empty when the journal reads to its end or only its end is
        // torn.
        CUnicodeString Damage;
        // The journal's start names the file of those bytes.
        bool Follows = false;
    };
    // The journal that follows the workspace file of those bytes; no records when there is no journal or
    // it follows another version of the file.
    static CReading Read(const CUnicodeString& workspacePath, const QByteArray& fileBytes);
    static QList<QByteArray> ReadRecords(const CUnicodeString& workspacePath, const QByteArray& fileBytes)
    {
        return Read(workspacePath, fileBytes).Records;
    }

    // Applies the records to the document read from the workspace file: it becomes the document that a
    // whole write would have made at the last record applied. A document without a root (an empty file)
    // starts as an empty root of the records' name. A record that does not fit the ones before it ends the
    // replay; the result is the number of records applied.
    static qsizetype Replay(const CXmlDocumentPtr& document, const QList<QByteArray>& records);
    // Reads the workspace file and replays its journal; false when the file cannot be read or is not well
    // formed. A missing file is an empty one, read only with a journal that starts from an empty file.
    // damage, when given, tells what of the journal is damaged (empty when nothing is).
    static bool LoadWithJournal(const CXmlDocumentPtr& document, const CUnicodeString& workspacePath,
                                CUnicodeString* damage = nullptr);

    // Before the workspace file is written whole: the journal is set aside, on the disk. A failure is
    // said in the log; the write goes on.
    void SetAside(const CUnicodeString& workspacePath);
    // Notes the workspace file just written whole with these bytes; the journal of the earlier file is
    // removed and the next Append starts a new one.
    void Restart(const CUnicodeString& workspacePath, const QByteArray& fileBytes);
    // Whether Append may follow: the file noted by Restart is still the file at its path (nobody replaced
    // it) and no append has failed since.
    bool Follows() const;
    // Bytes written to the journal, its start included, and the records appended.
    int64_t GetSize() const { return m_size; }
    int32_t GetRecordCount() const { return m_recordCount; }
    // Appends a record and puts it on the disk, with the files written before it, before returning. A
    // failure throws (naming the workspace file) and ends the journal: the next save must write the
    // workspace file whole.
    void Append(const QByteArray& record);
    // Forgets the file noted by Restart.
    void Close();

    CWorkspaceJournal() = default;
    CWorkspaceJournal(const CWorkspaceJournal&) = delete;
    CWorkspaceJournal& operator=(const CWorkspaceJournal&) = delete;
    ~CWorkspaceJournal() { Close(); }

private:
    // What tells whether the workspace file was replaced since Restart.
    struct CFileStamp
    {
        uint64_t Device = 0;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t WriteSeconds = 0;
        int64_t WriteNanoseconds = 0;
        bool operator==(const CFileStamp&) const = default;
    };
    static bool StampOf(const CUnicodeString& path, CFileStamp& stamp);
    void Open();
    // The journal is off until the next whole write of the workspace file: said in the log.
    void LogJournalOff(const CUnicodeString& reason) const;
    static void LogNotSetAside(const CUnicodeString& workspacePath, const CUnicodeString& reason);

    // Failures to write the journal are told as failures to save the workspace file.
    CUnicodeString m_workspacePath;
    QByteArray m_header;
    // The checksum that the next record names as the one before it.
    uint32_t m_lastChecksum = 0;
    CFileStamp m_stamp;
    bool m_following = false;
    int m_fd = -1;
    int64_t m_size = 0;
    int32_t m_recordCount = 0;
};
