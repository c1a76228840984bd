/*
 * Keeps a journal beside a workspace file, so that a save can append a record instead of writing
 * the file whole. The journal begins with a header bound to the exact bytes of that file, followed
 * by records framed with length and checksum. On loading, the file is parsed, the matching records
 * are read and replayed in order, and the document takes over the result. For saving, Restart must
 * first tie the object to a file; the journal is then created by the first Append. A failure while
 * appending ends the following, and only another Restart begins it again.
 */
#include "Workspace/WorkspaceJournal.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"

#include <QFile>

#include <string_view>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace
{
constexpr char kMagic[8] = {'P', 'Y', 'J', 'O', 'U', 'R', '2', '\n'};
// Four bytes of length and four of checksum come before the content of a record.
constexpr int kRecordHeaderSize = 8;

uint32_t Checksum(const char* data, int64_t size)
{
    return uint32_t(::crc32_z(::crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(data), size_t(size)));
}

void AppendUint(QByteArray& bytes, uint64_t value, int size)
{
    // The low byte goes first whatever the byte order of the machine: 0x0102 in 4 bytes becomes 02
    // 01 00 00.
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

uint32_t ReadUint32(const char* data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // The bytes are taken as unsigned, since a negative char would spread its sign over the higher
    // bits.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The start of the journal of the workspace file of these bytes: the file's size and checksum stand for
// the version of the file the records build on.
QByteArray Header(const QByteArray& fileBytes)
{
    QByteArray header(kMagic, sizeof(kMagic));
    AppendUint(header, uint64_t(fileBytes.size()), 8);
    AppendUint(header, Checksum(fileBytes.constData(), fileBytes.size()), 4);
    return header;
}

void WriteAll(int fd, const QByteArray& bytes, const CUnicodeString& path)
{
    // One write may take only a part of the bytes, so the loop goes on from where the last one
    // stopped and repeats a call that a signal interrupted.
    for (int64_t written = 0; written < bytes.size();) {
        const ssize_t result = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            FileSystem::ThrowSystemError(errno, path);
        written += result;
    }
}

// For a file fdatasync is enough: it leaves out times but does flush a changed size, without which
// the new data could not be read back.
void SyncDescriptor(int fd, bool folder, const CUnicodeString& path)
{
    // Some file systems cannot sync a folder; the entry is then as durable as they make it.
    if ((folder ? ::fsync(fd) : ::fdatasync(fd)) < 0 && errno != EINVAL && errno != EROFS)
        FileSystem::ThrowSystemError(errno, path);
}

void SyncFolderOf(const CUnicodeString& path)
{
    // A bare file name has no folder part and lies in the current folder.
    const CUnicodeString folder = FileSystem::GetDrivePath(path);
    const int fd = ::open(QFile::encodeName(folder.isEmpty() ? u"."_s : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        FileSystem::ThrowSystemError(errno, path);
    try {
        SyncDescriptor(fd, true, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}
} // namespace

CUnicodeString CWorkspaceJournal::PathFor(const CUnicodeString& workspacePath)
{
    return workspacePath + u".journal"_s;
}

// A missing journal, or one whose header belongs to other file bytes, gives an empty list and no
// error.
QList<QByteArray> CWorkspaceJournal::ReadRecords(const CUnicodeString& workspacePath, const QByteArray& fileBytes)
{
    QFile file(PathFor(workspacePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    const QByteArray header = Header(fileBytes);
    if (!content.startsWith(header))
        return {};
    QList<QByteArray> records;
    // The header takes 20 bytes, so a first record of 100 bytes fills offsets 20 to 127 and the
    // next one starts at 128. A record cut short or with a wrong checksum ends the reading: the
    // ones before it count, and those after it are dropped because each builds on its predecessor.
    for (int64_t at = header.size(); content.size() - at >= kRecordHeaderSize;) {
        const uint32_t length = ReadUint32(content.constData() + at);
        const uint32_t checksum = ReadUint32(content.constData() + at + 4);
        at += kRecordHeaderSize;
        if (int64_t(length) > content.size() - at || Checksum(content.constData() + at, length) != checksum)
            break;
        records.append(content.mid(at, length));
        at += length;
    }
    return records;
}

// Each record describes the whole workspace: its own elements, and under Items the full list of
// batches in order. An Item brings a batch's content, while a Same takes a run out of the list
// that the previous record left. From the batches A B C D, the entries Same From=0 Count=2, Item
// X, Same From=3 Count=1 make A B X D. The first record that does not parse or fit ends the
// replay, and the state before it stands.
void CWorkspaceJournal::Replay(const CXmlDocumentPtr& document, const QList<QByteArray>& records)
{
    const CXmlElement fileRoot = document->document_element();
    if (records.isEmpty() || !fileRoot)
        return;
    // The records applied so far hold the elements that the batches point to.
    std::vector<CXmlDocumentPtr> applied;
    CXmlElement root = fileRoot;
    std::vector<CXmlElement> batches;
    for (CXmlElement item : root.child("Items").children("Item"))
        batches.push_back(item);
    for (const QByteArray& bytes : records) {
        const CXmlDocumentPtr record = CreateXmlDocument();
        if (!LoadXmlDocumentBytes(record, bytes))
            break;
        const CXmlElement recordRoot = record->document_element();
        const CXmlElement items = recordRoot.child("Items");
        if (recordRoot.name() != std::string_view(fileRoot.name()) || !items)
            break;
        // The new list is built apart, so that a record found unfit halfway leaves the former list
        // whole.
        std::vector<CXmlElement> next;
        bool fits = true;
        for (CXmlElement entry : items.children()) {
            if (entry.name() == std::string_view("Item")) {
                next.push_back(entry);
                continue;
            }
            // A missing attribute reads as -1 and so fails the test below.
            const int64_t from = entry.attribute("From").as_llong(-1);
            const int64_t count = entry.attribute("Count").as_llong(-1);
            if (entry.name() != std::string_view("Same") || from < 0 || count < 1 ||
                from + count > int64_t(batches.size())) {
                fits = false;
                break;
            }
            next.insert(next.end(), batches.begin() + from, batches.begin() + from + count);
        }
        if (!fits)
            break;
        batches = std::move(next);
        root = recordRoot;
        applied.push_back(record);
    }
    if (applied.empty())
        return;

    // The result is built in a document of its own, because batches may still point into the
    // loaded document, which the reset at the end clears.
    const CXmlDocumentPtr result = CreateXmlDocument();
    CXmlElement resultRoot = result->append_copy(root);
    CXmlElement items = resultRoot.child("Items");
    // The copied root brings the Items of its own record, Same entries included; the resolved
    // batches take their place.
    while (items.first_child())
        items.remove_child(items.first_child());
    for (const CXmlElement& batch : batches)
        items.append_copy(batch);
    // A whole write leaves out the element of a workspace without batches.
    if (batches.empty())
        resultRoot.remove_child(items);
    document->reset(*result);
}

// The journal is matched against the very bytes that were parsed, not against a second reading of
// the file. A missing or foreign journal does not make the load fail; the document then stays as
// the file has it.
bool CWorkspaceJournal::LoadWithJournal(const CXmlDocumentPtr& document, const CUnicodeString& workspacePath)
{
    QFile file(workspacePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || !LoadXmlDocumentBytes(document, bytes))
        return false;
    Replay(document, ReadRecords(workspacePath, bytes));
    return true;
}

// Device and inode reveal a file replaced by another of the same name; size and modification time
// reveal one rewritten in place.
bool CWorkspaceJournal::StampOf(const CUnicodeString& path, CFileStamp& stamp)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) < 0)
        return false;
    stamp = {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size), int64_t(info.st_mtim.tv_sec),
             int64_t(info.st_mtim.tv_nsec)};
    return true;
}

void CWorkspaceJournal::Restart(const CUnicodeString& workspacePath, const QByteArray& fileBytes)
{
    // This also clears m_following, so that the early return below leaves the object following
    // nothing and Append refuses to write.
    Close();
    m_workspacePath = workspacePath;
    // A journal of the earlier file would be passed over at the next start; it goes so that nothing
    // reads it.
    if (::unlink(QFile::encodeName(PathFor(workspacePath)).constData()) < 0 && errno != ENOENT)
        return;
    m_header = Header(fileBytes);
    m_following = StampOf(workspacePath, m_stamp);
}

// Compares the file as it is now with the stamp taken in Restart, so a file changed or replaced
// since then is no longer followed.
bool CWorkspaceJournal::Follows() const
{
    CFileStamp stamp;
    return m_following && StampOf(m_workspacePath, stamp) && stamp == m_stamp;
}

void CWorkspaceJournal::Open()
{
    const CUnicodeString path = PathFor(m_workspacePath);
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        FileSystem::ThrowSystemError(errno, m_workspacePath);
    // Kept before the first write, so that the Close in Append's handler releases the descriptor
    // if a later step throws.
    m_fd = fd;
    WriteAll(m_fd, m_header, m_workspacePath);
    // The journal's name must survive a crash as well as its content.
    SyncDescriptor(m_fd, false, m_workspacePath);
    SyncFolderOf(m_workspacePath);
    m_size = m_header.size();
}

// Returns only when the record has been synced, and throws when no file is followed. The journal
// is opened here and not in Restart, so a workspace that is never saved again gets none.
void CWorkspaceJournal::Append(const QByteArray& record)
{
    if (!m_following)
        FileSystem::ThrowSystemError(EBADF, m_workspacePath);
    try {
        // What the record names (page files) is on the disk before the record.
        FileSystem::SyncWrittenFiles();
        if (m_fd < 0)
            Open();
        QByteArray bytes;
        AppendUint(bytes, uint32_t(record.size()), 4);
        AppendUint(bytes, Checksum(record.constData(), record.size()), 4);
        bytes.append(record);
        WriteAll(m_fd, bytes, m_workspacePath);
        SyncDescriptor(m_fd, false, m_workspacePath);
        // The frame counts too: a record of 100 bytes adds 108.
        m_size += bytes.size();
        ++m_recordCount;
    } catch (...) {
        // A failed write may leave half a record at the end. Nothing may be appended behind it,
        // since ReadRecords stops there and would never reach the later records.
        Close();
        throw;
    }
}

// Ends the following as well as the descriptor, and may be called when nothing is open. The
// journal file itself stays on the disk.
void CWorkspaceJournal::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_following = false;
    m_size = 0;
    m_recordCount = 0;
}
