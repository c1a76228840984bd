/*
 * Implements a script's File and Folder objects in one class, told apart by m_folder. GetIDOfName
 * turns a name into a Member id and hides the names of the other kind; Invoke first checks that
 * the item still exists, then renames it or serves the id, leaving copies, moves, deletions and
 * text streams to ScriptFiles. Only the path and the kind are stored, so sizes, dates and
 * attributes come from the file system at the time of the call. A rename or Move updates the path
 * so that the object follows its item.
 */
#include "Platform/Scripting/ScriptFileItems.h"

#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/DispatchMembers.h"
#include "Platform/Scripting/FileSystemObject.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/ScriptCollection.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{
// The order carries meaning: kPath to kIsRootFolder are properties and kCopy onwards are methods.
// IsPropertyRead and Invoke test these ranges, so a new member must go on its proper side.
enum Member : DISPID
{
    kPath = DISPID_VALUE,
    kName = 1,
    kSize,
    kDateCreated,
    kDateLastModified,
    kDateLastAccessed,
    kParentFolder,
    kAttributes,
    kFiles,
    kSubFolders,
    kIsRootFolder,
    kCopy,
    kMove,
    kDelete,
    kOpenAsTextStream,
    kCreateTextFile,
};

// Attributes as scripts test them: read-only 1, hidden 2, folder 16, archive (a file) 32.
int32_t Attributes(const QFileInfo& info)
{
    // The values add up: a hidden folder that cannot be written gives 16 + 1 + 2 = 19, a plain
    // writable file 32.
    int32_t attributes = info.isDir() ? 16 : 32;
    if (!info.isWritable())
        attributes |= 1;
    if (info.isHidden())
        attributes |= 2;
    return attributes;
}

CVariant DateOf(const QDateTime& time)
{
    // An OLE date carries no time zone, so the time is made local before it is converted.
    return CVariant::Date(OleDateFromDateTime(time.toLocalTime()));
}

double FolderSize(const QString& path)
{
    // Summed as a double, since a folder's total can exceed what a 32-bit script integer holds.
    // Hidden files count, folders reached through symbolic links are not entered, and an empty
    // folder gives 0.
    double size = 0;
    for (QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();) {
        it.next();
        size += double(it.fileInfo().size());
    }
    return size;
}
} // namespace

CScriptFileItem::CScriptFileItem(const QString& path, bool folder)
    : m_path(ScriptFiles::AbsolutePath(path)), m_folder(folder)
{
}

CVariant MakeScriptFileItem(const QString& path, bool folder)
{
    const QFileInfo info(path);
    // An item of the other kind counts as missing: asking for a folder at the path of a file
    // raises 76, not 53.
    if (!info.exists() || info.isDir() != folder)
        ThrowRuntimeError(folder ? RuntimeErrors::PathNotFound : RuntimeErrors::FileNotFound, path);
    return CVariant(CPtr<IObject>(static_cast<IDispatch*>(MakeObject<CScriptFileItem>(path, folder).Get())));
}

DISPID CScriptFileItem::GetIDOfName(const CUnicodeString& name)
{
    const DISPID id = FindMemberName(name, {{u"Path", kPath},
                                            {u"Name", kName},
                                            {u"Size", kSize},
                                            {u"DateCreated", kDateCreated},
                                            {u"DateLastModified", kDateLastModified},
                                            {u"DateLastAccessed", kDateLastAccessed},
                                            {u"ParentFolder", kParentFolder},
                                            {u"Attributes", kAttributes},
                                            {u"Files", kFiles},
                                            {u"SubFolders", kSubFolders},
                                            {u"IsRootFolder", kIsRootFolder},
                                            {u"Copy", kCopy},
                                            {u"Move", kMove},
                                            {u"Delete", kDelete},
                                            {u"OpenAsTextStream", kOpenAsTextStream},
                                            {u"CreateTextFile", kCreateTextFile}});
    // The members of the other kind are reported as unknown, so a File has no SubFolders and a
    // Folder no OpenAsTextStream. Invoke does not repeat this test and relies on ids obtained
    // here.
    const bool folderOnly = id == kFiles || id == kSubFolders || id == kIsRootFolder || id == kCreateTextFile;
    const bool fileOnly = id == kOpenAsTextStream;
    return (m_folder && fileOnly) || (!m_folder && folderOnly) ? DISPID_UNKNOWN : id;
}

bool CScriptFileItem::IsPropertyRead(DISPID id)
{
    return id >= kPath && id <= kIsRootFolder;
}

CVariant CScriptFileItem::FolderItems(bool folders) const
{
    QList<CVariant> items;
    QStringList names;
    // Without NoDotAndDotDot a folder would list itself and its parent among its subfolders.
    const QDir::Filters filter =
        (folders ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    // Sorting by name fixes what an index means. The names are gathered in the same order as the
    // items, because the collection uses them as keys: Item("a.txt") finds the entry of that name.
    for (const QFileInfo& entry : QDir(m_path).entryInfoList(filter, QDir::Name)) {
        items.append(CVariant(
            CPtr<IObject>(static_cast<IDispatch*>(MakeObject<CScriptFileItem>(entry.filePath(), folders).Get()))));
        names.append(entry.fileName());
    }
    return CVariant(CPtr<IObject>(
        static_cast<IDispatch*>(MakeObject<CScriptCollection>(std::move(items), std::move(names)).Get())));
}

CVariant CScriptFileItem::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    // Looked up anew for each call, so an object whose item was deleted, or replaced by one of the
    // other kind, fails here, even for Path or Name. This is also what a script meets when it uses
    // an object after its Delete.
    const QFileInfo info(m_path);
    if (!info.exists() || info.isDir() != m_folder)
        ThrowRuntimeError(m_folder ? RuntimeErrors::PathNotFound : RuntimeErrors::FileNotFound, m_path);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        // Setting the name renames the file or folder in its folder.
        if (id != kName)
            ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
        CheckArgCount(args, 1, 1, u"Name"_s);
        const QString name = VariantToString(args[0]);
        // A slash would turn the rename into a move to another folder, and "." and ".." stand for
        // folders rather than new names.
        if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s)
            ThrowRuntimeError(RuntimeErrors::InvalidCall, name);
        // dir() is the folder that contains the item, also when the item is itself a folder: for
        // /data/sub and the name "new" the target is /data/new.
        const QString target = info.dir().filePath(name);
        // Tested beforehand so that a taken name gives 58 and not the 70 of a failed rename. The
        // item's present name counts as taken too.
        if (QFileInfo::exists(target))
            ThrowRuntimeError(RuntimeErrors::FileExists, target);
        if (!QDir().rename(m_path, target))
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, m_path);
        // Changed only after the rename succeeded; on failure the object still points at the old
        // path.
        m_path = target;
        return {};
    }
    // Properties take no arguments, which is checked here once for them all; each method checks
    // its own count below.
    const bool method = id >= kCopy;
    if (!method)
        CheckArgCount(args, 0, 0, {});
    switch (id) {
    case kPath:
        return CVariant(m_path);
    case kName:
        // The root folder has an empty file name, so its path serves as its name.
        return CVariant(info.fileName().isEmpty() ? m_path : info.fileName());
    case kSize:
        return m_folder ? CVariant(FolderSize(m_path)) : CVariant(double(info.size()));
    case kDateCreated:
        // Not every file system records a creation time; the time of the last metadata change
        // stands in for it.
        return DateOf(info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime());
    case kDateLastModified:
        return DateOf(info.lastModified());
    case kDateLastAccessed:
        return DateOf(info.lastRead());
    case kParentFolder:
        // The root has no parent and gives a null object. For any other item absolutePath() is the
        // containing folder: /data for /data/a.txt.
        if (info.isRoot())
            return CVariant(CPtr<IObject>());
        return MakeScriptFileItem(info.absolutePath(), true);
    case kAttributes:
        return CVariant(Attributes(info));
    case kFiles:
    case kSubFolders:
        return FolderItems(id == kSubFolders);
    case kIsRootFolder:
        return CVariant(info.isRoot());
    case kCopy:
        // An omitted second argument counts as true. Unlike Move, a copy leaves this object on its
        // original path.
        CheckArgCount(args, 1, 2, u"Copy"_s);
        (m_folder ? ScriptFiles::CopyFolder : ScriptFiles::CopyFile)(m_path, VariantToString(args[0]),
                                                                     OptionalBoolArg(args, 1, true));
        return {};
    case kMove: {
        CheckArgCount(args, 1, 1, u"Move"_s);
        const QString destination = VariantToString(args[0]);
        (m_folder ? ScriptFiles::MoveFolder : ScriptFiles::MoveFile)(m_path, destination);
        // Runs after the move, so a move that throws leaves the path alone. A destination ending
        // in a slash is a folder that receives the item under its own name: a.txt moved to /tmp/
        // is then at /tmp/a.txt, while /tmp/b.txt is taken as the full new path.
        m_path = ScriptFiles::AbsolutePath(destination.endsWith(u'/') ? QDir(destination).filePath(info.fileName())
                                                                      : destination);
        return {};
    }
    case kDelete:
        CheckArgCount(args, 0, 1, u"Delete"_s);
        (m_folder ? ScriptFiles::DeleteFolder : ScriptFiles::DeleteFile)(m_path);
        return {};
    case kOpenAsTextStream: {
        CheckArgCount(args, 0, 2, u"OpenAsTextStream"_s);
        // OpenTextFile's options: the mode, whether to create (never needed here), the format.
        CVariant options[3] = {args.empty() ? CVariant() : args[0].Deref(), CVariant(false),
                               args.size() > 1 ? args[1].Deref() : CVariant()};
        return ScriptFiles::OpenTextFile(m_path, options);
    }
    case kCreateTextFile:
        CheckArgCount(args, 1, 3, u"CreateTextFile"_s);
        // A relative name is placed in this folder; filePath() keeps an absolute name as it is.
        // The omitted options count as true and false, in that order.
        return ScriptFiles::CreateTextFile(QDir(m_path).filePath(VariantToString(args[0])),
                                           OptionalBoolArg(args, 1, true), OptionalBoolArg(args, 2, false));
    default:
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    }
}
