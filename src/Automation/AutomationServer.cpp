#include "Automation/AutomationServer.h"

#include "Automation/PellaryAutoObj.h"
#include "Platform/Objects/FileSystem.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringConverter>

#include <dbus/dbus.h>

#include <algorithm>
#include <cerrno>
#include <climits>

using namespace Qt::StringLiterals;

namespace AutomationServer
{
namespace
{
// A word of the Exec line as the bus reads it (shell-like quoting): in single quotes unless it is plain.
QString QuoteForBus(const QString& word)
{
    static const QString plain = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-,="_s;
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return plain.contains(c); }))
        return word;
    QString quoted = word;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}
} // namespace

CUnicodeString GetActivationFilePath()
{
    CUnicodeString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = FileSystem::MergePath(QDir::homePath(), u".local/share"_s);
    return FileSystem::MergePath(FileSystem::MergePath(base, u"dbus-1/services"_s), ServiceName + u".service"_s);
}

CUnicodeString GetActivationFileText(const CUnicodeString& programPath)
{
    return u"[D-BUS Service]\nName="_s + ServiceName + u"\nExec="_s + QuoteForBus(programPath) + u'\n';
}

void Install(const CUnicodeString& programPath)
{
    const CUnicodeString path = GetActivationFilePath();
    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(GetActivationFileText(programPath).toUtf8()) < 0 ||
        !file.commit())
        FileSystem::ThrowSystemError(errno ? errno : EIO, path);
}

void Deinstall()
{
    QFile::remove(GetActivationFilePath());
}
} // namespace AutomationServer

namespace
{
// The bus library stops reading a connection while the calls it has read but not yet released pass a
// limit (63 MB by default), and reads on once they are released. Calls are released on the user-interface
// thread, from which the request to read on does not reach the connection's own thread: one call larger
// than the limit left the service deaf for good. Every call is handled as it comes, so nothing piles up
// here; reading never stops.
void KeepReading(const QDBusConnection& connection)
{
    if (auto* bus = static_cast<DBusConnection*>(connection.internalPointer()))
        dbus_connection_set_max_received_size(bus, LONG_MAX);
}
} // namespace

CAutomationServer::CAutomationServer(IAutomationShell& shell) : m_object(std::make_unique<CPellaryAutoObj>(shell))
{
}

CAutomationServer::~CAutomationServer()
{
    Revoke();
}

bool CAutomationServer::Register(QDBusConnection connection, CUnicodeString& reason)
{
    if (!connection.isConnected()) {
        reason = connection.lastError().message();
        return false;
    }
    KeepReading(connection);
    if (!connection.registerObject(AutomationServer::ObjectPath, m_object.get(),
                                   QDBusConnection::ExportScriptableSlots)) {
        reason = connection.lastError().message();
        return false;
    }
    if (!connection.registerService(AutomationServer::ServiceName)) {
        reason = connection.lastError().message();
        connection.unregisterObject(AutomationServer::ObjectPath);
        return false;
    }
    m_connection = connection;
    return true;
}

void CAutomationServer::Revoke()
{
    if (!m_connection)
        return;
    m_connection->unregisterService(AutomationServer::ServiceName);
    m_connection->unregisterObject(AutomationServer::ObjectPath);
    m_connection.reset();
}
