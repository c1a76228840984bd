#pragma once

#include <QLatin1String>

// Names shared by the whole program: the application's place among the per-user folders, fixed file
// names and the setting names that several subsystems use. All are constants, usable during static
// initialization.

// The edition code, part of the application key and the relative application path.
#define PY_EDITION_CODE "QV"

// The root of all settings, and the folder of the application below the per-user configuration, data and
// state folders.
inline constexpr QLatin1String ApplicationKey("Software/Quorv/Pellary" PY_EDITION_CODE "/2.0");
inline constexpr QLatin1String RelativeApplicationPath("Quorv/Pellary" PY_EDITION_CODE "/2.0");

inline constexpr QLatin1String WorkspaceFileName("workspace.xml");
// The folder below the application-data folder where the start keeps the files that nothing names while
// something misses its file.
inline constexpr QLatin1String KeptFilesFolderName("Kept files");
inline constexpr QLatin1String LogFileName("log.txt");
inline constexpr QLatin1String LogQueueFileName("unstored.bin");
// The script space in which export scripts run.
inline constexpr QLatin1String ExportScriptSpaceName("Export");
// The registration parameter that carries a batch type's unique identifier to the data-capture server.
inline constexpr QLatin1String BatchTypeUidParameterName("Pellary_BatchTypeUID");

// Settings sections and value names.
inline constexpr QLatin1String SettingsSectionShell("Shell");
inline constexpr QLatin1String SettingsSectionBalloonShowing("Shell/BalloonShowing");

inline constexpr QLatin1String SettingLogServer("LogServer");
inline constexpr QLatin1String SettingServersAuth("ServersAuth");
inline constexpr QLatin1String SettingStartupBatchType("StartupBatchType");
inline constexpr QLatin1String SettingRemoveCompletedTasks("RemoveCompletedTasks");
inline constexpr QLatin1String SettingExportTaskStartTime("QVExportTaskStartTime");
inline constexpr QLatin1String SettingExportTaskEndTime("QVExportTaskEndTime");
inline constexpr QLatin1String SettingFailedNetSendTaskRepeatCount("FailedNetSendTaskRepeatCount");
inline constexpr QLatin1String SettingFailedNetSendTaskRepeatDelay("FailedNetSendTaskRepeatDelay");
inline constexpr QLatin1String SettingStationId("StationID");
inline constexpr QLatin1String SettingBalloonOnStart("OnStart");
inline constexpr QLatin1String SettingBalloonOnError("OnError");
inline constexpr QLatin1String SettingBalloonOnFinish("OnFinish");
inline constexpr QLatin1String SettingExportLowQualityPercent("ExportLowQualityPercent");
inline constexpr QLatin1String SettingSkipExportWarnings("SkipExportWarnings");
