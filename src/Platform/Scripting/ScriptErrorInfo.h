#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <exception>

// The thread's error information: what the last failing script member or script left for its caller.
void SetScriptErrorInfo(const CUnicodeString& source, const CUnicodeString& description);
// Takes the thread's error information (which empties it); the strings keep their values when there is none.
void ReadScriptErrorInfo(CUnicodeString& source, CUnicodeString& description);
void ClearScriptErrorInfo();

// How a script member that failed with an exception answers its caller: a COM exception keeps its result
// code and description (a failed script run the description its error was raised with, and its full text
// as the message); every other error of the system and every standard exception gives E_FAIL with the
// application title as source and the error's text as description. The thread's error information is set
// to the same source and description.
struct CScriptErrorInfo
{
    int32_t hresult = 0;
    CUnicodeString source;
    CUnicodeString description;
    // The text that the calling script reports when the error ends it unhandled; empty: the description.
    CUnicodeString message;
};
CScriptErrorInfo ScriptErrorFromException(const std::exception_ptr& error);
