/*
 * Turns calls on the local proxy into remote calls over the connection. Create runs the remote
 * constructor first, because the identifier it answers with is what the proxy registers under and
 * sends with each later call. The destructor undoes this in reverse: the remote destructor, then
 * the local registration.
 */
#include "BackgroundClient/PellaryBRImpl.h"

#include "Platform/Ipc/Frame.h"
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"

namespace PellaryBR
{
CPtr<CPellaryBRImpl> CPellaryBRImpl::Create(TarnNet::IClientSideConnectionPrivate* connection)
{
    PY_ASSERT(connection);
    const CUnicodeString className = QString::fromUtf16(ClassName);
    CMemoryFile data;
    // There is no object yet, so the call goes to identifier 0. The file goes in empty and holds
    // the answer afterwards.
    connection->Call(0, className, TarnNet::ConstructorSignature(className), data);
    CArchive archive(data, CArchive::Load);
    // The object's identifier travels as 64 bits; the low 32 bits, taken with their sign, name it.
    const auto objectId = static_cast<int32_t>(archive.ReadInt64());
    return MakeObject<CPellaryBRImpl>(objectId, connection);
}

CPellaryBRImpl::CPellaryBRImpl(int32_t objectId, TarnNet::IClientSideConnectionPrivate* connection)
    : m_objectId(objectId), m_connection(connection)
{
    m_connection->RegisterObject(m_objectId, this);
}

CPellaryBRImpl::~CPellaryBRImpl()
{
    if (!m_connection->IsClosed()) {
        const CUnicodeString className = QString::fromUtf16(ClassName);
        // An exception must not leave a destructor, so a failed call ends here and the
        // registration below is still removed.
        try {
            CMemoryFile data;
            m_connection->Call(m_objectId, className, TarnNet::DestructorSignature(className), data);
        } catch (const CException&) {
            // The helper drops its object with the connection anyway.
        }
    }
    m_connection->UnregisterObject(m_objectId);
}

void CPellaryBRImpl::AddTask(int32_t taskId)
{
    CallWithTaskId(QString::fromUtf16(AddTaskSignature), taskId);
}

void CPellaryBRImpl::CancelTask(int32_t taskId)
{
    CallWithTaskId(QString::fromUtf16(CancelTaskSignature), taskId);
}

// Both task calls take one number, so they differ only in the signature; an error of the call
// reaches the proxy's caller.
void CPellaryBRImpl::CallWithTaskId(const CUnicodeString& signature, int32_t taskId)
{
    CMemoryFile data;
    CArchive archive(data, CArchive::Store);
    archive.WriteInt32(taskId);
    archive.Close();
    m_connection->Call(m_objectId, QString::fromUtf16(ClassName), signature, data);
}
} // namespace PellaryBR
