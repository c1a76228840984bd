#pragma once

#include <cstdint>

// Who is at the other end of a connected local socket, as the kernel recorded it when the connection was
// made. Only a process of the same user may talk to this system's servers and clients.
namespace TarnNet
{
struct CPeerCredentials
{
    int64_t processId = 0;
    uint32_t userId = 0;
};

// False when the descriptor is not a connected local socket.
bool GetPeerCredentials(intptr_t socketDescriptor, CPeerCredentials& credentials);

// The peer is a process of the user this process runs as.
bool IsPeerOfSameUser(const CPeerCredentials& credentials);
} // namespace TarnNet
