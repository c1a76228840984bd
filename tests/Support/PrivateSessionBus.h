#pragma once

#include "Support/TestChildren.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

// A session bus of the test's own: a dbus-daemon with the session configuration (so that it finds the
// activation files below the test's $XDG_DATA_HOME), started with the test's environment and ended with it.
class CPrivateSessionBus
{
public:
    ~CPrivateSessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(60000);
        }
    }

    // Starts the daemon with the environment of the process plus the given variables; empty when it
    // could not start.
    QString Start(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        // The programs it starts on demand stay in the daemon's group.
        EndWithTheTest(m_daemon);
        m_daemon.start();
        if (!m_daemon.waitForStarted())
            return {};
        const QDeadlineTimer bound(std::chrono::minutes(1));
        while (!m_daemon.canReadLine() && m_daemon.state() == QProcess::Running && !bound.hasExpired())
            m_daemon.waitForReadyRead(1000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return m_address;
    }

    const QString& Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
