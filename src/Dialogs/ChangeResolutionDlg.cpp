/*
 * Shows an editable list of resolutions and moves the value between the caller's integer and the
 * field. One Exchange function serves both directions: the constructor runs it to load, accept
 * runs it to save. The caller's integer must outlive the dialog, since only its address is kept.
 */
#include "Dialogs/ChangeResolutionDlg.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"
#include "Platform/Window/WindowTitleWidth.h"
#include "Shell/PageImageCommands.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iterator>

using namespace Qt::StringLiterals;

CChangeResolutionDlg::CChangeResolutionDlg(QWidget* parent, int32_t* resolution)
    : QDialog(parent), m_resolution(resolution)
{
    PY_ASSERT(resolution);
    setWindowTitle(Messages::Text(u"MSG_PY_CHANGE_RESOLUTION_TITLE"_s));
    m_list = new QComboBox(this);
    m_list->setEditable(true);
    // Keeps typed numbers out of the drop-down list, which would otherwise gain an entry when
    // Enter is pressed.
    m_list->setInsertPolicy(QComboBox::NoInsert);
    for (int32_t dpi : OfferedResolutions)
        m_list->addItem(QString::number(dpi), dpi);
    // The id goes on the inner line edit, since that holds the typed text the exchange works with.
    SetControlId(m_list->lineEdit(), ResolutionControlId);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(Messages::Text(u"MSG_PY_CHANGE_RESOLUTION_LABEL"_s), m_list);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    FitWidthToTitle(*this);
    CDataExchange::UpdateData(this, false, [this](CDataExchange& exchange) { Exchange(exchange); });
}

void CChangeResolutionDlg::Exchange(CDataExchange& exchange)
{
    // No common resolution: the field stays empty.
    if (exchange.GetStatus() == CDataExchange::LoadControls && *m_resolution == -1) {
        // Filling the list made its first entry current, so the selection has to be removed for
        // the field to appear empty.
        m_list->setCurrentIndex(-1);
        m_list->lineEdit()->clear();
        return;
    }
    // Taking the first and last entries as limits requires OfferedResolutions to stay in ascending
    // order.
    exchange.IntValue(ResolutionControlId, *m_resolution, OfferedResolutions[0],
                      OfferedResolutions[std::size(OfferedResolutions) - 1]);
}

void CChangeResolutionDlg::accept()
{
    // When the exchange fails, the dialog stays open for a correction.
    if (CDataExchange::UpdateData(this, true, [this](CDataExchange& exchange) { Exchange(exchange); }))
        QDialog::accept();
}
