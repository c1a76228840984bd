/*
 * Raises a check exception for a rejected script argument, formatting the numbers only on failure.
 */
#include "Workspace/ScriptArguments.h"

void CheckWithNumbers(bool condition, const CUnicodeString& messageId, int32_t p0, int32_t p1, int32_t p2)
{
    if (!condition)
        throw CCheckException(messageId, {QString::number(p0), QString::number(p1), QString::number(p2)});
}
