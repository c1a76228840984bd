#pragma once

#include "BackgroundClient/PellaryBR.h"
#include "BackgroundClient/RemotingClient.h"

#include <QObject>
#include <QPointer>

// The workstation's client of its background helper: it starts or finds the helper, makes the one remote
// object there and hands export tasks to it. What the helper reports on this connection, and only on this
// one, reaches the main window as posted registered messages; a lost connection reaches it as
// "WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED" with wParam 0, the loss of every task the helper held.
class CPellaryBRClient : public CRemotingClient
{
public:
    // helperPath: the helper program; empty for the one beside this program.
    explicit CPellaryBRClient(const CUnicodeString& helperPath = {});
    ~CPellaryBRClient() override;

    // Where the messages go; the client holds it weakly, and posts nothing once it is gone.
    void SetMainWindow(QObject* mainWindow);

    // Connects when there is no proxy yet; the application calls it at start-up and ignores its errors.
    void Start();
    // Hands the task, whose task file is written, to the helper. When the connection is lost during the
    // call, connects once more, calls again and has the main window handle the loss before returning.
    // "ERR_PY_PELLARY_BACKGROUND_NOT_FOUND" when the helper cannot be reached.
    void AddTask(int32_t taskId);
    // Asks the helper to cancel the task; connects first when needed, and never repeats a failed call.
    void CancelTask(int32_t taskId);
    // At exit: drops the proxy and ends the connection; the main window hears nothing of it.
    void Disconnect() override;

    bool IsConnected() const;
    const CUnicodeString& GetCommandLine() const { return m_commandLine; }
    const CUnicodeString& GetEndpoint() const { return m_endpoint; }

    using CRemotingClient::OnConnectionLost;
    void OnNotification(TarnNet::IConnection* connection, const CUnicodeString& name,
                        const QByteArray& arguments) override;

protected:
    void OnConnectionLost() override;
    void CreateRemoteObjects(TarnNet::IConnection* connection) override;
    void ReleaseRemoteObjects(TarnNet::IConnection* connection) override;

private:
    // The proxy, connecting first when there is none; raises when the helper cannot be reached.
    CPtr<PellaryBR::IPellaryBR> GetProxy();
    void Post(QEvent::Type message, quintptr wParam, qintptr lParam);
    // Has the main window handle the task reports posted to it so far, when it lives on this thread.
    void DeliverPostedReports();

    const CUnicodeString m_commandLine;
    const CUnicodeString m_endpoint;
    CPtr<PellaryBR::IPellaryBR> m_proxy;
    QPointer<QObject> m_mainWindow;
};
