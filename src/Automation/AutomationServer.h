#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDBusConnection>

#include <memory>
#include <optional>

class CPellaryAutoObj;
class IAutomationShell;

// The workstation as a service of the user's session bus. Install and Deinstall write and remove the bus's
// activation file, so that a call starts the workstation when it is not running.
namespace AutomationServer
{
inline constexpr QLatin1String ServiceName("com.quorv.Pellary");
inline constexpr QLatin1String ObjectPath("/Application");
inline constexpr QLatin1String InterfaceName("com.quorv.Pellary.Application");

// "com.quorv.Pellary.service" in "dbus-1/services" below $XDG_DATA_HOME (~/.local/share when unset).
CUnicodeString GetActivationFilePath();
// The file's text for the program: the service's name and the program to run, quoted for the bus.
CUnicodeString GetActivationFileText(const CUnicodeString& programPath);
// Writes the activation file for the program (replacing the file as a whole); failures raise.
void Install(const CUnicodeString& programPath);
// Removes the activation file; a missing file or a failure is ignored.
void Deinstall();
} // namespace AutomationServer

// The automation object offered on a bus while the workstation runs.
class CAutomationServer
{
public:
    explicit CAutomationServer(IAutomationShell& shell);
    CAutomationServer(const CAutomationServer&) = delete;
    CAutomationServer& operator=(const CAutomationServer&) = delete;
    ~CAutomationServer();

    // Offers the object and takes the service name on the bus; false (with the bus's reason) when the bus
    // is not there or the name is taken.
    bool Register(QDBusConnection connection, CUnicodeString& reason);
    // Gives the name and the object back; nothing happens when not registered.
    void Revoke();
    bool IsRegistered() const { return m_connection.has_value(); }

private:
    std::unique_ptr<CPellaryAutoObj> m_object;
    std::optional<QDBusConnection> m_connection;
};
