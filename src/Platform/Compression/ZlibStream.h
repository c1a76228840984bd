#pragma once

#include <QByteArray>

#include <functional>

// Compressed streams in the zlib format (RFC 1950).
namespace Compression
{
// The bytes compressed at the given level (1 fastest … 9 smallest).
QByteArray Deflate(const QByteArray& bytes, int level);
// Inflates a whole zlib stream, handing the output on in pieces of at most 4096 bytes. A broken or
// unfinished stream raises "ERR_BAD_COMPRESSED_STREAM".
void Inflate(const char* data, qsizetype size, const std::function<void(const char*, qsizetype)>& output);
} // namespace Compression
