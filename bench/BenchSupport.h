#pragma once

#include <QDir>
#include <QFile>
#include <QString>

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
