/*
 * Builds the paths of workspace files from identifiers, turns identifier sets into text and back,
 * changes files whatever their read-only state, and compares file names in natural order. The
 * page-file functions all take sub-folder and extension from one table. The helpers that copy,
 * write and move wrap their main step in ClearReadOnlyAttribute and let a failure of that step
 * reach the caller, while those that remove swallow it.
 */
#include "Services/Settings/WorkspaceFiles.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Platform/Objects/TempFile.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Text/ValueText.h"

namespace
{
struct CPageFileKindInfo
{
    const char16_t* subfolder;
    const char16_t* extension;
};

// Indexed by the value of TPageFileKind, so the rows must stay in the order of that enumeration:
// PageFileProcessed is 2 and finds "Image" and "pyi".
constexpr CPageFileKindInfo kPageFileKinds[] = {
    {u"", u"tif"},     {u"Raw", u"pyr"},   {u"Image", u"pyi"},
    {u"Tiny", u"pyt"}, {u"Small", u"pys"}, {u"QVThumbnail", u"pyf"},
};

const CPageFileKindInfo& KindInfo(TPageFileKind kind)
{
    // The enumeration is unsigned, so this one comparison covers every value outside the table.
    PY_ASSERT(kind < std::size(kPageFileKinds));
    return kPageFileKinds[kind];
}

// Compares two runs of digits by value, whatever their length.
int CompareDigitRuns(QStringView a, QStringView b)
{
    // Leading zeros go but the last digit stays, so "000" becomes "0" and not an empty run.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // Without leading zeros the longer run is the larger number: "012" against "9" becomes "12"
    // against "9", and two digits beat one. No number is formed, so a long run cannot overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

qsizetype DigitRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && text[from] >= u'0' && text[from] <= u'9')
        ++from;
    return from;
}

bool IsDigit(QChar c)
{
    // Must accept the same digits as DigitRunEnd. A wider test would let CompareNatural meet a run
    // of length zero on both sides and loop without advancing.
    return c >= u'0' && c <= u'9';
}

// Walks both names in step and stops at the first difference. For "scan2" and "scan10" the four
// letters match, then the runs "2" and "10" are compared whole and give -1. "Scan02" and "scan2"
// give 0.
int CompareNatural(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const qsizetype endA = DigitRunEnd(a, i), endB = DigitRunEnd(b, j);
            if (const int order = CompareDigitRuns(a.mid(i, endA - i), b.mid(j, endB - j)))
                return order;
            i = endA;
            j = endB;
            continue;
        }
        const char32_t ca = a[i].toCaseFolded().unicode(), cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // The name with text left sorts after the one that ended, so "scan" comes before "scan2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}
CUnicodeString ItemFileName(int32_t id, TPageFileKind kind)
{
    return FileSystem::MergePath({}, QString::number(id), QString::fromUtf16(KindInfo(kind).extension));
}
} // namespace

CUnicodeString GetWorkspaceItemFileExtension(TPageFileKind kind)
{
    return QString::fromUtf16(KindInfo(kind).extension);
}

CUnicodeString GetWorkspaceItemSubfolder(TPageFileKind kind)
{
    return QString::fromUtf16(KindInfo(kind).subfolder);
}

CUnicodeString GetWorkspaceItemFilePath(int32_t id, TPageFileKind kind)
{
    const CUnicodeString folder = FileSystem::MergePath(GetApplicationDataPath(), GetWorkspaceItemSubfolder(kind));
    return FileSystem::MergePath(folder, ItemFileName(id, kind));
}

bool IsWorkspaceItemFileName(const CUnicodeString& name, TPageFileKind kind)
{
    // Reads the title as a number and builds the name again from it; a different spelling of the
    // same number then fails the comparison.
    const std::optional<int32_t> id = ValueText::ToInt(FileSystem::GetFileTitle(name));
    return id && ItemFileName(*id, kind) == name;
}

CUnicodeString GetAttachmentFilePath(int32_t id)
{
    const CUnicodeString folder = FileSystem::MergePath(GetApplicationDataPath(), QStringLiteral("Attachments"));
    return FileSystem::MergePath(folder, QString::number(id), QStringLiteral("att"));
}

CUnicodeString GetTaskFilePath(int32_t taskId, bool isTask)
{
    return FileSystem::MergePath(GetApplicationDataPath(), QString::number(taskId) + (isTask ? u'i' : u'r'),
                                 QStringLiteral("xml"));
}

CUnicodeString NewTempFileInAppData()
{
    return NewTempFile(GetApplicationDataPath(), QStringLiteral("tmp"), QStringLiteral("tmp"));
}

CUnicodeString IndexSetToString(const CHashTable<int32_t>& set)
{
    CUnicodeString text;
    for (int32_t p = set.GetFirstPosition(); p >= 0; p = set.GetNextPosition(p))
        text += QString::number(set.GetKeyAt(p)) + u';';
    return text;
}

void IndexSetFromString(const CUnicodeString& text, CHashTable<int32_t>& set)
{
    set.DeleteAll();
    qsizetype start = 0;
    // Only text before a ";" is looked at: "3;x;12" adds 3, skips "x" and ends without 12, which
    // has no terminator.
    for (qsizetype end = text.indexOf(u';'); end >= 0; end = text.indexOf(u';', start)) {
        const std::optional<int32_t> id = ValueText::ToInt(text.mid(start, end - start));
        if (id && *id != -1)
            set.Add(*id);
        start = end + 1;
    }
}

void ClearReadOnlyAttribute(const CUnicodeString& path)
{
    // A CException stops here, so callers go on to their main step, whose own failure is the one
    // that counts.
    try {
        if (FileSystem::Exists(path) && FileSystem::IsReadOnly(path))
            FileSystem::SetReadOnly(path, false);
    } catch (const CException& e) {
        Warning(e);
    }
}

void CopyFileKeepWritable(const CUnicodeString& destination, const CUnicodeString& source)
{
    // Cleared before, as a read-only destination could refuse the copy, and again after, as the
    // copy may bring the source's read-only state along.
    ClearReadOnlyAttribute(destination);
    FileSystem::CopyFile(destination, source);
    ClearReadOnlyAttribute(destination);
}

void WriteCopyKeepWritable(const CUnicodeString& destination, const void* content, size_t size, unsigned permissions)
{
    ClearReadOnlyAttribute(destination);
    FileSystem::WriteFileWhole(
        destination, [&](CFile& file) { file.Write(content, int64_t(size)); }, permissions);
    ClearReadOnlyAttribute(destination);
}

void MoveFileSafe(const CUnicodeString& destination, const CUnicodeString& source)
{
    ClearReadOnlyAttribute(destination);
    // The move replaces an existing destination in one step (a rename, or a copy renamed over it across
    // file systems), so the destination is never removed before the source has arrived.
    FileSystem::MoveFile(destination, source);
    ClearReadOnlyAttribute(destination);
}

void RemoveFileIgnoreErrors(const CUnicodeString& path)
{
    ClearReadOnlyAttribute(path);
    try {
        FileSystem::RemoveFile(path);
    } catch (const CException&) {
    }
    // Matters when the removal failed: the file that is still there is left writable.
    ClearReadOnlyAttribute(path);
}

void RemoveHandedOverFile(const CUnicodeString& path)
{
    // Temporary files go through DeleteTempFile rather than being removed behind the registry's
    // back.
    if (!TempFiles().IsTempFile(path)) {
        RemoveFileIgnoreErrors(path);
        return;
    }
    try {
        DeleteTempFile(path);
    } catch (const CException&) {
    }
}

bool CompareFileNamesLogical(const CUnicodeString& first, const CUnicodeString& second)
{
    if (const int order = CompareNatural(first, second))
        return order < 0;
    return first < second;
}
