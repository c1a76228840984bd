/*
 * Asks the kernel which process and user are behind a connected local socket, then compares that
 * user with this process's effective user.
 */
#include "Platform/Ipc/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace TarnNet
{
bool GetPeerCredentials(intptr_t socketDescriptor, CPeerCredentials& credentials)
{
    struct ucred peer
    {
    };
    socklen_t size = sizeof peer;
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer || peer.pid <= 0)
        return false;
    // Filled in only on success; on false the caller's value is left as it was.
    credentials.processId = peer.pid;
    credentials.userId = peer.uid;
    return true;
}

bool IsPeerOfSameUser(const CPeerCredentials& credentials)
{
    return credentials.userId == ::geteuid();
}
} // namespace TarnNet
