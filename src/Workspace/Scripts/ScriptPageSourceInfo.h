#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

class CPage;
class CPageSourceInfo;

// A script's view of where a page's image came from. It reads and writes the page's own fields; a
// change marks the page modified and is reported to the workspace, without undo.
class CScriptPageSourceInfo : public CDispatchImpl
{
public:
    explicit CScriptPageSourceInfo(CPage* page);

    void MarkDeleted() { m_deleted = true; }
    void MarkAlive() { m_deleted = false; }

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    const CPageSourceInfo& Info() const;
    void Change(const std::function<void(CPageSourceInfo&)>& change);

    CPage* m_page;
    bool m_deleted = false;
};
