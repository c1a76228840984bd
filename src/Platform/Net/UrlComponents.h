#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

namespace Internet
{
// Scheme numbers of cracked addresses.
namespace Scheme
{
enum : int32_t
{
    Unknown = -1,
    Ftp = 1,
    Http = 3,
    Https = 4,
    File = 5
};
}

// The parts of an address ("ftp://user:password@host:21/in/out?query#fragment"); parts that are absent
// stay empty, Port 0 and SchemeNumber Unknown.
class CUrlComponents
{
public:
    // Clears the record and fills it; an address that does not crack raises CInternetException.
    void Parse(const CUnicodeString& url);

    CUnicodeString GetHostName() const { return HostName; }
    CUnicodeString GetUrlPath() const { return UrlPath; }

    CUnicodeString Scheme;
    uint16_t Port = 0;
    int32_t SchemeNumber = Scheme::Unknown;
    CUnicodeString HostName;
    CUnicodeString UrlPath;
    CUnicodeString UserName;
    CUnicodeString Password;
    // The query and the fragment with their leading "?" and "#".
    CUnicodeString Extra;
};
} // namespace Internet
