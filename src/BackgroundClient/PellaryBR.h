#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>
#include <QEvent>

#include <cstdint>
#include <optional>

// What the workstation and its background helper "pellary-br" agree on: the remote class and its calls,
// the helper's command line and endpoint, and the notifications by which the helper reports its tasks.
namespace PellaryBR
{
// The remote object of the helper, as the workstation calls it.
class IPellaryBR : public virtual IObject
{
public:
    virtual void AddTask(int32_t taskId) = 0;
    virtual void CancelTask(int32_t taskId) = 0;
};

inline constexpr const char16_t* ClassName = u"PellaryBR::PellaryBR";
inline constexpr const char16_t* AddTaskSignature = u"AddTask(int)";
inline constexpr const char16_t* CancelTaskSignature = u"CancelTask(int)";

// The full path of the helper program beside this program's executable.
CUnicodeString GetDefaultHelperPath();
// The helper's path in double quotes, one blank and the edition code.
CUnicodeString GetHelperCommandLine(const CUnicodeString& helperPath);
// "Quorv.PellaryBR.<edition>2.<user name>".
CUnicodeString GetHelperEndpointName(const CUnicodeString& userName);
// The name of the user this process runs as.
CUnicodeString GetCurrentUserName();

// A notification of the helper: a registered message with its wParam and lParam. The helper sends
// "WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED" (wParam: the finished task) and
// "WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED" (wParam: the task; lParam: the item's number in the low word,
// above 0xFFFF when the item was exported).
struct CNotice
{
    QEvent::Type message = QEvent::None;
    int32_t wParam = 0;
    int32_t lParam = 0;
};

CUnicodeString GetNoticeName(QEvent::Type message);
QByteArray EncodeNoticeArguments(const CNotice& notice);
// The notice that a notification of the helper stands for; nothing for any other name, for arguments that
// are not exactly two numbers, and for a task identifier that is not positive (wParam 0 is the
// workstation's own word for a lost helper, which no notification may say).
std::optional<CNotice> DecodeNotice(const CUnicodeString& name, const QByteArray& arguments);
// lParam of an item notice; nothing when the item's number does not fit in the low word.
std::optional<int32_t> MakeItemNoticeParam(int32_t itemNumber, bool exported);
} // namespace PellaryBR
