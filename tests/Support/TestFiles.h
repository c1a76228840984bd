#pragma once

#include "Platform/Objects/FileSystem.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// The bytes of the file; empty when there is none or it cannot be read.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file with the bytes (a few when none are given), making its folder first.
inline void WriteFile(const QString& path, const QByteArray& content = "data")
{
    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}
