#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

// The custom files of the data-capture server: named files that workstations keep on the server, such as
// published batch types. The capture-server client offers them; it installs itself at start-up. Without
// a client every call raises "ERR_PY_NO_SERVER_CLIENT".
class IServerCustomFiles
{
public:
    virtual ~IServerCustomFiles() = default;

    // The names of the server's custom files that begin with the prefix (exact, case-sensitive), in the
    // server's order. Connection, authentication and service faults raise.
    virtual CArray<CUnicodeString> ListCustomFiles(const CUnicodeString& serverRoot, const CUnicodeString& prefix) = 0;
    // Writes the named file, inflated, to the local path, replacing a file there. A missing file and every
    // fault raise.
    virtual void DownloadCustomFile(const CUnicodeString& serverRoot, const CUnicodeString& name,
                                    const CUnicodeString& localPath) = 0;
};

// Returns the previous client; null removes it.
IServerCustomFiles* SetServerCustomFiles(IServerCustomFiles* client);

// Empties the list and fills it with the names of the server's custom files that begin with the name; a
// name equal to it comes first, the others follow in the server's order.
void GetServerCustomFileNames(const CUnicodeString& serverRoot, CArray<CUnicodeString>& names,
                              const CUnicodeString& name);
void DownloadServerCustomFile(const CUnicodeString& serverRoot, const CUnicodeString& name,
                              const CUnicodeString& localPath);
