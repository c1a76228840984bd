#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// A real small file system for tests of full disks: a tmpfs of the given size mounted on a fresh folder
// (or on a folder the test names, which is then hidden below it) and unmounted at the end. Mounting needs
// the right to do it; IsMounted() is false without it and the test skips.
class CSmallFileSystem
{
public:
    explicit CSmallFileSystem(int64_t bytes, const QString& mountPoint = {});
    CSmallFileSystem(const CSmallFileSystem&) = delete;
    CSmallFileSystem& operator=(const CSmallFileSystem&) = delete;
    ~CSmallFileSystem();

    bool IsMounted() const { return m_mounted; }
    const QString& Root() const { return m_root; }
    QString Path(const QString& relative) const { return m_root + u'/' + relative; }

    // Fills the file system with a file of its own until only about `bytes` are left (0: full).
    void FillLeaving(int64_t bytes);
    // Gives back the space taken by FillLeaving.
    void Free();

private:
    QTemporaryDir m_folder;
    QString m_root;
    bool m_mounted = false;
};

#define SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs)                    \
    do {                                                      \
        if (!(fs).IsMounted())                                \
            GTEST_SKIP() << "a tmpfs cannot be mounted here"; \
    } while (false)
