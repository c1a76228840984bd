#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Services/Options/ExportTaskOptions.h"

class QCheckBox;
class QLineEdit;
class QTimeEdit;

// The export page of the options dialog: finished tasks, notification balloons, the daily time window of
// exports to the data-capture server and the repetition of failed sends.
class CExportOptionPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        RemoveCompletedId = 1129,
        BalloonOnStartId = 1131,
        BalloonOnErrorId = 1132,
        BalloonOnFinishId = 1134,
        StartTimeId = 1218,
        EndTimeId = 1219,
        RepeatCountId = 1291,
        RepeatDelayId = 1288,
        TimeWindowId = 1214,
        RepeatId = 1215,
    };

    explicit CExportOptionPage(QWidget* parent = nullptr);

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;
    bool OnApply() override;

private:
    CExportTaskOptions m_options;
    QCheckBox* m_timeWindow;
    QCheckBox* m_repeat;
    QTimeEdit* m_start;
    QTimeEdit* m_end;
    QLineEdit* m_count;
    QLineEdit* m_delay;
};
