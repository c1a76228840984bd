#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <optional>

// The run-time errors of the scripting runtime's objects (files, dictionaries), numbered as script writers
// know them (53 "File not found"). They travel as COM exceptions of the control facility (0x800A0000 plus
// the number), which VBScript shows as the number itself and JScript as the result code.
namespace RuntimeErrors
{
inline constexpr int32_t InvalidCall = 5;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t BadFileName = 52;
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t BadFileMode = 54;
inline constexpr int32_t FileExists = 58;
inline constexpr int32_t InputPastEnd = 62;
inline constexpr int32_t PermissionDenied = 70;
inline constexpr int32_t PathAccessError = 75;
inline constexpr int32_t PathNotFound = 76;
inline constexpr int32_t CannotCreateObject = 429;
inline constexpr int32_t KeyExists = 457;
inline constexpr int32_t ElementNotFound = 32811;
} // namespace RuntimeErrors

// Raises the error with its standard text, followed by ": 'detail'" when a detail is given.
[[noreturn]] void ThrowRuntimeError(int32_t number, const CUnicodeString& detail = {});
// The standard text of one of the numbers above; empty for another.
CUnicodeString RuntimeErrorText(int32_t number);
// The result code that carries an error number: the control facility's for a number of the language
// (1 to 65535), the number itself for one that already is a result code.
int32_t RuntimeErrorResult(int32_t number);
// The error number of a result code of the control facility; nullopt for another result code.
std::optional<int32_t> RuntimeErrorNumber(int32_t hresult);
