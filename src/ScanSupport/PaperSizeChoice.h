#pragma once

#include <QList>

#include <cstdint>

// The rows of the scan dialog's paper-size list: the user's area and the maximum size first, the button
// that asks for a custom size, a separator (shown only while the list is dropped down), then the standard
// sizes the source supports in the order operators know them. Other codes are not offered.
struct CPaperSizeRecord
{
    enum TKind : int
    {
        PaperSize,
        CustomButton,
        Separator
    };

    TKind Kind = PaperSize;
    int32_t Value = 0;

    friend bool operator==(const CPaperSizeRecord&, const CPaperSizeRecord&) = default;
};

QList<CPaperSizeRecord> BuildPaperSizeRecords(const QList<int32_t>& sourceCodes);
