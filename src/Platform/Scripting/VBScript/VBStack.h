#pragma once

#include <cstddef>
#include <functional>

// The stack that VBScript code runs on: a large one of the thread's own (reserved address space that
// takes memory only as deep as a script's calls go), so that scripts may recurse thousands of calls deep
// on the window's thread. Exceptions of the work reach the caller.
namespace VBStack
{
// Runs work on the large stack; directly when it already runs there.
void Run(const std::function<void()>& work);
// Whether the calling code runs on the large stack.
bool Active();
// How many bytes the calling code may still take of the stack it runs on before the language's
// "Out of stack space", keeping room for the host's members that scripts call.
std::ptrdiff_t Room();
} // namespace VBStack
