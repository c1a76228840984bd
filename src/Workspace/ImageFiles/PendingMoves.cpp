/*
 * Keeps one record per path for files whose move is not finished, and writes them to and reads
 * them from the workspace's XML. A record being handed over lies beside the list: BeginHandOver
 * stores it, NotePageIn ties it to the page item that arrived, and Serialize writes it in place of
 * the listed record once hasPage finds that item. Nothing here moves it into the list; that takes
 * a call of Add.
 */
#include "Workspace/ImageFiles/PendingMoves.h"

#include "Platform/Objects/FileSystem.h"

#include <algorithm>
#include <functional>
#include <iterator>

using namespace Qt::StringLiterals;

void CPendingMoves::Add(const CRecord& record)
{
    // Removing the old record first keeps paths unique, which lets Forget and Find stop at the
    // first match.
    Forget(record.Path);
    m_records.Add(record);
}

bool CPendingMoves::Forget(const CUnicodeString& path)
{
    for (int32_t i = 0; i < m_records.GetSize(); ++i) {
        if (m_records[i].Path == path) {
            m_records.DeleteAt(i);
            return true;
        }
    }
    return false;
}

// The pointer leads into m_records, so it must not be kept across a call that adds or removes
// records.
const CPendingMoves::CRecord* CPendingMoves::Find(const CUnicodeString& path) const
{
    for (const CRecord& record : m_records) {
        if (record.Path == path)
            return &record;
    }
    return nullptr;
}

bool CPendingMoves::ForgetMissingFiles()
{
    bool forgot = false;
    // Runs from the end, so that a deletion shifts only records already looked at.
    for (int32_t i = m_records.GetSize() - 1; i >= 0; --i) {
        if (!FileSystem::Exists(m_records[i].Path)) {
            m_records.DeleteAt(i);
            forgot = true;
        }
    }
    return forgot;
}

void CPendingMoves::BeginHandOver(const CRecord& record, int32_t pageId)
{
    m_handOver = CHandOver{record, pageId};
}

void CPendingMoves::NotePageIn(int32_t pageId, int32_t pageItemId)
{
    // Only the first page that arrives with the identifier is noted; a later call with the same
    // identifier changes nothing.
    if (m_handOver && m_handOver->PageItemId == -1 && m_handOver->PageId == pageId)
        m_handOver->PageItemId = pageItemId;
}

void CPendingMoves::Serialize(CXmlElement root, bool reading, const std::function<bool(int32_t pageItemId)>& hasPage)
{
    if (!reading) {
        // All three must hold: a hand-over is open, its page has come in, and that page is still
        // in the workspace. Otherwise the listed record is written as it stands.
        const CRecord* handedOver = m_handOver && m_handOver->PageItemId != -1 && hasPage(m_handOver->PageItemId)
                                        ? &m_handOver->Record
                                        : nullptr;
        if (m_records.IsEmpty() && !handedOver)
            return;
        const CXmlElement list = GetOrCreateChildElement(root, false, u"PendingMoves"_s);
        const auto write = [&list](const CRecord& record) {
            const CXmlElement file = GetOrCreateChildElement(list, false, u"File"_s);
            SetXmlAttribute(file, u"Path"_s, record.Path);
            SetXmlAttribute(file, u"Device"_s, QString::number(record.Identity.Device));
            SetXmlAttribute(file, u"Inode"_s, QString::number(record.Identity.Inode));
            SetXmlAttribute(file, u"Size"_s, QString::number(record.Identity.Size));
            SetXmlAttribute(file, u"Modified"_s, QString::number(record.Identity.ModifiedNanoseconds));
            SetXmlAttribute(file, u"Digest"_s, QString::fromLatin1(record.Digest.toHex()));
            if (record.NextPage != -1)
                SetXmlAttribute(file, u"NextPage"_s, QString::number(record.NextPage));
            if (record.HalvesTaken != 0)
                SetXmlAttribute(file, u"Halves"_s, QString::number(record.HalvesTaken));
        };
        // The handed-over record replaces the listed one of its path. With NextPage 2 in the list
        // and 3 handed over, a save writes 2 before the page is in and 3 after, and never both.
        for (const CRecord& record : m_records) {
            if (!handedOver || record.Path != handedOver->Path)
                write(record);
        }
        if (handedOver)
            write(*handedOver);
        return;
    }

    // The list is emptied before the element is looked for, so a workspace without one ends with
    // no records.
    m_records.DeleteAt(0, m_records.GetSize());
    const CXmlElement list = GetOrCreateChildElement(root, true, u"PendingMoves"_s);
    if (!list)
        return;
    for (CXmlElement file : list.children("File")) {
        // An attribute that is left out reads as the value given.
        const auto text = [&file](const CUnicodeString& name, const CUnicodeString& absent = {}) {
            return GetXmlAttribute(file, name).value_or(absent);
        };
        CRecord record;
        bool valid[6] = {};
        record.Path = text(u"Path"_s);
        record.Identity.Device = text(u"Device"_s).toULongLong(&valid[0]);
        record.Identity.Inode = text(u"Inode"_s).toULongLong(&valid[1]);
        record.Identity.Size = text(u"Size"_s).toLongLong(&valid[2]);
        record.Identity.ModifiedNanoseconds = text(u"Modified"_s).toLongLong(&valid[3]);
        record.Digest = QByteArray::fromHex(text(u"Digest"_s).toLatin1());
        record.NextPage = text(u"NextPage"_s, u"-1"_s).toInt(&valid[4]);
        record.HalvesTaken = text(u"Halves"_s, u"0"_s).toInt(&valid[5]);
        // A missing Device, Inode, Size or Modified reads as empty text, which is no number, and
        // so rejects the record. A missing NextPage or Halves takes its default and passes.
        const bool read = std::all_of(std::begin(valid), std::end(valid), std::identity()) && record.NextPage >= -1 &&
                          (record.HalvesTaken == 0 || record.HalvesTaken == 1);
        if (read && !record.Path.isEmpty() && !record.Digest.isEmpty())
            Add(record);
    }
}
