#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// The run-time error numbers of the language that the engine raises itself.
namespace VBErrors
{
inline constexpr int32_t InvalidCall = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t OutOfMemory = 7;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t ArrayFixed = 10;
inline constexpr int32_t DivisionByZero = 11;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t OutOfStringSpace = 14;
inline constexpr int32_t OutOfStackSpace = 28;
inline constexpr int32_t ObjectNotSet = 91;
inline constexpr int32_t InvalidUseOfNull = 94;
inline constexpr int32_t ArgumentNotOptional = 449;
inline constexpr int32_t ObjectRequired = 424;
inline constexpr int32_t CannotCreateObject = 429;
inline constexpr int32_t NoSuchMember = 438;
inline constexpr int32_t WrongArguments = 450;
inline constexpr int32_t NotACollection = 451;
inline constexpr int32_t KeyExists = 457;
inline constexpr int32_t UndefinedVariable = 500;
inline constexpr int32_t SyntaxError = 1002;
inline constexpr int32_t IllegalAssignment = 501;
inline constexpr int32_t NameRedefined = 1041;
} // namespace VBErrors

// A run-time error of a script: its number, source and text, and the zero-based position of the statement
// that raised it (-1 until known). On Error Resume Next catches it.
class CVBRuntimeError
{
public:
    CVBRuntimeError(int32_t number, const CUnicodeString& description, const CUnicodeString& source = {});

    int32_t number;
    CUnicodeString description;
    CUnicodeString source;
    // The text that the site reports when the error ends the run: that of a called script's failure which
    // the error passes on; empty: the description.
    CUnicodeString message;
    int line = -1;
    int column = -1;
};

// A syntax error: nothing of the code runs.
struct CVBSyntaxError
{
    CUnicodeString description;
    int line;
    int column;
};

// The watchdog stopped the run; no error handler of the script sees it.
struct CVBInterrupted
{
};

// The source of the errors the engine raises itself.
extern const char16_t* const kVBRuntimeSource;

// The standard text of an error number ("Type mismatch"), or a generic one.
CUnicodeString VBErrorText(int32_t number);
// Raises the error of the number with its standard text, followed by ": 'detail'" when a detail is given.
[[noreturn]] void ThrowVBError(int32_t number, const CUnicodeString& detail = {});
// Turns the exception being handled (a host object's failure, a memory error…) into a run-time error with
// the language's number for the dispatch layer's result codes.
CVBRuntimeError VBErrorFromException(const std::exception_ptr& error);
// The language's number for a result code: the number a result code of the control facility carries
// (RuntimeErrorResult makes such codes), the matching number for the dispatch layer's codes.
int32_t VBErrorFromHResult(int32_t hresult);
