/*
 * Carries out a script's file and folder operations on top of Qt's file classes. A member's name
 * becomes an identifier, and Invoke then checks the argument count and passes the call to a path
 * helper, a ScriptFiles function or an item factory. Copies, moves and deletions share one path:
 * Matching expands the source to existing entries, Targets pairs each with its destination where
 * there is one, and the operation runs entry by entry, stopping at the first failure with a
 * numbered runtime error. Paths use '/' as the separator, and the object keeps no state between
 * calls.
 */
#include "Platform/Scripting/FileSystemObject.h"

#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/DispatchMembers.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/ScriptFileItems.h"
#include "Platform/Scripting/TextStream.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace
{
// GetIDOfName hands these out and Invoke switches on them, so a new member needs an entry in all
// three places. Starting at 1 keeps them clear of 0, which is DISPID_VALUE.
enum Member : DISPID
{
    kBuildPath = 1,
    kGetFileName,
    kGetBaseName,
    kGetExtensionName,
    kGetParentFolderName,
    kGetAbsolutePathName,
    kGetTempName,
    kFileExists,
    kFolderExists,
    kCreateFolder,
    kCopyFile,
    kMoveFile,
    kDeleteFile,
    kCopyFolder,
    kMoveFolder,
    kDeleteFolder,
    kGetFile,
    kGetFolder,
    kOpenTextFile,
    kCreateTextFile,
    kGetSpecialFolder,
};

constexpr int32_t kTemporaryFolder = 2;

QString WithoutTrailingSlash(const QString& path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

// "/a/b/" gives "b" and "/" gives an empty name. Without any slash lastIndexOf returns -1, so mid
// starts at 0 and the whole text is the name.
QString FileName(const QString& path)
{
    const QString trimmed = WithoutTrailingSlash(path);
    return trimmed == u"/"_s ? QString() : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// "/a/b/" gives "/a" and "/a" gives "/"; a bare name and the root itself give an empty text, which
// callers take as no parent.
QString ParentFolderName(const QString& path)
{
    const QString trimmed = WithoutTrailingSlash(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0 || trimmed == u"/"_s)
        return {};
    return slash == 0 ? u"/"_s : trimmed.left(slash);
}

bool HasWildcard(const QString& name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// The existing files (or folders) that a path names: one path, or a pattern in its last part.
QStringList Matching(const QString& path, bool folders)
{
    const QString name = FileName(path);
    if (!HasWildcard(name)) {
        const QFileInfo info(path);
        // isDir must agree with the kind asked for, so a folder given to a file operation counts
        // as not found.
        return info.exists() && info.isDir() == folders ? QStringList{WithoutTrailingSlash(path)} : QStringList{};
    }
    const QString parent = ParentFolderName(path);
    const QDir dir(parent.isEmpty() ? u"."_s : parent);
    QStringList paths;
    const QDir::Filters filter =
        (folders ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString& entry : dir.entryList({name}, filter, QDir::Name))
        paths.append(dir.filePath(entry));
    return paths;
}

// The paths that the sources go to: into the destination folder when there are several or the
// destination ends in '/', else the destination itself.
QList<std::pair<QString, QString>> Targets(const QStringList& sources, const QString& destination, bool several)
{
    QList<std::pair<QString, QString>> targets;
    // A pattern counts as several even when it matched a single entry, so "*.txt" needs an
    // existing folder as its destination. For the source "/a/x.txt", the destination "/b/" leads
    // to "/b/x.txt", while "/b" is the target itself, even if a folder of that name exists.
    const bool intoFolder = several || destination.endsWith(u'/');
    if (intoFolder && !QFileInfo(destination).isDir())
        ThrowRuntimeError(RuntimeErrors::PathNotFound, destination);
    for (const QString& source : sources)
        targets.append({source, intoFolder ? QDir(destination).filePath(FileName(source)) : destination});
    return targets;
}

void CheckParentExists(const QString& path)
{
    // The path is made absolute first, so that a bare file name is checked against the current
    // directory. The root has no parent and passes.
    const QString parent = ParentFolderName(ScriptFiles::AbsolutePath(path));
    if (!parent.isEmpty() && !QFileInfo(parent).isDir())
        ThrowRuntimeError(RuntimeErrors::PathNotFound, path);
}

void CopyOneFile(const QString& source, const QString& target, bool overwrite)
{
    // The checks run before anything is touched: a folder at the target, a missing parent folder
    // or a file that must not be overwritten ends the call with the target as it was.
    const QFileInfo info(target);
    if (info.isDir())
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, target);
    CheckParentExists(target);
    if (info.exists()) {
        if (!overwrite)
            ThrowRuntimeError(RuntimeErrors::FileExists, target);
        // QFile::copy refuses to replace an existing file, so the old one has to go first. On
        // Unix, removing a file needs rights on its folder only, hence the separate test for a
        // write-protected file.
        if (!info.isWritable() || !QFile::remove(target))
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, target);
    }
    if (!QFile::copy(source, target))
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, target);
}

bool IsInside(const QString& path, const QString& folder)
{
    const QString inner = QDir::cleanPath(ScriptFiles::AbsolutePath(path));
    const QString outer = QDir::cleanPath(ScriptFiles::AbsolutePath(folder));
    // The added slash keeps siblings apart: "/a/bc" starts with "/a/b" but not with "/a/b/". Equal
    // paths count as inside. Only the texts are compared; links are not resolved.
    return inner == outer || inner.startsWith(outer + u'/');
}

void CopyFolderTree(const QString& source, const QString& target, bool overwrite)
{
    // The target is created before the source is listed, so a copy into itself would find its own
    // target and descend without end.
    if (IsInside(target, source))
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, target);
    if (QFileInfo(target).exists() && !QFileInfo(target).isDir())
        ThrowRuntimeError(RuntimeErrors::FileExists, target);
    CheckParentExists(target);
    // mkpath also succeeds for a folder that is already there, so copying onto an existing folder
    // merges the two. The check above keeps it from creating missing parents.
    if (!QDir().mkpath(target))
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, target);
    const QDir from(source);
    const QDir to(target);
    for (const QFileInfo& entry :
         from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // A link to a folder is not descended into, so that a link pointing back up the tree
        // cannot cause endless recursion.
        if (entry.isDir() && !entry.isSymLink())
            CopyFolderTree(entry.filePath(), to.filePath(entry.fileName()), overwrite);
        else
            CopyOneFile(entry.filePath(), to.filePath(entry.fileName()), overwrite);
    }
}

QString PathArg(std::span<CVariant> args, size_t index)
{
    return VariantToString(args[index]);
}
} // namespace

namespace ScriptFiles
{
QString AbsolutePath(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path.isEmpty() ? u"."_s : path));
}

void CopyFile(const QString& source, const QString& destination, bool overwrite)
{
    const QStringList sources = Matching(source, false);
    if (sources.isEmpty())
        ThrowRuntimeError(RuntimeErrors::FileNotFound, source);
    for (const auto& [from, to] : Targets(sources, destination, HasWildcard(FileName(source))))
        CopyOneFile(from, to, overwrite);
}

void MoveFile(const QString& source, const QString& destination)
{
    const QStringList sources = Matching(source, false);
    if (sources.isEmpty())
        ThrowRuntimeError(RuntimeErrors::FileNotFound, source);
    for (const auto& [from, to] : Targets(sources, destination, HasWildcard(FileName(source)))) {
        if (QFileInfo::exists(to))
            ThrowRuntimeError(RuntimeErrors::FileExists, to);
        CheckParentExists(to);
        if (!QFile::rename(from, to))
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, from);
    }
}

void DeleteFile(const QString& path)
{
    const QStringList files = Matching(path, false);
    if (files.isEmpty())
        ThrowRuntimeError(RuntimeErrors::FileNotFound, path);
    for (const QString& file : files) {
        if (!QFile::remove(file))
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, file);
    }
}

void CopyFolder(const QString& source, const QString& destination, bool overwrite)
{
    const QStringList sources = Matching(source, true);
    if (sources.isEmpty())
        ThrowRuntimeError(RuntimeErrors::PathNotFound, source);
    for (const auto& [from, to] : Targets(sources, destination, HasWildcard(FileName(source))))
        CopyFolderTree(from, to, overwrite);
}

void MoveFolder(const QString& source, const QString& destination)
{
    const QStringList sources = Matching(source, true);
    if (sources.isEmpty())
        ThrowRuntimeError(RuntimeErrors::PathNotFound, source);
    for (const auto& [from, to] : Targets(sources, destination, HasWildcard(FileName(source)))) {
        if (QFileInfo::exists(to))
            ThrowRuntimeError(RuntimeErrors::FileExists, to);
        // Tested before rename, so that a folder moved into itself is refused outright, rather
        // than failing in rename and being taken for a move across file systems.
        if (IsInside(to, from))
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, to);
        CheckParentExists(to);
        if (QDir().rename(from, to))
            continue;
        // Another file system: copy, then remove the source.
        CopyFolderTree(from, to, false);
        // Reached only after the whole tree was copied, since CopyFolderTree throws on failure;
        // the source is intact until then.
        if (!QDir(from).removeRecursively())
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, from);
    }
}

void DeleteFolder(const QString& path)
{
    const QStringList folders = Matching(path, true);
    if (folders.isEmpty())
        ThrowRuntimeError(RuntimeErrors::PathNotFound, path);
    for (const QString& folder : folders) {
        if (!QDir(folder).removeRecursively())
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, folder);
    }
}

CVariant OpenTextFile(const QString& path, std::span<CVariant> options)
{
    // Options are counted from the argument after the path: mode, create, format. Missing or
    // Empty, they become 1, false and 0.
    const int32_t mode = !options.empty() && !options[0].Deref().IsEmpty() ? VariantToInt(options[0]) : 1;
    const bool create = OptionalBoolArg(options, 1, false);
    const int32_t format = options.size() > 2 && !options[2].Deref().IsEmpty() ? VariantToInt(options[2]) : 0;
    // The mode is checked here because the cast to CTextStream::Mode below accepts other numbers
    // too. Of the formats -2, -1 and 0, only -1 passes true to the stream.
    if ((mode != 1 && mode != 2 && mode != 8) || format < -2 || format > 0)
        ThrowRuntimeError(RuntimeErrors::InvalidCall);
    const QFileInfo info(path);
    if (info.isDir())
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, path);
    if (!info.exists()) {
        // Mode 1 fails on a missing file even when create is true; modes 2 and 8 go on only with
        // create, and then the parent folder must exist.
        if (mode == 1 || !create)
            ThrowRuntimeError(RuntimeErrors::FileNotFound, path);
        CheckParentExists(path);
    }
    return CVariant(CPtr<IObject>(
        static_cast<IDispatch*>(MakeObject<CTextStream>(path, CTextStream::Mode(mode), format == -1).Get())));
}

CVariant CreateTextFile(const QString& path, bool overwrite, bool unicode)
{
    const QFileInfo info(path);
    if (info.isDir())
        ThrowRuntimeError(RuntimeErrors::PermissionDenied, path);
    if (info.exists() && !overwrite)
        ThrowRuntimeError(RuntimeErrors::FileExists, path);
    CheckParentExists(path);
    return CVariant(CPtr<IObject>(
        static_cast<IDispatch*>(MakeObject<CTextStream>(path, CTextStream::Mode::Writing, unicode).Get())));
}
} // namespace ScriptFiles

DISPID CFileSystemObject::GetIDOfName(const CUnicodeString& name)
{
    return FindMemberName(name, {{u"BuildPath", kBuildPath},
                                 {u"GetFileName", kGetFileName},
                                 {u"GetBaseName", kGetBaseName},
                                 {u"GetExtensionName", kGetExtensionName},
                                 {u"GetParentFolderName", kGetParentFolderName},
                                 {u"GetAbsolutePathName", kGetAbsolutePathName},
                                 {u"GetTempName", kGetTempName},
                                 {u"FileExists", kFileExists},
                                 {u"FolderExists", kFolderExists},
                                 {u"CreateFolder", kCreateFolder},
                                 {u"CopyFile", kCopyFile},
                                 {u"MoveFile", kMoveFile},
                                 {u"DeleteFile", kDeleteFile},
                                 {u"CopyFolder", kCopyFolder},
                                 {u"MoveFolder", kMoveFolder},
                                 {u"DeleteFolder", kDeleteFolder},
                                 {u"GetFile", kGetFile},
                                 {u"GetFolder", kGetFolder},
                                 {u"OpenTextFile", kOpenTextFile},
                                 {u"CreateTextFile", kCreateTextFile},
                                 {u"GetSpecialFolder", kGetSpecialFolder}});
}

CVariant CFileSystemObject::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    switch (id) {
    case kBuildPath: {
        CheckArgCount(args, 2, 2, u"BuildPath"_s);
        const QString path = PathArg(args, 0);
        const QString name = PathArg(args, 1);
        // An empty path returns the name alone, so that no leading slash turns it into an absolute
        // path. Otherwise one slash joins the two: "/a" and "b", "/a/" and "b", "/a/" and "/b" all
        // give "/a/b".
        if (path.isEmpty())
            return CVariant(name);
        if (path.endsWith(u'/') || name.startsWith(u'/'))
            return CVariant(path.endsWith(u'/') && name.startsWith(u'/') ? path + name.mid(1) : path + name);
        return CVariant(path + u'/' + name);
    }
    case kGetFileName:
    case kGetBaseName:
    case kGetExtensionName: {
        CheckArgCount(args, 1, 1, {});
        const QString name = FileName(PathArg(args, 0));
        // The last dot divides the name: "a.tar.gz" has the base "a.tar" and the extension "gz",
        // while ".profile" has an empty base. Without a dot the base is the whole name and the
        // extension is empty.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (id == kGetFileName)
            return CVariant(name);
        if (id == kGetBaseName)
            return CVariant(dot < 0 ? name : name.left(dot));
        return CVariant(dot < 0 ? QString() : name.mid(dot + 1));
    }
    case kGetParentFolderName:
        CheckArgCount(args, 1, 1, {});
        return CVariant(ParentFolderName(PathArg(args, 0)));
    case kGetAbsolutePathName:
        CheckArgCount(args, 1, 1, {});
        return CVariant(ScriptFiles::AbsolutePath(PathArg(args, 0)));
    case kGetTempName:
        CheckArgCount(args, 0, 0, {});
        // The upper bound is exclusive, so the number lies between 10000 and FFFFF in hexadecimal
        // and always has five digits, as in "rad3F0A7.tmp". No file is created, and the name is
        // not compared with existing ones.
        return CVariant(u"rad"_s +
                        QString::number(QRandomGenerator::global()->bounded(0x10000, 0x100000), 16).toUpper() +
                        u".tmp"_s);
    case kFileExists:
    case kFolderExists: {
        CheckArgCount(args, 1, 1, {});
        const QFileInfo info(PathArg(args, 0));
        // isDir is also false for a path that does not exist, so exists has to be tested as well,
        // or FileExists would report missing files as present.
        return CVariant(info.exists() && info.isDir() == (id == kFolderExists));
    }
    case kCreateFolder: {
        CheckArgCount(args, 1, 1, u"CreateFolder"_s);
        const QString path = PathArg(args, 0);
        // A file of that name is refused just as a folder is. mkdir creates one level only, and
        // the parent check gives a missing parent its own error rather than permission denied.
        if (QFileInfo::exists(path))
            ThrowRuntimeError(RuntimeErrors::FileExists, path);
        CheckParentExists(path);
        if (!QDir().mkdir(path))
            ThrowRuntimeError(RuntimeErrors::PermissionDenied, path);
        return MakeScriptFileItem(path, true);
    }
    case kCopyFile:
    case kCopyFolder:
        CheckArgCount(args, 2, 3, {});
        (id == kCopyFile ? ScriptFiles::CopyFile : ScriptFiles::CopyFolder)(PathArg(args, 0), PathArg(args, 1),
                                                                            OptionalBoolArg(args, 2, true));
        return {};
    case kMoveFile:
    case kMoveFolder:
        CheckArgCount(args, 2, 2, {});
        (id == kMoveFile ? ScriptFiles::MoveFile : ScriptFiles::MoveFolder)(PathArg(args, 0), PathArg(args, 1));
        return {};
    case kDeleteFile:
    case kDeleteFolder:
        CheckArgCount(args, 1, 2, {});
        (id == kDeleteFile ? ScriptFiles::DeleteFile : ScriptFiles::DeleteFolder)(PathArg(args, 0));
        return {};
    case kGetFile:
    case kGetFolder:
        CheckArgCount(args, 1, 1, {});
        return MakeScriptFileItem(PathArg(args, 0), id == kGetFolder);
    case kOpenTextFile:
        CheckArgCount(args, 1, 4, u"OpenTextFile"_s);
        return ScriptFiles::OpenTextFile(PathArg(args, 0), args.subspan(1));
    case kCreateTextFile:
        CheckArgCount(args, 1, 3, u"CreateTextFile"_s);
        return ScriptFiles::CreateTextFile(PathArg(args, 0), OptionalBoolArg(args, 1, true),
                                           OptionalBoolArg(args, 2, false));
    case kGetSpecialFolder:
        CheckArgCount(args, 1, 1, u"GetSpecialFolder"_s);
        // Only the folder for temporary files has a meaning here.
        if (VariantToInt(args[0]) != kTemporaryFolder)
            ThrowRuntimeError(RuntimeErrors::InvalidCall);
        return MakeScriptFileItem(QDir::tempPath(), true);
    default:
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    }
}
