#pragma once

#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Barcode/ZXingReader.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VexaBarcodes
{
// The types that the decoding libraries read: zbar the linear ones it knows (ZBarReader.h), zxing-cpp
// PDF417 and the two-dimensional ones (ZXingReader.h).
uint32_t LibraryTypes(uint32_t types, bool twoDimensional);

// Reads the library types on an 8-bit gray image (rows of `width` bytes, in order) in a worker process
// (IsolatedWorker.h), the program "pellary-barcode" beside the running program. zbar reads along lines
// `lineStep` apart; zxing-cpp reads the area types inside their areas. A failure of the libraries that they
// report raises "ERR_BARCODE_SEARCH_FAILED", and so does a page on which a library ends abnormally or does
// not finish within the deadline, or whose answer is not the worker's answer to it (IsolatedWorker.h): never
// the end or a hang of the program, nor another page's barcodes.
std::vector<CFoundBarcode> ReadWithLibraries(const uint8_t* gray, int32_t width, int32_t height, uint32_t types,
                                             bool twoDimensional, bool bilevel, int32_t lineStep,
                                             const std::vector<CSearchArea>& areas);

// How long the libraries may read one page.
constexpr std::chrono::seconds LibraryReadingDeadline{30};

// For programs that are not beside the worker's program (tests, benchmarks): where it is, and the deadline.
// The worker that runs is ended; the next page starts the new one.
void SetLibraryReader(const std::string& program, std::chrono::milliseconds deadline);

// The worker program's handler: reads the page of a request of ReadWithLibraries and answers with what was found.
std::string ReadRequestedPage(std::string_view request, std::span<const uint8_t> gray);
} // namespace VexaBarcodes
