#include "Export/HalvernClientLoader.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace
{
[[noreturn]] void ThrowNotAvailable(const CUnicodeString& path, const CUnicodeString& reason)
{
    GenerateCheck(u"ERR_PY_HALVERN_CLIENT_NOT_AVAILABLE"_s, path, reason);
}

// The factory of the plug-in at the path; loads the library on first use.
THalvernCreateClient GetFactory(const CUnicodeString& path)
{
    static QMutex mutex;
    static QHash<CUnicodeString, void*> loaded;
    QMutexLocker lock(&mutex);
    void* library = loaded.value(path);
    if (!library) {
        // Its own dependencies are looked for beside it through its run path, as the dynamic loader does.
        library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            ThrowNotAvailable(path, QString::fromLocal8Bit(::dlerror()));
        loaded.insert(path, library);
    }
    auto factory = reinterpret_cast<THalvernCreateClient>(::dlsym(library, HalvernClientFactoryName));
    if (!factory)
        ThrowNotAvailable(path, QString::fromLocal8Bit(::dlerror()));
    return factory;
}
} // namespace

THalvernPtr<IHalvernClient> CreateHalvernClient(const CUnicodeString& folder)
{
    const CUnicodeString path = FileSystem::MergePath(
        folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder, HalvernClientLibraryName);
    THalvernPtr<IHalvernClient> client(GetFactory(path)(HalvernClientInterfaceVersion));
    if (!client)
        ThrowNotAvailable(path, u"no client of this version"_s);
    return client;
}
