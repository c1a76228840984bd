#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Services/Options/RegistrationParam.h"

#include <cstdint>

class CTime;

// Batch and document names become folder and file names, so they may not hold the twelve characters
// \ | / ? " [ ] : ; * < > nor control characters other than white space.

// Longest names: batches, and everything else (documents).
inline constexpr int32_t MaxBatchNameLength = 90;
inline constexpr int32_t MaxItemNameLength = 240;
// Longest name in bytes of its UTF-8 form: the longest file name Linux file systems take.
inline constexpr int32_t MaxNameBytes = 255;
// Longest registration value.
inline constexpr int32_t MaxRegistrationValueLength = 255;

// The number of characters (UTF-16 units) of the longest start of the name whose UTF-8 form fits into
// MaxNameBytes; a pair of surrogates is never cut.
int32_t FittingNameLength(const CUnicodeString& name);

// The position of the first of the twelve characters; only when there is none, of the first control
// character that is not white space; -1 when the text has neither.
int32_t FindBadNameCharacter(const CUnicodeString& text);
// The twelve characters become "_"; control characters stay.
void ReplaceBadNameCharacters(CUnicodeString& text);
// Makes a barcode usable in a name: characters a name may not hold become the replacement of the
// setting "Shell"/"InvalidBarcodeCharsReplacement" ("_", also when the setting itself holds such a
// character; an empty setting drops them); then the text is cut to the longest name.
void ReplaceInvalidBarcodeChars(CUnicodeString& barcode);

// The registration tag "<R:n>" of naming schemas, n counting the parameters from 1.
CUnicodeString FormatRegParamTag(int32_t n);
// Looks at the first "<R:" of the text and the first ">" after it: true when the text between is a
// whole number above 0 (stored in n); tag receives the tag as it is written.
bool FindRegParamTag(const CUnicodeString& text, int32_t& n, CUnicodeString* tag = nullptr);
// Replaces registration tags by the values of the parameters (a missing parameter gives the empty
// text), with the characters a name may not hold replaced, until the first "<R:" that does not start a
// valid tag. True when a tag was found.
bool ResolveRegParamTags(CUnicodeString& text, const CRegistrationParams& params);

// Fills the macros of every value and possible value: "<D>" date, "<T>" time, "<S>" computer,
// "<I>" station identifier, "<O>" operator.
void SubstituteRegParamMacros(CRegistrationParams& params);
// One text, cut to the longest registration value afterwards.
void ApplyRegParamMacros(CUnicodeString& text, const CUnicodeString& time, const CUnicodeString& date,
                         const CUnicodeString& operatorName, const CUnicodeString& computer,
                         const CUnicodeString& station);

// The date and time texts of naming schemas and macros, for one moment.
CUnicodeString FormatNameDate(const CTime& time);
CUnicodeString FormatNameTime(const CTime& time);
