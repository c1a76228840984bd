#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <memory>

class CBatch;
class CPage;

// Pages that came from the data-capture server as thumbnails only: their images are fetched on request.
namespace PageServerImage
{
// The page of a server batch is on the server, unchanged, and its image is not here yet.
bool IsPending(const CPage& page);

// What fetches a page's image from the server into a file.
class IDownload
{
public:
    virtual ~IDownload() = default;
    // True when the server had the image, written to the path. Failures are answered false.
    virtual bool Download(const CBatch& batch, const CPage& page, const CUnicodeString& localPath) = 0;
};
// The program's: the rescan-task server (else the log server) with the stored login.
std::unique_ptr<IDownload> CreateDownload();

// Downloads the page's image into its raw image file and opens it; true when the page has its image now.
bool Fetch(CPage& page, IDownload& download);
} // namespace PageServerImage
