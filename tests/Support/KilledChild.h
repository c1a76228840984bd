#pragma once

#include "Support/TestChildren.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

// Runs this test program again as the child of a crash test: only the test of the filter, with the
// variable naming the parent's home. The child prints "saved N" each time N pages of its work are saved.
// Waits until it has reported `pages` saved, waits `extra` more and kills it (SIGKILL); or lets it finish
// when pages is negative. Gives the most pages it reported saved.
inline int RunKilledChild(const QString& testFilter, const char* homeVariable, const QString& home, int pages,
                          std::chrono::microseconds extra)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(homeVariable), home);
    child.setProcessEnvironment(environment);
    EndWithTheTest(child);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testFilter});
    EXPECT_TRUE(child.waitForStarted(60000));
    const QDeadlineTimer bound(std::chrono::minutes(3));
    int saved = 0;
    const auto readLines = [&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("saved "))
                saved = std::max(saved, line.mid(6).toInt());
        }
    };
    while (pages >= 0 && saved < pages && child.state() == QProcess::Running && !bound.hasExpired()) {
        child.waitForReadyRead(1000);
        readLines();
    }
    EXPECT_FALSE(bound.hasExpired());
    if (pages >= 0) {
        // The kill falls anywhere in the work on the next pages.
        std::this_thread::sleep_for(extra);
        child.kill();
    }
    EXPECT_TRUE(child.waitForFinished(180000));
    child.setReadChannel(QProcess::StandardOutput);
    readLines();
    if (pages < 0) {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    }
    return saved;
}
