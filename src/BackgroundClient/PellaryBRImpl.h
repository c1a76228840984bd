#pragma once

#include "BackgroundClient/PellaryBR.h"
#include "Platform/Ipc/TarnNet.h"

namespace PellaryBR
{
// The proxy of the helper's remote object: made by the remote constructor on a connection, it registers
// itself there, and calls the remote destructor when it goes, unless the connection is closed by then.
class CPellaryBRImpl : public IPellaryBR
{
public:
    // Constructs the remote object on the connection; its errors reach the caller.
    static CPtr<CPellaryBRImpl> Create(TarnNet::IClientSideConnectionPrivate* connection);

    CPellaryBRImpl(int32_t objectId, TarnNet::IClientSideConnectionPrivate* connection);
    ~CPellaryBRImpl() override;

    void AddTask(int32_t taskId) override;
    void CancelTask(int32_t taskId) override;

private:
    void CallWithTaskId(const CUnicodeString& signature, int32_t taskId);

    const int32_t m_objectId;
    CPtr<TarnNet::IClientSideConnectionPrivate> m_connection;
};
} // namespace PellaryBR
