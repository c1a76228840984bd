/*
 * Moves streams between local files and the server's file service and packs blobs for transport.
 * An upload runs from UploadFile through SaveChunk and AppendChunk to RequestChecksum; their
 * requests go through SendFileServiceRequest, which repeats an unanswered one, and Answer, which
 * lets only status 200 pass. LoadStreamToFile posts once through the plain HTTP client and hands
 * the downloaded bytes to WriteBlobToFile. ReadBlob and WriteBlob are counterparts that rely on
 * the "ZLIB" prefix as the mark of compressed data.
 */
#include "Services/Server/FileService.h"

#include "Platform/Compression/ZlibStream.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/Setup.h"
#include "Services/Soap/SoapMessage.h"
#include "Services/Text/Crc32.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <time.h>

using namespace Qt::StringLiterals;

namespace
{
// WriteBlob skips this prefix by its length, written there as the number 4, so the two must change
// together.
const QByteArray kBlobPrefix("ZLIB");
// 64 MiB; ReadBlob leaves a blob of this size or more uncompressed.
constexpr qsizetype kMaxCompressedBlob = 67108864;

// The system's millisecond tick count, in lower-case hexadecimal.
QByteArray TickBoundary()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const quint64 ticks = quint64(now.tv_sec) * 1000 + quint64(now.tv_nsec) / 1000000;
    // Cut to 32 bits, so the text has at most eight digits and the count starts again after about
    // 49.7 days.
    return QByteArray::number(ticks & 0xffffffffu, 16);
}

// A boundary that the piece's bytes do not hold, so that the server cannot end the part too early.
QByteArray BoundaryFor(const char* bytes, qsizetype count)
{
    const QByteArrayView data(bytes, count);
    QByteArray boundary = TickBoundary();
    // The search includes the line break and dashes that stand before the boundary in the body. On
    // a hit the number goes up by one and the data is searched again: "ff" is followed by "100".
    while (data.contains(QByteArray("\r\n--" + boundary)))
        boundary = QByteArray::number(boundary.toULongLong(nullptr, 16) + 1, 16);
    return boundary;
}

QByteArray Answer(const Net::CHttpAnswer& answer)
{
    // A socket error outranks the status that came with it. It ends, like a status of -1, in the
    // time-out message; another status than 200 raises with its number and at most the first 4096
    // bytes of the body.
    const int status = answer.socketError != 0 ? -1 : answer.status;
    if (status == 200)
        return answer.body;
    if (status == -1)
        GenerateCheck(u"ERR_PY_ERROR_X"_s, Messages::Text(u"MSG_PY_WINSOCK_CONN_TIMEOUT"_s));
    GenerateCheck(u"ERR_PY_ERROR_X"_s, u"(%1) %2"_s.arg(status).arg(QString::fromLocal8Bit(answer.body.left(4096))));
}

Net::CHttpAnswer Post(Net::CHttpClient& client, const QByteArray& url, const QByteArray& contentType,
                      const QByteArray& body)
{
    return client.Post(url, contentType, {}, body);
}

// Sends a request; one that got no answer is sent once more after the client's pause.
QByteArray SendFileServiceRequest(CFileServiceClient& client, const QByteArray& contentType, const QByteArray& body)
{
    Net::CHttpAnswer answer = Post(client, client.GetUrl(), contentType, body);
    // An HTTP error such as 500 is an answer and is not repeated. When only the answer was lost,
    // the server gets the same request twice.
    if (answer.status == -1 || answer.socketError != 0) {
        QThread::msleep(ulong(client.GetRetryPause().count()));
        answer = Post(client, client.GetUrl(), contentType, body);
        // A second failure is followed by the pause too, before Answer raises the error.
        if (answer.status == -1 || answer.socketError != 0)
            QThread::msleep(ulong(client.GetRetryPause().count()));
    }
    return Answer(answer);
}

QByteArray SendMultipart(CFileServiceClient& client, const char* action, const CFileServiceObject& object,
                         int32_t version, const QByteArray& encodedStreamName, std::optional<int64_t> offset,
                         const char* bytes, qsizetype count)
{
    const QByteArray boundary = BoundaryFor(bytes, count);
    return SendFileServiceRequest(
        client, "multipart/form-data, boundary=" + boundary,
        FileServiceMultipartBody(action, boundary, object, version, encodedStreamName, offset, bytes, count));
}
} // namespace

CCacheSetup<int32_t>& CompressBlobsNorm()
{
    // Made at the first call and shared by all callers; 80 is the default percentage.
    static CCacheSetup<int32_t> setting(u"Shell/Soap"_s, u"CompressBlobsNorm"_s, 80);
    return setting;
}

QByteArray PercentEncode(const CUnicodeString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Room for the worst case of three characters for each byte.
    out.reserve(utf8.size() * 3);
    static const char digits[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 as
        // well: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
        const auto byte = uchar(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

QByteArray EncodeStreamName(const CUnicodeString& name)
{
    QByteArray utf16;
    utf16.reserve(name.size() * 2);
    for (const QChar c : name) {
        // The low byte goes first whatever the machine's own order: "A" gives 41 00. A character
        // outside the basic plane is written as its two surrogates.
        utf16 += char(c.unicode() & 0xff);
        utf16 += char(c.unicode() >> 8);
    }
    return QantivoWebServiceApiVersion2::CSoapWriter::Base64Lines(utf16);
}

QByteArray FileServiceFormBody(const char* action, const CFileServiceObject& object, int32_t version,
                               const QByteArray& streamName)
{
    // Nothing is escaped here, so the stream name must come in encoded, as RequestChecksum does
    // with PercentEncode.
    return "Action=" + QByteArray(action) + "&objectType=" + QByteArray::number(object.objectType) +
           "&projectId=" + QByteArray::number(object.projectId) + "&sessionId=" + QByteArray::number(object.sessionId) +
           "&batchId=" + QByteArray::number(object.batchId) + "&objectId=" + QByteArray::number(object.objectId) +
           "&version=" + QByteArray::number(version) + "&streamName=" + streamName;
}

QByteArray FileServiceMultipartBody(const char* action, const QByteArray& boundary, const CFileServiceObject& object,
                                    int32_t version, const QByteArray& encodedStreamName, std::optional<int64_t> offset,
                                    const char* bytes, qsizetype count)
{
    QByteArray body;
    body.reserve(1024 + count);
    const auto field = [&](const char* name, const QByteArray& value) {
        // Each part begins with the line break that ends the part before it, so a value gets no
        // line break of its own.
        body += "\r\n--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
    };
    field("Action", action);
    field("objectType", QByteArray::number(object.objectType));
    field("projectId", QByteArray::number(object.projectId));
    field("sessionId", QByteArray::number(object.sessionId));
    field("batchId", QByteArray::number(object.batchId));
    field("objectId", QByteArray::number(object.objectId));
    field("version", QByteArray::number(version));
    field("streamName", encodedStreamName);
    // SaveChunk passes no offset and the field is then left out altogether; AppendChunk passes the
    // piece's place in the file, counted in bytes.
    if (offset)
        field("offset", QByteArray::number(qlonglong(*offset)));
    body += "\r\n--" + boundary +
            "\r\ncontent-disposition: form-data; name=\"blob\";filename=\"data.txt\"\r\nContent-Type: "
            "application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    // Added with its length, so zero bytes inside the piece do not end it.
    body.append(bytes, count);
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

int32_t SaveChunk(CFileServiceClient& client, const CFileServiceObject& object, int32_t version,
                  const QByteArray& encodedStreamName, const char* bytes, qsizetype count)
{
    bool ok = false;
    // White space around the number is dropped: "12" with a line end gives 12.
    const int32_t answered =
        SendMultipart(client, "Save", object, version, encodedStreamName, std::nullopt, bytes, count)
            .trimmed()
            .toInt(&ok);
    return ok ? answered : 0;
}

void AppendChunk(CFileServiceClient& client, const CFileServiceObject& object, int32_t version,
                 const QByteArray& encodedStreamName, const char* bytes, qsizetype count, int64_t offset)
{
    SendMultipart(client, "Append", object, version, encodedStreamName, offset, bytes, count);
}

uint32_t RequestChecksum(CFileServiceClient& client, const CFileServiceObject& object, int32_t version,
                         const CUnicodeString& streamName)
{
    const QByteArray answer =
        SendFileServiceRequest(client, "application/x-www-form-urlencoded",
                               FileServiceFormBody("Checksum", object, version, PercentEncode(streamName)));
    bool ok = false;
    // Read as hexadecimal, so "10" is 16; a number that does not fit 32 bits counts as unreadable.
    const uint32_t checksum = answer.trimmed().toUInt(&ok, 16);
    return ok ? checksum : 0;
}

bool LoadStreamToFile(Net::CHttpClient& client, const QByteArray& url, const CFileServiceObject& object,
                      int32_t version, const QByteArray& streamName, const CUnicodeString& localPath)
{
    const CUnicodeString partPath = localPath + u".part"_s;
    // Opened for reading too, because the same file object is mapped after the download.
    QFile part(partPath);
    if (!part.open(QIODevice::ReadWrite | QIODevice::Truncate))
        FileSystem::ThrowSystemError(errno ? errno : EIO, partPath);
    // Set up only after the file is open; from here on it removes the partial file on every way
    // out, exceptions included.
    const auto removePart = qScopeGuard([&] {
        part.close();
        QFile::remove(partPath);
    });
    Answer(client.Post(url, "application/x-www-form-urlencoded", {},
                       FileServiceFormBody("Load", object, version, streamName), {.download = &part}));
    // Buffered bytes must be in the file before it is measured and mapped, and a write that fails
    // late shows up here.
    if (!part.flush())
        FileSystem::ThrowSystemError(errno ? errno : EIO, partPath);
    // Leaves before the path is touched, so a file already there keeps its content.
    if (part.size() == 0)
        return false;
    // The file is read through its mapping: the download is never held in memory as a whole.
    const uchar* mapped = part.map(0, part.size());
    if (!mapped)
        FileSystem::ThrowSystemError(errno ? errno : EIO, partPath);
    // fromRawData does not copy: the array points into the mapping, which must last until the blob
    // is written. The guard closes the file only afterwards.
    WriteBlobToFile(localPath, QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(part.size())));
    return true;
}

void CheckFileServiceConnection(CFileServiceClient& client, int32_t sessionId)
{
    CFileServiceObject object;
    object.objectType = FileObjectConnectionCheck;
    object.sessionId = sessionId;
    SendFileServiceRequest(client, "application/x-www-form-urlencoded",
                           FileServiceFormBody("Checksum", object, 0, QByteArray()));
}

void UploadFile(CFileServiceClient& client, const CFileServiceObject& object, const CUnicodeString& streamName,
                int32_t version, const CUnicodeString& localPath)
{
    // Other programs are kept from writing, so length, pieces and checksum belong to the same
    // content in both attempts.
    CFile file(localPath, CFile::OpenRead | CFile::ShareDenyWrite);
    const int64_t length = file.GetLength();
    if (length > INT32_MAX)
        GenerateCheck(u"ERR_PY_ERROR_X"_s, localPath);
    const QByteArray encodedName = EncodeStreamName(streamName);
    // Holds the first piece and is used again for the later ones, which are never longer. A file
    // of 2621440 bytes goes out as Save with 1048576, Append of 1048576 at offset 1048576 and
    // Append of 524288 at 2097152. An empty file still sends one Save without bytes.
    QByteArray buffer(qsizetype(std::min<int64_t>(length, FileServiceChunkSize)), Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        CCrc32 crc;
        file.SeekToBegin();
        file.ReadExact(buffer.data(), buffer.size());
        // The version answered replaces the one passed in: the appends, the checksum request and
        // the Save of a second attempt use it.
        version = SaveChunk(client, object, version, encodedName, buffer.constData(), buffer.size());
        crc.Update(buffer.constData(), size_t(buffer.size()));
        for (int64_t offset = FileServiceChunkSize; offset < length;) {
            const qsizetype count = qsizetype(std::min<int64_t>(length - offset, FileServiceChunkSize));
            file.ReadExact(buffer.data(), count);
            AppendChunk(client, object, version, encodedName, buffer.constData(), count, offset);
            crc.Update(buffer.constData(), size_t(count));
            offset += count;
        }
        uint32_t digest = 0;
        crc.GetDigest(digest);
        uchar bytes[4];
        std::memcpy(bytes, &digest, sizeof bytes);
        // The digest's bytes, as they lie in memory, are read with the highest first. On a
        // little-endian machine the value 0x12345678 lies as 78 56 34 12 and is compared as
        // 0x78563412.
        const uint32_t expected = qFromBigEndian<quint32>(bytes);
        if (RequestChecksum(client, object, version, streamName) == expected)
            return;
    }
    GenerateCheck(u"ERR_PY_BAD_CHECKSUM_ON_UPLOAD_PAGE"_s);
}

QByteArray ReadBlob(CFile* file, bool compress)
{
    if (!file)
        return {};
    // Kept so that the caller finds the file where it stood, though the blob is read from the
    // start.
    const int64_t position = file->GetPosition();
    const int64_t length = file->GetLength();
    QByteArray raw(qsizetype(length), Qt::Uninitialized);
    file->SeekToBegin();
    file->ReadExact(raw.data(), length);
    file->Seek(position, CFile::SeekBegin);
    const int32_t norm = CompressBlobsNorm().Get();
    if (!compress || raw.isEmpty() || raw.size() >= kMaxCompressedBlob || norm <= 0)
        return raw;
    const QByteArray compressed = kBlobPrefix + Compression::Deflate(raw, 1);
    // The size includes the prefix. With a norm of 80, 1000 bytes that shrink to 799 are sent
    // compressed, but at 800 they stay raw. The first test matters for a norm above 100, which
    // would otherwise let a larger result through.
    if (compressed.size() < raw.size() && double(compressed.size()) * 100.0 / double(raw.size()) < norm)
        return compressed;
    return raw;
}

void WriteBlob(CFile& file, const QByteArray& blob)
{
    // At least one byte must follow the prefix: a blob of just "ZLIB" is written as it stands.
    if (blob.size() < 5 || !blob.startsWith(kBlobPrefix))
        file.Write(blob.constData(), blob.size());
    else
        Compression::Inflate(blob.constData() + 4, blob.size() - 4,
                             [&file](const char* data, qsizetype size) { file.Write(data, size); });
    file.SeekToBegin();
}

void WriteBlobToFile(const CUnicodeString& path, const QByteArray& blob)
{
    CFile file(path, CFile::OpenReadWrite | CFile::OpenCreate | CFile::ShareExclusive);
    WriteBlob(file, blob);
    file.Close();
}
