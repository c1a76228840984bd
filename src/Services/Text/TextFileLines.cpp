/*
 * Turns the raw bytes of a text file into a list of trimmed, non-empty lines. The file is read
 * whole, its leading bytes choose the encoding, and only the decoded text is split, so a line-end
 * byte inside a UTF-16 unit is not mistaken for a line end.
 */
#include "Services/Text/TextFileLines.h"

#include "Platform/Objects/Exceptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

QStringList DecodeTextFileLines(const QByteArray& bytes)
{
    QStringDecoder::Encoding encoding = QStringDecoder::System;
    qsizetype start = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        start = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        start = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringDecoder::Utf8;
        start = 3;
    }
    // The mark is skipped here; the decoder must not take it for text nor drop a second one.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(bytes).sliced(start));
    QStringList lines;
    // CR LF is split twice and leaves an empty piece between, which is dropped below along with
    // blank lines.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

QStringList ReadTextFileLines(const CUnicodeString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ThrowFileException(0, path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself and may return only part of the file, so the error state
    // is checked before decoding.
    if (file.error() != QFileDevice::NoError)
        ThrowFileException(0, path, file.errorString());
    return DecodeTextFileLines(bytes);
}
