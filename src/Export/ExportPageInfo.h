#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

class CPage;
class CPageSourceInfo;

// Where an exported page came from, copied when the export's objects are made.
class CExportPageSourceInfo : public CDispatchImpl
{
public:
    explicit CExportPageSourceInfo(const CPageSourceInfo& source);

    const CUnicodeString Details;
    const CUnicodeString Path;
    const CUnicodeString File;
    const int32_t FilePageIndex;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }
};

// The size and resolution of an exported page's image, read once when the export's objects are made:
// 0 by 0 and resolution -1 when the image cannot be opened, resolution -1 when the horizontal and vertical
// resolutions differ.
class CExportPageInfo : public CDispatchImpl
{
public:
    explicit CExportPageInfo(CPage* page);

    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Resolution = -1;
    const CPtr<CExportPageSourceInfo> SourceInfo;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }
};
