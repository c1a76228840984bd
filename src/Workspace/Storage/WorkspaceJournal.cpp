#include "Workspace/Storage/WorkspaceJournal.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/Log/Log.h"
#include "Services/Text/XmlFileBuffer.h"
#include "Workspace/Storage/ItemSaveState.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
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
constexpr char kMagic[8] = {'P', 'Y', 'J', 'O', 'U', 'R', '4', '\n'};
// The journal's start: the magic, the size and checksum of the workspace file, and the checksum of these.
constexpr int kHeaderSize = 24;
// A record's length, the checksum of the record before it, the checksum of these two, and the checksum of
// all three with the record's bytes.
constexpr int kRecordHeaderSize = 16;

// The form of the journal before records named the record before them: the magic, the workspace file's
// size and checksum; each record its length and the checksum of its bytes.
constexpr char kFormerMagic[8] = {'P', 'Y', 'J', 'O', 'U', 'R', '3', '\n'};
constexpr int kFormerRecordHeaderSize = 8;

// The checksum of the bytes; from: the checksum of the bytes before them, which it goes on from.
uint32_t Checksum(const char* data, int64_t size, uint32_t from = 0)
{
    return uint32_t(::crc32_z(from, reinterpret_cast<const Bytef*>(data), size_t(size)));
}

void AppendUint(QByteArray& bytes, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

uint32_t ReadUint32(const char* data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The start of the journal of the workspace file of these bytes: the file's size and checksum stand for
// the version of the file the records build on.
QByteArray FileBinding(const char (&magic)[8], const QByteArray& fileBytes)
{
    QByteArray binding(magic, sizeof(magic));
    AppendUint(binding, uint64_t(fileBytes.size()), 8);
    AppendUint(binding, Checksum(fileBytes.constData(), fileBytes.size()), 4);
    return binding;
}

QByteArray Header(const QByteArray& fileBytes)
{
    QByteArray header = FileBinding(kMagic, fileBytes);
    AppendUint(header, Checksum(header.constData(), header.size()), 4);
    return header;
}

// What the first record names as the record before it.
uint32_t HeaderChecksum(const QByteArray& header)
{
    return ReadUint32(header.constData() + kHeaderSize - 4);
}

// Bytes that a file grew by when the crash came before their content reached the disk.
bool IsZeros(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

CUnicodeString RecordDamage(const char* messageId, qsizetype index)
{
    return Messages::Format(QString::fromLatin1(messageId), {QString::number(index + 1)});
}

// Where the zeros that end the journal begin (its size when it ends otherwise).
int64_t ZerosAtTheEnd(const QByteArray& content)
{
    int64_t start = content.size();
    while (start > 0 && content.at(qsizetype(start - 1)) == 0)
        --start;
    return start;
}

// Reads the records from `at` on into the reading; a torn end ends them silently, damage with its reason.
// A record that fails its checks is torn when the zeros that end the journal begin inside it: the file
// grew by it, and the crash came before all of its bytes reached the disk.
void ReadRecordsFrom(const QByteArray& content, int64_t at, uint32_t previous, CWorkspaceJournal::CReading& reading)
{
    const int64_t zeros = ZerosAtTheEnd(content);
    for (; at < content.size();) {
        const QByteArrayView rest = QByteArrayView(content).sliced(at);
        if (rest.size() < kRecordHeaderSize || IsZeros(rest))
            return;
        const uint32_t length = ReadUint32(rest.data());
        const uint32_t named = ReadUint32(rest.data() + 4);
        const uint32_t headChecksum = ReadUint32(rest.data() + 8);
        const uint32_t checksum = ReadUint32(rest.data() + 12);
        const qsizetype index = reading.Records.size();
        if (Checksum(rest.data(), 8) != headChecksum) {
            if (zeros >= at + kRecordHeaderSize)
                reading.Damage = RecordDamage("MSG_PY_JOURNAL_RECORD_DAMAGED", index);
            return;
        }
        if (named != previous) {
            reading.Damage = RecordDamage("MSG_PY_JOURNAL_RECORD_OUT_OF_PLACE", index);
            return;
        }
        if (int64_t(length) > rest.size() - kRecordHeaderSize)
            return;
        if (Checksum(rest.data() + kRecordHeaderSize, length, headChecksum) != checksum) {
            if (zeros >= at + kRecordHeaderSize + int64_t(length))
                reading.Damage = RecordDamage("MSG_PY_JOURNAL_RECORD_DAMAGED", index);
            return;
        }
        reading.Records.append(content.mid(at + kRecordHeaderSize, length));
        previous = checksum;
        at += kRecordHeaderSize + length;
    }
}

void ReadFormerRecordsFrom(const QByteArray& content, int64_t at, CWorkspaceJournal::CReading& reading)
{
    const int64_t zeros = ZerosAtTheEnd(content);
    for (; at < content.size();) {
        const QByteArrayView rest = QByteArrayView(content).sliced(at);
        if (rest.size() < kFormerRecordHeaderSize || IsZeros(rest))
            return;
        const uint32_t length = ReadUint32(rest.data());
        const uint32_t checksum = ReadUint32(rest.data() + 4);
        if (int64_t(length) > rest.size() - kFormerRecordHeaderSize)
            return;
        if (Checksum(rest.data() + kFormerRecordHeaderSize, length) != checksum) {
            if (zeros >= at + kFormerRecordHeaderSize + int64_t(length))
                reading.Damage = RecordDamage("MSG_PY_JOURNAL_RECORD_DAMAGED", reading.Records.size());
            return;
        }
        reading.Records.append(content.mid(at + kFormerRecordHeaderSize, length));
        at += kFormerRecordHeaderSize + length;
    }
}

void WriteAll(int fd, const QByteArray& bytes, const CUnicodeString& path)
{
    for (int64_t written = 0; written < bytes.size();) {
        const ssize_t result = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            FileSystem::ThrowSystemError(errno, path);
        written += result;
    }
}

void SyncDescriptor(int fd, bool folder, const CUnicodeString& path)
{
    // Some file systems cannot sync a folder; the entry is then as durable as they make it.
    if ((folder ? ::fsync(fd) : ::fdatasync(fd)) < 0 && errno != EINVAL && errno != EROFS)
        FileSystem::ThrowSystemError(errno, path);
}

void SyncFolderOf(const CUnicodeString& path)
{
    const CUnicodeString folder = FileSystem::GetDrivePath(path);
    const int fd =
        ::open(QFile::encodeName(folder.isEmpty() ? u"."_s : folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// An item as the records replayed so far leave it: the element that holds its own part, and its children
// by their slots. The children of an element written whole are read from it when a record first changes
// them.
class CReplayedItem
{
public:
    explicit CReplayedItem(CXmlElement element) : m_element(element) {}

    // Whether the changes of the record's "Items" element fit the item: what they remove or change is
    // there. Reads the children of the items they change.
    bool Fits(CXmlElement items)
    {
        ReadChildren();
        std::set<int64_t> removed;
        for (CXmlElement entry : items.children()) {
            const std::string_view name = entry.name();
            const pugi::xml_attribute slotAttribute = entry.attribute("Slot");
            const int64_t slot = slotAttribute.as_llong();
            if (!slotAttribute || (name != "Item" && (!m_children.contains(slot) || removed.contains(slot))))
                return false;
            if (name == "Removed")
                removed.insert(slot);
            else if (name == "Changed" && !(entry.child("Items") && m_children[slot]->Fits(entry.child("Items"))))
                return false;
            else if (name != "Item" && name != "Changed")
                return false;
        }
        return true;
    }

    // Applies the changes of a record that fits: the element holds the item's own part from then on.
    void Apply(CXmlElement element, CXmlElement items)
    {
        m_element = element;
        for (CXmlElement entry : items.children()) {
            const std::string_view name = entry.name();
            const int64_t slot = entry.attribute("Slot").as_llong();
            if (name == "Removed")
                m_children.erase(slot);
            else if (name == "Item")
                m_children[slot] = std::make_unique<CReplayedItem>(entry);
            else
                m_children[slot]->Apply(entry, entry.child("Items"));
        }
    }

    // Writes the item into the empty element as a whole write would.
    void Write(CXmlElement target) const
    {
        for (const pugi::xml_attribute attribute : m_element.attributes()) {
            if (attribute.name() != std::string_view("Slot"))
                target.append_copy(attribute);
        }
        for (const CXmlNode node : m_element.children()) {
            if (!m_read || node.type() != pugi::node_element || node.name() != std::string_view("Items"))
                target.append_copy(node);
            else if (!m_children.empty())
                WriteChildren(target.append_child("Items"));
        }
    }

private:
    void ReadChildren()
    {
        if (m_read)
            return;
        m_read = true;
        int64_t slot = 0;
        for (CXmlElement item : m_element.child("Items").children("Item")) {
            m_children.emplace(slot, std::make_unique<CReplayedItem>(item));
            slot += CItemSaveState::SlotStep;
        }
    }

    void WriteChildren(CXmlElement items) const
    {
        for (const auto& [slot, child] : m_children)
            child->Write(items.append_child("Item"));
    }

    CXmlElement m_element;
    bool m_read = false;
    std::map<int64_t, std::unique_ptr<CReplayedItem>> m_children;
};
} // namespace

CUnicodeString CWorkspaceJournal::PathFor(const CUnicodeString& workspacePath)
{
    return workspacePath + u".journal"_s;
}

CUnicodeString CWorkspaceJournal::SetAsidePathFor(const CUnicodeString& workspacePath)
{
    return PathFor(workspacePath) + u".old"_s;
}

CUnicodeString CWorkspaceJournal::FoundPathFor(const CUnicodeString& workspacePath)
{
    const CUnicodeString own = PathFor(workspacePath);
    const CUnicodeString setAside = SetAsidePathFor(workspacePath);
    return !QFile::exists(own) && QFile::exists(setAside) ? setAside : own;
}

CWorkspaceJournal::CReading CWorkspaceJournal::Read(const CUnicodeString& workspacePath, const QByteArray& fileBytes)
{
    const CUnicodeString path = FoundPathFor(workspacePath);
    QFile file(path);
    if (!file.exists())
        return {};
    CReading reading;
    if (!file.open(QIODevice::ReadOnly)) {
        reading.Damage = Messages::Format(u"MSG_PY_JOURNAL_UNREADABLE"_s, {file.errorString()});
        return reading;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reading.Damage = Messages::Format(u"MSG_PY_JOURNAL_UNREADABLE"_s, {file.errorString()});
        return reading;
    }
    // The start is written whole before any record: one cut short is a crash while it was written.
    const QByteArrayView magic(kMagic, sizeof(kMagic));
    if (IsZeros(content) || (content.size() < kHeaderSize &&
                             magic.startsWith(content.first(std::min(content.size(), qsizetype(sizeof(kMagic)))))))
        return {};
    if (content.startsWith(QByteArrayView(kFormerMagic, sizeof(kFormerMagic)))) {
        const QByteArray header = FileBinding(kFormerMagic, fileBytes);
        reading.Follows = content.startsWith(header);
        if (reading.Follows)
            ReadFormerRecordsFrom(content, header.size(), reading);
        return reading;
    }
    if (content.size() < kHeaderSize || !content.startsWith(magic) ||
        Checksum(content.constData(), kHeaderSize - 4) != HeaderChecksum(content)) {
        // Zeros from inside the start on: the crash came while it was written.
        if (ZerosAtTheEnd(content) >= kHeaderSize)
            reading.Damage = Messages::Text(u"MSG_PY_JOURNAL_START_DAMAGED"_s);
        return reading;
    }
    const QByteArray header = Header(fileBytes);
    reading.Follows = content.startsWith(header);
    if (reading.Follows)
        ReadRecordsFrom(content, header.size(), HeaderChecksum(header), reading);
    else if (path == PathFor(workspacePath))
        // Only a whole write replaces the file, and it sets the journal aside first: the file changed
        // under its journal.
        reading.Damage = Messages::Text(u"MSG_PY_JOURNAL_FILE_CHANGED"_s);
    return reading;
}

qsizetype CWorkspaceJournal::Replay(const CXmlDocumentPtr& document, const QList<QByteArray>& records)
{
    if (records.isEmpty())
        return 0;
    CXmlElement fileRoot = document->document_element();
    if (!fileRoot) {
        const CXmlDocumentPtr first = CreateXmlDocument();
        if (!LoadXmlDocumentBytes(first, records.first()) || !first->document_element())
            return 0;
        fileRoot = document->append_child(first->document_element().name());
    }
    // The records applied so far hold the elements that the tree points to.
    std::vector<CXmlDocumentPtr> applied;
    CReplayedItem root(fileRoot);
    for (const QByteArray& bytes : records) {
        const CXmlDocumentPtr record = CreateXmlDocument();
        if (!LoadXmlDocumentBytes(record, bytes))
            break;
        const CXmlElement recordRoot = record->document_element();
        const CXmlElement items = recordRoot.child("Items");
        if (recordRoot.name() != std::string_view(fileRoot.name()) || !items || !root.Fits(items))
            break;
        root.Apply(recordRoot, items);
        applied.push_back(record);
    }
    if (applied.empty())
        return 0;

    const CXmlDocumentPtr result = CreateXmlDocument();
    root.Write(result->append_child(fileRoot.name()));
    document->reset(*result);
    return qsizetype(applied.size());
}

bool CWorkspaceJournal::LoadWithJournal(const CXmlDocumentPtr& document, const CUnicodeString& workspacePath,
                                        CUnicodeString* damage)
{
    QFile file(workspacePath);
    // The file is parsed where it was read; the journal's binding to it is checked before.
    CXmlFileBuffer bytes;
    if (file.exists() && (!file.open(QIODevice::ReadOnly) || !bytes.Read(file)))
        return false;
    CReading reading = Read(workspacePath, bytes.Bytes());
    if (bytes.Bytes().isEmpty() ? !reading.Follows : !bytes.Load(*document))
        return false;
    const qsizetype applied = Replay(document, reading.Records);
    if (applied < reading.Records.size())
        reading.Damage = RecordDamage("MSG_PY_JOURNAL_RECORD_UNFIT", applied);
    if (damage)
        *damage = reading.Damage;
    return true;
}

bool CWorkspaceJournal::StampOf(const CUnicodeString& path, CFileStamp& stamp)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) < 0)
        return false;
    stamp = {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size), int64_t(info.st_mtim.tv_sec),
             int64_t(info.st_mtim.tv_nsec)};
    return true;
}

void CWorkspaceJournal::SetAside(const CUnicodeString& workspacePath)
{
    Close();
    const CUnicodeString path = PathFor(workspacePath);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(SetAsidePathFor(workspacePath)).constData()) <
        0) {
        if (errno != ENOENT)
            LogNotSetAside(workspacePath, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    try {
        // The journal's new name is on the disk before the file that replaces the one it follows.
        SyncFolderOf(workspacePath);
    } catch (const CException& e) {
        LogNotSetAside(workspacePath, e.GetMessage());
    }
}

void CWorkspaceJournal::LogNotSetAside(const CUnicodeString& workspacePath, const CUnicodeString& reason)
{
    WriteLogRecord(Messages::Format(u"MSG_PY_LOG_JOURNAL_NOT_SET_ASIDE"_s, {workspacePath, reason}), {}, true, true);
}

void CWorkspaceJournal::Restart(const CUnicodeString& workspacePath, const QByteArray& fileBytes)
{
    Close();
    m_workspacePath = workspacePath;
    // A journal of the earlier file would be passed over at the next start; it goes so that nothing
    // reads it. One that stays keeps the journal off: every save writes the file whole.
    for (const CUnicodeString& path : {PathFor(workspacePath), SetAsidePathFor(workspacePath)}) {
        if (::unlink(QFile::encodeName(path).constData()) < 0 && errno != ENOENT) {
            LogJournalOff(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    }
    m_header = Header(fileBytes);
    m_lastChecksum = HeaderChecksum(m_header);
    m_following = StampOf(workspacePath, m_stamp);
}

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
    m_fd = fd;
    WriteAll(m_fd, m_header, m_workspacePath);
    // The journal's name must survive a crash as well as its content.
    SyncDescriptor(m_fd, false, m_workspacePath);
    SyncFolderOf(m_workspacePath);
    m_size = m_header.size();
}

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
        AppendUint(bytes, m_lastChecksum, 4);
        const uint32_t headChecksum = Checksum(bytes.constData(), 8);
        const uint32_t checksum = Checksum(record.constData(), record.size(), headChecksum);
        AppendUint(bytes, headChecksum, 4);
        AppendUint(bytes, checksum, 4);
        bytes.append(record);
        WriteAll(m_fd, bytes, m_workspacePath);
        SyncDescriptor(m_fd, false, m_workspacePath);
        m_lastChecksum = checksum;
        m_size += bytes.size();
        ++m_recordCount;
    } catch (const CException& e) {
        Close();
        LogJournalOff(e.GetMessage());
        throw;
    } catch (...) {
        Close();
        LogJournalOff({});
        throw;
    }
}

void CWorkspaceJournal::LogJournalOff(const CUnicodeString& reason) const
{
    WriteLogRecord(Messages::Format(u"MSG_PY_LOG_JOURNAL_OFF"_s, {m_workspacePath, reason}), {}, true, true);
}

void CWorkspaceJournal::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_following = false;
    m_size = 0;
    m_recordCount = 0;
}
