/*
 * Carries a scan request from the bus to the shell and turns the exceptions it catches into
 * refusals, which the bus caller and the operator both get.
 */
#include "Automation/PellaryAutoObj.h"

#include "Automation/AutomationShell.h"
#include "Platform/Objects/Exceptions.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <exception>

namespace
{
CPellaryAutoObj* g_liveInstance = nullptr;

const QString ErrorName = QStringLiteral("com.quorv.Pellary.Error");
} // namespace

CPellaryAutoObj::CPellaryAutoObj(IAutomationShell& shell) : m_shell(shell)
{
    PY_ASSERT(!g_liveInstance);
    g_liveInstance = this;
}

CPellaryAutoObj::~CPellaryAutoObj()
{
    g_liveInstance = nullptr;
}

void CPellaryAutoObj::Refuse(const QString& text)
{
    // A direct call from within the process has no bus message to answer, so it gets only the
    // operator's report.
    if (calledFromDBus())
        sendErrorReply(ErrorName, text);
    m_shell.ReportScanFailure(text);
}

bool CPellaryAutoObj::ScanWithScanner(const QString& scannerName)
{
    try {
        if (scannerName.size() > MaxScannerNameLength)
            GenerateCheck(QStringLiteral("ERR_PY_AUTOMATION_NAME_TOO_LONG"), QString::number(MaxScannerNameLength));
        m_shell.BringToFront();
        return m_shell.ScanWithScanner(scannerName);
    } catch (const CException& error) {
        Refuse(error.GetMessage());
    } catch (const std::exception& error) {
        Refuse(QString::fromLocal8Bit(error.what()));
    }
    // On a bus call the error reply has gone out already, and Qt then ignores this value.
    return false;
}
