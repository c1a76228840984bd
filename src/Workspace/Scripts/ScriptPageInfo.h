#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Workspace/Scripts/ScriptPageSourceInfo.h"

class CPage;

// What scripts see of a page besides what every item has: the size and resolution of its image (read
// from the image file once, when the page does not know them yet) and where the image came from.
class CScriptPageInfo : public CDispatchImpl
{
public:
    explicit CScriptPageInfo(CPage* page);
    ~CScriptPageInfo() override;

    void MarkDeleted();
    void MarkAlive();

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    // The page, its geometry known; ERR_PY_OBJECT_DELETED while the mark is set.
    CPage& MeasuredPage() const;

    CPage* m_page;
    CPtr<CScriptPageSourceInfo> m_sourceInfo;
    bool m_deleted = false;
};
