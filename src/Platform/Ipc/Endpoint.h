#pragma once

#include "Platform/Objects/UnicodeString.h"

// Where servers of this user listen: one socket per endpoint name in a folder that only this user may
// enter, "pellary" under $XDG_RUNTIME_DIR, or "pellary-<user id>" in the temporary folder when that
// variable is unset. The folder is made on first use with mode 0700; an existing one that is not a real
// folder of this user closed to everybody else is refused with "ERR_IPC_FOLDER_UNSAFE".
namespace TarnNet
{
CUnicodeString GetEndpointFolder();

// The socket path of an endpoint name. The name becomes a file name: an empty one, one starting with a dot,
// one holding a slash or a zero character, and one that makes the path too long for a socket raise
// "ERR_IPC_ENDPOINT_NAME".
CUnicodeString GetEndpointPath(const CUnicodeString& endpoint);

// The lock file that the server of an endpoint holds while it serves.
CUnicodeString GetEndpointLockPath(const CUnicodeString& endpoint);
} // namespace TarnNet
