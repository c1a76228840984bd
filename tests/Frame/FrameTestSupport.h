/*
 * Gives tests a temporary home in which the installation's settings, the program folder and the
 * log can be set up and read without touching the real ones. SetUp redirects XDG_CONFIG_DIRS into
 * that home, and SetInstallationValue writes below the same folder.
 */
#pragma once

#include "Platform/Objects/FileSystem.h"
#include "Services/Log/Log.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"

#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringConverter>

// A temporary home with the installation's settings ($XDG_CONFIG_DIRS) and a program folder of its own.
class FrameTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Path needs the temporary home, so the base class has to be set up first.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Path(QStringLiteral("etc"))));
        QDir().mkpath(ProgramFolder());
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_DIRS");
        TempHomeTest::TearDown();
    }

    QString ProgramFolder() const { return Path(QStringLiteral("program/")); }

    void SetInstallationValue(const QString& key, const QVariant& value)
    {
        const QString folder =
            FileSystem::MergePath(Path(QStringLiteral("etc")), FileSystem::GetRelativeApplicationPath());
        QDir().mkpath(folder);
        // The QSettings object lives for this statement only; its destructor writes the value to
        // disk.
        QSettings(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat).setValue(key, value);
    }

    // The lines of the log, without their date and time.
    static QStringList LogLines()
    {
        QFile file(GetLogFolderFilePath(LogFileName));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringDecoder decode(QStringDecoder::Utf16LE);
        // The first two bytes are the byte order mark. Each remaining line begins with 20
        // characters of date and time, cut off below.
        QStringList lines = QString(decode(file.readAll().mid(2))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.mid(20);
        return lines;
    }
};
