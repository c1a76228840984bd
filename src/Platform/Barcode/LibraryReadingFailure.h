#pragma once

#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Objects/Exceptions.h"

#include <utility>
#include <vector>

namespace VexaBarcodes
{
// The decoding libraries failed on a page that the own decoders searched too (FindBarcodes): the libraries'
// failure ("ERR_BARCODE_SEARCH_FAILED"), with what the own decoders found, in the order of a search's results.
class CLibraryReadingFailure : public CCheckException
{
public:
    CLibraryReadingFailure(const CCheckException& failure, std::vector<CFoundBarcode> ownResults)
        : CCheckException(failure.MessageId(), failure.Params()), m_ownResults(std::move(ownResults))
    {
    }

    const std::vector<CFoundBarcode>& OwnResults() const { return m_ownResults; }

private:
    std::vector<CFoundBarcode> m_ownResults;
};
} // namespace VexaBarcodes
