#pragma once

#include <QString>
#include <QStringList>

// The system's text type: UTF-16, implicitly shared.
using CUnicodeString = QString;

// The text of a narrow system string (a standard-library exception's what()), which is UTF-8 here.
inline CUnicodeString AnsiToUnicode(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}
