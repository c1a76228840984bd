/*
 * Turns failed tests of a script's arguments and of deleted objects into check exceptions, and
 * maps the priorities of scripts to the stored ones.
 */
#include "Workspace/Scripts/ScriptArguments.h"

void CheckWithNumbers(bool condition, const CUnicodeString& messageId, int32_t p0, int32_t p1, int32_t p2)
{
    if (!condition)
        throw CCheckException(messageId, {QString::number(p0), QString::number(p1), QString::number(p2)});
}

void CheckNotDeleted(bool deleted)
{
    if (deleted)
        throw CCheckException(QStringLiteral("ERR_PY_OBJECT_DELETED"), {});
}

int32_t StoredPriority(int32_t scriptPriority)
{
    if (scriptPriority < -2 || scriptPriority > 2)
        throw CCheckException(QStringLiteral("ERR_PY_PRIORITY_VALUE_INCORRECT"), {});
    // -2 is stored as 0, 2 as 4.
    return scriptPriority + 2;
}
