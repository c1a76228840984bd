/*
 * Keeps a process-wide pointer to the installed client and forwards the free functions to it, so
 * callers need not know which server client is in use. The pointer is not owned.
 */
#include "Services/Server/ServerCustomFiles.h"

#include "Platform/Objects/Exceptions.h"

using namespace Qt::StringLiterals;

namespace
{
IServerCustomFiles* g_client = nullptr;

IServerCustomFiles& Client()
{
    if (!g_client)
        GenerateCheck(u"ERR_PY_NO_SERVER_CLIENT"_s);
    return *g_client;
}
} // namespace

IServerCustomFiles* SetServerCustomFiles(IServerCustomFiles* client)
{
    IServerCustomFiles* previous = g_client;
    g_client = client;
    return previous;
}

void GetServerCustomFileNames(const CUnicodeString& serverRoot, CArray<CUnicodeString>& names,
                              const CUnicodeString& name)
{
    names.DeleteAt(0, names.GetSize());
    for (const CUnicodeString& found : Client().ListCustomFiles(serverRoot, name)) {
        // The prefix is tested here as well, because the capture-server client ignores it and
        // returns all names: "Inv" against "Invoice", "Other", "Inv" gives "Inv", "Invoice".
        if (!found.startsWith(name))
            continue;
        if (found == name)
            names.InsertAt(found, 0);
        else
            names.Add(found);
    }
}

void DownloadServerCustomFile(const CUnicodeString& serverRoot, const CUnicodeString& name,
                              const CUnicodeString& localPath)
{
    Client().DownloadCustomFile(serverRoot, name, localPath);
}
