/*
 * Compresses a byte array into one zlib stream in a single call, and unpacks a stream through a
 * 4096-byte stack buffer, so the unpacked size need not be known or held at once.
 */
#include "Platform/Compression/ZlibStream.h"

#include "Platform/Objects/Exceptions.h"

#include <zlib.h>

namespace Compression
{
QByteArray Deflate(const QByteArray& bytes, int level)
{
    // compressBound gives the largest size the result can take, so compress2 cannot run out of
    // room; it then sets size to the length really written, to which out is cut.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()), level);
    if (result == Z_MEM_ERROR)
        ThrowMemoryException();
    if (result != Z_OK)
        PY_INTERNAL_ERROR();
    out.truncate(qsizetype(size));
    return out;
}

void Inflate(const char* data, qsizetype size, const std::function<void(const char*, qsizetype)>& output)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        ThrowMemoryException();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    char buffer[4096];
    int result = Z_OK;
    try {
        while (result != Z_STREAM_END) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END)
                GenerateCheck(QStringLiteral("ERR_BAD_COMPRESSED_STREAM"));
            // 10000 unpacked bytes arrive as 4096, 4096 and 1808. A round without output is an
            // error only if the input is used up as well; Z_STREAM_END may come with none.
            const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
            if (produced > 0)
                output(buffer, produced);
            else if (result == Z_OK && stream.avail_in == 0)
                GenerateCheck(QStringLiteral("ERR_BAD_COMPRESSED_STREAM"));
        }
    } catch (...) {
        // The output callback may throw too, and zlib's state has to be freed on that path as
        // well.
        inflateEnd(&stream);
        throw;
    }
    inflateEnd(&stream);
}
} // namespace Compression
