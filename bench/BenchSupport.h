#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// Points the XDG folders of this process below the root, so that a benchmark never touches the
// operator's own settings and workspace.
inline void PointXdgAt(const QString& root)
{
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const QString path = root + u'/' + QString::fromLatin1(variable);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
}

// Ends a benchmark whose preparation went wrong.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The peer of an import that keeps its pages durably: cp of the same files into the folder, then one
// `sync -f` over it, which puts the copies' data and the folder's entries on the disk in one go, as the
// import's grouped save does for the files it copied.
inline void CopyAndSync(const QStringList& files, const QString& folder)
{
    using namespace Qt::StringLiterals;
    if (QProcess::execute(u"cp"_s, QStringList{u"--"_s} + files + QStringList{folder}) != 0)
        Fail("cp failed");
    if (QProcess::execute(u"sync"_s, {u"-f"_s, u"--"_s, folder}) != 0)
        Fail("sync failed");
}
