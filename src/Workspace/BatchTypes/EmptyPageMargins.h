#pragma once

#include <cstdint>

// The margins of empty-page detection are stored in twentieths of a point and shown in the settings
// dialog in whole units of 253/14400 of that (about a millimetre). Both directions round to the nearest
// whole number, halves away from zero, so a shown value stored and shown again comes back unchanged.
int32_t ShownEmptyPageMargin(int32_t stored);
int32_t StoredEmptyPageMargin(int32_t shown);
