#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

#include <QRect>

// A rectangle on a page image in pixels; (0, 0, 0, 0) is the null rectangle, which means no crop. The
// setters store any value (right may be left smaller than left).
class CScriptPageRect : public CDispatchImpl
{
public:
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    bool IsNull() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
    void CopyFrom(const CScriptPageRect& other);

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }
};
