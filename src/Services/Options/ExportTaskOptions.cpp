/*
 * Maps the fields of the export page to stored settings and back. Two switches have no setting of
 * their own: the time window counts as on when its ends differ, and repetition when its count is
 * above 0. Save therefore encodes "off" in the values themselves, and Load derives the switches
 * from them again. The typed repetition fields are checked separately, as text, and Save does not
 * repeat that check.
 */
#include "Services/Options/ExportTaskOptions.h"

#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <QDateTime>

#include <limits>

namespace
{
// Used by both Load and Save, so a flag is read and written under the same section and name. A
// flag that was not stored counts as true.
CSetup<bool> Flag(QLatin1String section, QLatin1String name)
{
    return CSetup<bool>(section, name, true);
}

CSetup<CTime> WindowTime(QLatin1String name)
{
    return CSetup<CTime>(SettingsSectionShell, name, CExportTaskOptions::DefaultWindowTime());
}

// The 5 here and the 3 below are also the initial values of the members in the struct; keep them
// equal.
CSetup<int32_t> RepeatCountSetting()
{
    return CSetup<int32_t>(SettingsSectionShell, SettingFailedNetSendTaskRepeatCount, 5);
}

CSetup<int32_t> RepeatDelaySetting()
{
    return CSetup<int32_t>(SettingsSectionShell, SettingFailedNetSendTaskRepeatDelay, 3);
}

std::optional<CIntTextCheck> RefusedNumber(const CUnicodeString& text)
{
    // The limits are those of int32_t, the type of both settings, so 2147483648 is just outside.
    CIntTextCheck check = CheckIntText(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (check.IsAccepted())
        return std::nullopt;
    return check;
}
} // namespace

CTime CExportTaskOptions::DefaultWindowTime()
{
    return CTime::FromDateTime(QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
}

CExportTaskOptions CExportTaskOptions::Load()
{
    CExportTaskOptions options;
    options.RemoveCompletedTasks = Flag(SettingsSectionShell, SettingRemoveCompletedTasks).Get();
    options.BalloonOnStart = Flag(SettingsSectionBalloonShowing, SettingBalloonOnStart).Get();
    options.BalloonOnError = Flag(SettingsSectionBalloonShowing, SettingBalloonOnError).Get();
    options.BalloonOnFinish = Flag(SettingsSectionBalloonShowing, SettingBalloonOnFinish).Get();
    options.WindowStart = WindowTime(SettingExportTaskStartTime).Get();
    options.WindowEnd = WindowTime(SettingExportTaskEndTime).Get();
    // Both ends have the same default, so the window is off when neither was stored.
    options.TimeWindow = options.WindowStart != options.WindowEnd;
    options.RepeatCount = RepeatCountSetting().Get();
    options.RepeatDelay = RepeatDelaySetting().Get();
    options.RepeatFailedSends = options.RepeatCount > 0;
    return options;
}

void CExportTaskOptions::Save() const
{
    Flag(SettingsSectionShell, SettingRemoveCompletedTasks).Set(RemoveCompletedTasks);
    Flag(SettingsSectionBalloonShowing, SettingBalloonOnStart).Set(BalloonOnStart);
    Flag(SettingsSectionBalloonShowing, SettingBalloonOnError).Set(BalloonOnError);
    Flag(SettingsSectionBalloonShowing, SettingBalloonOnFinish).Set(BalloonOnFinish);
    WindowTime(SettingExportTaskStartTime).Set(WindowStart);
    // The end chosen by the user is not kept when the window is off; the next Load gives the start
    // for both.
    WindowTime(SettingExportTaskEndTime).Set(TimeWindow ? WindowEnd : WindowStart);
    // A count of 5 with the switch off is stored as 0 and comes back as 0, whereas the delay is
    // kept either way.
    RepeatCountSetting().Set(RepeatFailedSends ? RepeatCount : 0);
    RepeatDelaySetting().Set(RepeatDelay);
}

std::optional<CExportTaskOptions::CFailure>
CExportTaskOptions::ValidateRepeat(bool repeat, const CUnicodeString& countText, const CUnicodeString& delayText)
{
    if (!repeat)
        return std::nullopt;
    // The delay comes first, so it is the field reported when both texts are refused.
    if (std::optional<CIntTextCheck> refused = RefusedNumber(delayText))
        return CFailure{Field::RepeatDelay, *refused};
    if (std::optional<CIntTextCheck> refused = RefusedNumber(countText))
        return CFailure{Field::RepeatCount, *refused};
    return std::nullopt;
}
