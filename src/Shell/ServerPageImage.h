#pragma once

#include "Platform/Objects/UnicodeString.h"

class CPage;

// The full images of pages that came from the data-capture server with only their thumbnail.

// A page of a server batch, not changed here, that so far has only its server thumbnail.
bool NeedsServerPageImage(const CPage& page);
// The server of page images: the scheme and host of "RescanTaskServer", else of "LogServer".
CUnicodeString GetPageImageServer();
// Fetches the page's image into its raw image file with the stored server login; true when the image then
// loads, and the page is reported changed. Failures of the server raise.
bool LoadServerPageImage(CPage& page);
