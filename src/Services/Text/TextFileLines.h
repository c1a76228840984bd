#pragma once

#include "Platform/Objects/UnicodeString.h"

// The lines of a text file as an operator makes one: UTF-16 after its byte-order mark (either order),
// UTF-8 after its mark, else the system's 8-bit encoding. Lines end at every CR and LF; each is trimmed
// and empty ones are dropped. Characters outside the basic plane stay whole. A file that cannot be read
// raises a file error.
QStringList ReadTextFileLines(const CUnicodeString& path);
// The same for the file's bytes.
QStringList DecodeTextFileLines(const QByteArray& bytes);
