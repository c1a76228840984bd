/*
 * Edits the export task options on a private copy, which is loaded when the page is built and
 * stored by OnApply. DoDataExchange moves values between that copy and the controls: the check
 * boxes by their identifiers, the times through ExchangeTime, and the repeat numbers as text
 * handled here for each status. The save step of the exchange therefore has to run before OnApply,
 * or the old values are stored again. Two of the check boxes also switch the fields that depend on
 * them.
 */
#include "Dialogs/ExportOptionPage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimeEdit>

namespace
{
// The edits show local time, so the stored moment is converted before its time of day is taken.
QTime LocalTimeOfDay(const CTime& time)
{
    return time.ToDateTime().toLocalTime().time();
}

// The time of day changes; the stored date stays.
CTime WithTimeOfDay(const CTime& stored, QTime timeOfDay)
{
    // The date is read in local time as well, because the edited time is local: a stored 5 March
    // 08:00 with 17:30 entered becomes 5 March 17:30. Taking the date in another zone could shift
    // it by a day around midnight.
    return CTime::FromDateTime(QDateTime(stored.ToDateTime().toLocalTime().date(), timeOfDay));
}

// Acts on loading and saving and leaves the value alone in any other status, including validation.
void ExchangeTime(CDataExchange& exchange, QTimeEdit* edit, CTime& value)
{
    if (exchange.GetStatus() == CDataExchange::LoadControls)
        edit->setTime(LocalTimeOfDay(value));
    else if (exchange.GetStatus() == CDataExchange::SaveControls)
        value = WithTimeOfDay(value, edit->time());
}
} // namespace

CExportOptionPage::CExportOptionPage(QWidget* parent)
    : CPropertyPage(tr("Export"), parent), m_options(CExportTaskOptions::Load()),
      m_timeWindow(new QCheckBox(tr("Export to the data-capture server only between"), this)),
      m_repeat(new QCheckBox(tr("Repeat failed sends"), this)), m_start(new QTimeEdit(this)),
      m_end(new QTimeEdit(this)), m_count(new QLineEdit(this)), m_delay(new QLineEdit(this))
{
    // These four boxes need no member: DoDataExchange reaches them through the identifiers set
    // below.
    auto* removeCompleted = new QCheckBox(tr("Remove completed tasks"), this);
    auto* onStart = new QCheckBox(tr("Show a notification when an export starts"), this);
    auto* onError = new QCheckBox(tr("Show a notification when an export fails"), this);
    auto* onFinish = new QCheckBox(tr("Show a notification when an export finishes"), this);
    SetControlId(removeCompleted, RemoveCompletedId);
    SetControlId(onStart, BalloonOnStartId);
    SetControlId(onError, BalloonOnErrorId);
    SetControlId(onFinish, BalloonOnFinishId);
    SetControlId(m_start, StartTimeId);
    SetControlId(m_end, EndTimeId);
    SetControlId(m_count, RepeatCountId);
    SetControlId(m_delay, RepeatDelayId);
    SetControlId(m_timeWindow, TimeWindowId);
    SetControlId(m_repeat, RepeatId);
    m_start->setDisplayFormat(QStringLiteral("H:mm"));
    m_end->setDisplayFormat(QStringLiteral("H:mm"));

    auto* window = new QHBoxLayout;
    window->addWidget(m_start);
    window->addWidget(m_end);
    auto* layout = new QFormLayout(this);
    layout->addRow(removeCompleted);
    layout->addRow(onStart);
    layout->addRow(onError);
    layout->addRow(onFinish);
    layout->addRow(m_timeWindow, window);
    layout->addRow(m_repeat);
    layout->addRow(tr("Number of repetitions:"), m_count);
    layout->addRow(tr("Seconds between repetitions:"), m_delay);

    // The dependent fields follow the boxes at once, without waiting for an exchange.
    connect(m_timeWindow, &QCheckBox::toggled, this, &CExportOptionPage::UpdateControls);
    connect(m_repeat, &QCheckBox::toggled, this, &CExportOptionPage::UpdateControls);
}

void CExportOptionPage::DoDataExchange(CDataExchange& exchange)
{
    exchange.Check(RemoveCompletedId, m_options.RemoveCompletedTasks);
    exchange.Check(BalloonOnStartId, m_options.BalloonOnStart);
    exchange.Check(BalloonOnErrorId, m_options.BalloonOnError);
    exchange.Check(BalloonOnFinishId, m_options.BalloonOnFinish);
    exchange.Check(TimeWindowId, m_options.TimeWindow);
    exchange.Check(RepeatId, m_options.RepeatFailedSends);
    ExchangeTime(exchange, m_start, m_options.WindowStart);
    ExchangeTime(exchange, m_end, m_options.WindowEnd);
    switch (exchange.GetStatus()) {
    case CDataExchange::LoadControls:
        m_count->setText(QString::number(m_options.RepeatCount));
        m_delay->setText(QString::number(m_options.RepeatDelay));
        break;
    case CDataExchange::ValidateControls:
        // The numbers are checked as typed, before any parsing, and the state of the repeat box
        // goes along with them. The failure names the field at fault, which is mapped to the
        // identifier of its edit.
        if (const auto failure =
                CExportTaskOptions::ValidateRepeat(m_repeat->isChecked(), m_count->text(), m_delay->text())) {
            exchange.Fail(failure->Check.MessageId, failure->Check.Params,
                          failure->Where == CExportTaskOptions::Field::RepeatCount ? RepeatCountId : RepeatDelayId);
        }
        break;
    case CDataExchange::SaveControls:
        // Fields that are switched off keep their stored numbers when they hold none.
        ParseIntText(m_count->text(), m_options.RepeatCount);
        ParseIntText(m_delay->text(), m_options.RepeatDelay);
        break;
    default:
        break;
    }
}

void CExportOptionPage::UpdateControls()
{
    // Both ends of the window depend on one box and both repeat numbers on the other; disabled
    // fields keep their contents.
    m_start->setEnabled(m_timeWindow->isChecked());
    m_end->setEnabled(m_timeWindow->isChecked());
    m_count->setEnabled(m_repeat->isChecked());
    m_delay->setEnabled(m_repeat->isChecked());
}

bool CExportOptionPage::OnApply()
{
    // Writes the whole copy, so options changed elsewhere since the page was built are overwritten
    // by the values held here.
    m_options.Save();
    return true;
}
