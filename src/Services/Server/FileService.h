#pragma once

#include "Services/Settings/Setup.h"
#include "Services/Soap/WebServiceClient.h"

#include <optional>

class CFile;

// The file service of the data-capture server: page images, attachments and thumbnails travel as plain
// HTTP POST requests beside the web service. Failures raise check errors "ERR_PY_ERROR_X".

// The object a stream belongs to.
struct CFileServiceObject
{
    int32_t objectType = 0;
    int32_t projectId = 0;
    int32_t sessionId = 0;
    int32_t batchId = 0;
    int32_t objectId = 0;
};

enum TFileServiceObjectType : int32_t
{
    FileObjectPageUpload = 0,
    FileObjectPageImage = 1,
    FileObjectPageThumbnail = 5,
    FileObjectConnectionCheck = 7,
};

inline constexpr qsizetype FileServiceChunkSize = 1048576;

// UTF-8 bytes, letters and digits kept, every other byte as "%" and two upper-case hexadecimal digits.
QByteArray PercentEncode(const CUnicodeString& text);
// Base64 of the UTF-16LE bytes, CR LF after every 76 characters.
QByteArray EncodeStreamName(const CUnicodeString& name);

// The request bodies, byte for byte.
QByteArray FileServiceFormBody(const char* action, const CFileServiceObject& object, int32_t version,
                               const QByteArray& streamName);
QByteArray FileServiceMultipartBody(const char* action, const QByteArray& boundary, const CFileServiceObject& object,
                                    int32_t version, const QByteArray& encodedStreamName, std::optional<int64_t> offset,
                                    const char* bytes, qsizetype count);

// Sends one piece with "Save" and answers the version the server gives back (0 when it is no number).
int32_t SaveChunk(CFileServiceClient& client, const CFileServiceObject& object, int32_t version,
                  const QByteArray& encodedStreamName, const char* bytes, qsizetype count);
void AppendChunk(CFileServiceClient& client, const CFileServiceObject& object, int32_t version,
                 const QByteArray& encodedStreamName, const char* bytes, qsizetype count, int64_t offset);
// The server's CRC-32 of the stream (0 when its answer is no hexadecimal number).
uint32_t RequestChecksum(CFileServiceClient& client, const CFileServiceObject& object, int32_t version,
                         const CUnicodeString& streamName);
// One "Load" request, sent once, whose answer goes to disk as it arrives (a file beside the path, removed
// again) and then becomes the file at the path, inflated when it carries the "ZLIB" prefix. False, with
// nothing written at the path, when the server answered no bytes. The stream name is sent as given.
bool LoadStreamToFile(Net::CHttpClient& client, const QByteArray& url, const CFileServiceObject& object,
                      int32_t version, const QByteArray& streamName, const CUnicodeString& localPath);
// The connection check of a new client; its answer is not looked at, only a failure raises.
void CheckFileServiceConnection(CFileServiceClient& client, int32_t sessionId);

// Uploads a whole file in pieces of 1 MiB and compares the server's checksum with the file's; a mismatch
// sends the file once more, a second one raises "ERR_PY_BAD_CHECKSUM_ON_UPLOAD_PAGE".
void UploadFile(CFileServiceClient& client, const CFileServiceObject& object, const CUnicodeString& streamName,
                int32_t version, const CUnicodeString& localPath);

// The setting "Shell/Soap"/"CompressBlobsNorm": blobs are sent compressed only when that makes them smaller
// than this percentage of their size; 0 or less sends them raw.
CCacheSetup<int32_t>& CompressBlobsNorm();

// The whole file as a blob (none: empty), compressed with the "ZLIB" prefix when allowed and worth it
// (setting "Shell/Soap"/"CompressBlobsNorm").
QByteArray ReadBlob(CFile* file, bool compress);
// Writes a blob to the file, inflated when it carries the "ZLIB" prefix; the file is left at its start.
void WriteBlob(CFile& file, const QByteArray& blob);
// Writes the blob to a new file at the path, replacing one there.
void WriteBlobToFile(const CUnicodeString& path, const QByteArray& blob);
