#pragma once

#include "Platform/Objects/IntTextCheck.h"
#include "Platform/Objects/Time.h"

#include <optional>

// What the export page of the options dialog edits: the handling of finished export tasks, the
// notification balloons, the daily time window of exports to the data-capture server and the repetition
// of failed sends. All of it lives in settings of "Shell" and "Shell/BalloonShowing", which the
// background helper reads.
struct CExportTaskOptions
{
    enum class Field
    {
        RepeatCount,
        RepeatDelay
    };
    struct CFailure
    {
        Field Where;
        CIntTextCheck Check;
    };

    // The stored time of both ends of the window when none was stored: midnight of 1980-01-01.
    static CTime DefaultWindowTime();

    static CExportTaskOptions Load();
    // The window is stored as off (end equal to start) and the repetition as off (count 0) when their
    // switches are off.
    void Save() const;

    // The repetition fields as typed: decimal whole numbers, without a range. Fields that are switched
    // off are not checked.
    static std::optional<CFailure> ValidateRepeat(bool repeat, const CUnicodeString& countText,
                                                  const CUnicodeString& delayText);

    bool RemoveCompletedTasks = true;
    bool BalloonOnStart = true;
    bool BalloonOnError = true;
    bool BalloonOnFinish = true;
    bool TimeWindow = false;
    CTime WindowStart;
    CTime WindowEnd;
    bool RepeatFailedSends = true;
    int32_t RepeatCount = 5;
    int32_t RepeatDelay = 3;
};
