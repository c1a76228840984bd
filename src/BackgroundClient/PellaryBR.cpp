/*
 * Builds the names by which the workstation and its helper find each other, and packs and checks
 * the helper's notices. A notice travels as a registered name plus two 32-bit numbers; the encoder
 * and the decoder must keep the same order and size. The decoder takes nothing on trust: name,
 * length, task and item bits must all fit before a notice comes out.
 */
#include "BackgroundClient/PellaryBR.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Services/Process/ProgramEntry.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/Settings/SharedDefs.h"

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PellaryBR
{
namespace
{
// An item notice's lParam: the number in the low 16 bits, the exported mark in the bit above them.
constexpr int32_t ItemNumberMask = 0xFFFF;
constexpr int32_t ItemExportedFlag = 0x10000;
} // namespace

CUnicodeString GetDefaultHelperPath()
{
    return GetModuleDrivePath() + u"pellary-br"_s;
}

CUnicodeString GetHelperCommandLine(const CUnicodeString& helperPath)
{
    return u'"' + helperPath + u"\" "_s + QLatin1String(PY_EDITION_CODE);
}

CUnicodeString GetHelperEndpointName(const CUnicodeString& userName)
{
    return u"Quorv.PellaryBR."_s + QLatin1String(PY_EDITION_CODE) + u"2."_s + userName;
}

CUnicodeString GetCurrentUserName()
{
    // getpwuid gives null for a user without an entry; the numeric identifier then keeps the
    // endpoint name distinct for each user.
    if (const passwd* user = getpwuid(geteuid()); user && user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    return QString::number(geteuid());
}

CUnicodeString GetNoticeName(QEvent::Type message)
{
    return GetRegisteredMessageName(message);
}

QByteArray EncodeNoticeArguments(const CNotice& notice)
{
    CMemoryFile file;
    CArchive archive(file, CArchive::Store);
    archive.WriteInt32(notice.wParam);
    archive.WriteInt32(notice.lParam);
    archive.Close();
    return file.GetData();
}

std::optional<CNotice> DecodeNotice(const CUnicodeString& name, const QByteArray& arguments)
{
    const QEvent::Type message = RegisterWindowMessage(name);
    if (message != WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED && message != WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED)
        return std::nullopt;
    if (arguments.size() != 8)
        return std::nullopt;
    CNotice notice;
    notice.message = message;
    try {
        CMemoryFile file(arguments);
        CArchive archive(file, CArchive::Load);
        notice.wParam = archive.ReadInt32();
        notice.lParam = archive.ReadInt32();
    } catch (const CException&) {
        return std::nullopt;
    }
    if (notice.wParam <= 0)
        return std::nullopt;
    // Other bits refuse the notice: 0x10003 (item 3, exported) passes, 0x20003 does not, nor does
    // a negative number, whose sign bit is outside both masks.
    if (message == WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED &&
        (notice.lParam & ~(ItemNumberMask | ItemExportedFlag)) != 0)
        return std::nullopt;
    return notice;
}

std::optional<int32_t> MakeItemNoticeParam(int32_t itemNumber, bool exported)
{
    if (itemNumber < 1 || itemNumber > ItemNumberMask)
        return std::nullopt;
    // Item 5 gives 0x10005 when exported and 5 when not.
    return itemNumber | (exported ? ItemExportedFlag : 0);
}
} // namespace PellaryBR
