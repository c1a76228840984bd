/*
 * Searches a page image for a barcode whose text fits a wildcard pattern. FindPageBarcode runs the
 * analyzer and takes the first result that MatchWildcard accepts. MatchWildcard has CutPattern
 * turn the pattern into literals with gap ranges and then goes through them once, keeping the set
 * of text positions where the pattern so far can end, so it needs no backtracking.
 */
#include "ImagesImport/BarcodeSeparation.h"

#include "Platform/Barcode/BarcodeAnalyzer.h"
#include "Platform/Barcode/BarcodeParameters.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/GlobalFormAnalyzerParams.h"
#include "Platform/Barcode/LibraryReadingFailure.h"
#include "Platform/Objects/Warning.h"
#include "Workspace/PageImages/PageAnalysis.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

bool FindPageBarcode(int32_t rawId, int32_t pageIndex, int32_t pageImageId, uint32_t barcodeTypes, CUnicodeString& text,
                     const CPageImageAtHand& atHand)
{
    const CPtr<Image::IImage> image = OpenPageImageForAnalysis(rawId, pageIndex, pageImageId, atHand);
    if (!image) {
        text.clear();
        return false;
    }
    const CPtr<VexaBarcodes::IBarcodeAnalyzer> analyzer =
        CreateAnalysisObject<VexaBarcodes::IBarcodeAnalyzer>(u"BarcodePageAnalyzer"_s);
    const CPtr<VexaBarcodes::IVexaBarcodeParameters> parameters =
        CreateAnalysisObject<VexaBarcodes::IVexaBarcodeParameters>(u"VexaBarcodeParameters"_s);
    parameters->SetBarcodeTypes(barcodeTypes != 0 ? barcodeTypes : VexaBarcodes::DefaultBarcodeTypes);

    CArray<VexaBarcodes::CFoundBarcode> found;
    {
        // Lives only for this block, so it covers the search and ends before the results are
        // compared.
        const CTwoDimensionalCodesSwitch twoDimensional(parameters->GetBarcodeTypes());
        try {
            found = analyzer->AnalyzeImage(image.Get(), nullptr, parameters.Get());
        } catch (const VexaBarcodes::CLibraryReadingFailure& e) {
            found = CArray<VexaBarcodes::CFoundBarcode>();
            for (const VexaBarcodes::CFoundBarcode& barcode : e.OwnResults())
                found.Add(barcode);
            LogPageAnalysisFailure(u"MSG_PY_BARCODE_LIBRARIES_FAILED"_s, rawId, pageIndex, pageImageId, e.GetMessage());
        } catch (const CException& e) {
            found = CArray<VexaBarcodes::CFoundBarcode>();
            LogPageAnalysisFailure(u"MSG_PY_BARCODE_SEARCH_FAILED"_s, rawId, pageIndex, pageImageId, e.GetMessage());
        }
    }

    // `text` is both input and output: the pattern must be copied before the result is cleared.
    const CUnicodeString pattern = text;
    text.clear();
    for (const VexaBarcodes::CFoundBarcode& barcode : found)
        if (pattern.isEmpty() || MatchWildcard(barcode.Text, pattern)) {
            text = barcode.Text;
            return true;
        }
    return false;
}

namespace
{
constexpr qsizetype Unbounded = std::numeric_limits<qsizetype>::max();

// A literal part of a pattern and how many characters may stand between it and the end of what the
// pattern matched before it.
struct CSegment
{
    CUnicodeString Literal;
    qsizetype MinGap = 0;
    qsizetype MaxGap = 0;
};

std::vector<CSegment> CutPattern(const CUnicodeString& pattern)
{
    // "a?*b" becomes {"a", 0, 0} and {"b", 1, Unbounded}. The list starts with one segment, so an
    // empty pattern yields one empty literal without a gap, which matches only an empty text.
    std::vector<CSegment> segments(1);
    for (const QChar c : pattern) {
        if (c != u'?' && c != u'*') {
            segments.back().Literal += c;
            continue;
        }
        // Neighbouring wildcards gather in one segment, so only the last segment can have an empty
        // literal; MatchWildcard asserts this.
        if (!segments.back().Literal.isEmpty())
            segments.emplace_back();
        CSegment& last = segments.back();
        if (c == u'*') {
            last.MaxGap = Unbounded;
        } else {
            ++last.MinGap;
            // Unbounded is the largest value of its type; adding one would overflow.
            if (last.MaxGap != Unbounded)
                ++last.MaxGap;
        }
    }
    return segments;
}
} // namespace

bool MatchWildcard(const CUnicodeString& text, const CUnicodeString& pattern)
{
    const CUnicodeString lowerText = text.toLower();
    const std::vector<CSegment> segments = CutPattern(pattern.toLower());
    // Nothing is matched yet, so the first segment is measured from the start of the text.
    std::vector<qsizetype> ends{0};
    for (size_t i = 0; i < segments.size(); ++i) {
        const CSegment& segment = segments[i];
        // The pattern ends in wildcards, or is empty, so only the number of characters left
        // counts. "ab?" on "abc" has end 2 and rest 1, which fits; on "abcd" the rest is 2, which
        // exceeds the largest gap of 1.
        if (segment.Literal.isEmpty()) {
            PY_ASSERT(i + 1 == segments.size());
            for (const qsizetype end : ends) {
                const qsizetype rest = lowerText.size() - end;
                if (rest >= segment.MinGap && rest <= segment.MaxGap)
                    return true;
            }
            return false;
        }
        std::vector<qsizetype> next;
        for (const qsizetype end : ends) {
            if (end + segment.MinGap > lowerText.size())
                continue;
            qsizetype at = lowerText.indexOf(segment.Literal, end + segment.MinGap);
            // Occurrences come in rising order, so the first one beyond the largest gap ends the
            // search from this end. A literal with no wildcard before it has gap 0 and must stand
            // exactly at `end`.
            while (at >= 0 && at - end <= segment.MaxGap) {
                next.push_back(at + segment.Literal.size());
                // Before the last segment the step is one character, so overlapping occurrences
                // count: "*aa?" on "aaa" gets the ends 2 and 3, and end 2 leaves one character for
                // "?". As the last segment, "*aa" steps by two, gets only end 2 and fails.
                at = lowerText.indexOf(segment.Literal, at + (i + 1 == segments.size() ? segment.Literal.size() : 1));
            }
        }
        if (next.empty())
            return false;
        // Ends reached in several ways are kept once.
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        ends = std::move(next);
    }
    // The last literal must reach the end of the text; a match that stops earlier does not count.
    for (const qsizetype end : ends)
        if (end == lowerText.size())
            return true;
    return false;
}
