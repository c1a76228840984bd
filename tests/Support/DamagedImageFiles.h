#pragma once

#include "Platform/Image/TiffStructure.h"
#include "Support/TestFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

// Image files made by a writer of their format and then damaged where a reader looks, for the tests of
// what becomes of them.

// Sets an entry of a directory (the first one unless told) of a TIFF file as libtiff writes it (classic,
// little-endian) whose one value lies in the entry itself: a SHORT value when it fits, else a LONG one.
inline void SetTiffEntry(const QString& path, uint16_t tag, uint32_t value, int directory = 0)
{
    QByteArray bytes = ReadFile(path);
    const Image::CTiffStructure tiff(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    const QList<uint64_t> directories = tiff.Directories();
    ASSERT_LT(directory, directories.size());
    const std::optional<Image::CTiffStructure::CEntry> entry = tiff.Find(directories[directory], tag);
    ASSERT_TRUE(entry && entry->Count == 1 && (entry->Type == 3 || entry->Type == 4)) << tag;
    const auto put = [&](qsizetype at, auto number) {
        const auto little = qToLittleEndian(number);
        bytes.replace(at, sizeof little, reinterpret_cast<const char*>(&little), sizeof little);
    };
    const uint16_t type = value > 0xffff ? 4 : entry->Type;
    put(qsizetype(entry->Offset) - 6, type);
    if (type == 3)
        put(qsizetype(entry->Offset), uint16_t(value));
    else
        put(qsizetype(entry->Offset), value);
    WriteFile(path, bytes);
}

// The PNG file with the checksum of its first image data chunk wrong.
inline QByteArray WithBadPngChecksum(QByteArray bytes)
{
    const qsizetype chunk = bytes.indexOf("IDAT") - 4;
    const auto length = qsizetype(qFromBigEndian<uint32_t>(bytes.constData() + chunk));
    const qsizetype checksum = chunk + 8 + length;
    bytes[checksum] = char(~bytes[checksum]);
    return bytes;
}
