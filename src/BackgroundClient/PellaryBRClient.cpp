#include "BackgroundClient/PellaryBRClient.h"

#include "BackgroundClient/PellaryBRImpl.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/Process/RegisteredMessages.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

using namespace Qt::StringLiterals;

CPellaryBRClient::CPellaryBRClient(const CUnicodeString& helperPath)
    : m_commandLine(
          PellaryBR::GetHelperCommandLine(helperPath.isEmpty() ? PellaryBR::GetDefaultHelperPath() : helperPath)),
      m_endpoint(PellaryBR::GetHelperEndpointName(PellaryBR::GetCurrentUserName()))
{
}

CPellaryBRClient::~CPellaryBRClient() = default;

void CPellaryBRClient::SetMainWindow(QObject* mainWindow)
{
    QMutexLocker lock(&m_lock);
    m_mainWindow = mainWindow;
}

void CPellaryBRClient::Start()
{
    QMutexLocker lock(&m_lock);
    if (!m_proxy)
        Connect(m_commandLine, m_endpoint);
}

CPtr<PellaryBR::IPellaryBR> CPellaryBRClient::GetProxy()
{
    QMutexLocker lock(&m_lock);
    if (!m_proxy)
        Connect(m_commandLine, m_endpoint);
    if (!m_proxy)
        GenerateCheck(u"ERR_PY_PELLARY_BACKGROUND_NOT_FOUND"_s);
    return m_proxy;
}

void CPellaryBRClient::AddTask(int32_t taskId)
{
    {
        QMutexLocker lock(&m_lock);
        const CPtr<PellaryBR::IPellaryBR> proxy = GetProxy();
        try {
            proxy->AddTask(taskId);
            return;
        } catch (const CException&) {
            // A call that failed because the connection went is made again on a new one.
            if (m_proxy)
                throw;
        }
        GetProxy()->AddTask(taskId);
    }
    // The loss of the earlier helper is posted by now. The main window applies it before the caller
    // records this task as handed over, so that it drops only the tasks the lost helper held.
    DeliverPostedReports();
}

void CPellaryBRClient::CancelTask(int32_t taskId)
{
    QMutexLocker lock(&m_lock);
    GetProxy()->CancelTask(taskId);
}

void CPellaryBRClient::Disconnect()
{
    QMutexLocker lock(&m_lock);
    // The proxy goes first, while its remote destructor can still be called.
    m_proxy.Release();
    CRemotingClient::Disconnect();
}

bool CPellaryBRClient::IsConnected() const
{
    QMutexLocker lock(&m_lock);
    return m_proxy != nullptr;
}

void CPellaryBRClient::OnNotification(TarnNet::IConnection* connection, const CUnicodeString& name,
                                      const QByteArray& arguments)
{
    // Only the helper this client is connected to reports tasks.
    if (!IsCurrentConnection(connection))
        return;
    if (const std::optional<PellaryBR::CNotice> notice = PellaryBR::DecodeNotice(name, arguments))
        Post(notice->message, quintptr(notice->wParam), qintptr(notice->lParam));
}

void CPellaryBRClient::OnConnectionLost()
{
    Post(WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED, 0, 0);
}

void CPellaryBRClient::CreateRemoteObjects(TarnNet::IConnection* connection)
{
    QMutexLocker lock(&m_lock);
    auto* privateConnection = dynamic_cast<TarnNet::IClientSideConnectionPrivate*>(connection);
    PY_ASSERT(privateConnection);
    m_proxy = PellaryBR::CPellaryBRImpl::Create(privateConnection);
}

void CPellaryBRClient::ReleaseRemoteObjects(TarnNet::IConnection*)
{
    QMutexLocker lock(&m_lock);
    m_proxy.Release();
}

void CPellaryBRClient::DeliverPostedReports()
{
    QPointer<QObject> mainWindow;
    {
        QMutexLocker lock(&m_lock);
        mainWindow = m_mainWindow;
    }
    if (mainWindow && mainWindow->thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(mainWindow, WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED);
}

void CPellaryBRClient::Post(QEvent::Type message, quintptr wParam, qintptr lParam)
{
    QPointer<QObject> mainWindow;
    {
        QMutexLocker lock(&m_lock);
        mainWindow = m_mainWindow;
    }
    if (mainWindow)
        PostRegisteredMessage(mainWindow, message, wParam, lParam);
}
