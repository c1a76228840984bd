#pragma once

#include "Export/HalvernClient.h"
#include "Platform/Objects/UnicodeString.h"

#include <memory>

struct CHalvernRelease
{
    void operator()(IHalvernObject* object) const
    {
        if (object)
            object->Release();
    }
};
template <class T>
using THalvernPtr = std::unique_ptr<T, CHalvernRelease>;

// The file name of the Halvern client plug-in, looked for in the folder of the program.
inline const CUnicodeString HalvernClientLibraryName = QStringLiteral("libHalvernClient3PY.so");

// A new client of the plug-in in the folder (the program's own folder when empty). The library, once
// loaded, stays loaded. A missing or unusable plug-in raises "ERR_PY_HALVERN_CLIENT_NOT_AVAILABLE".
THalvernPtr<IHalvernClient> CreateHalvernClient(const CUnicodeString& folder = {});

// Raises the failure of an operation of a client object as its text says, when ok is false; the
// exception is made by makeException from that text.
template <class MakeException>
void CheckHalvern(bool ok, IHalvernObject* object, MakeException&& makeException)
{
    if (!ok) {
        const char* text = object ? object->GetErrorText() : nullptr;
        throw makeException(QString::fromUtf8(text ? text : ""));
    }
}
