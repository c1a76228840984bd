/*
 * Offers script names in a combo box and gives back the index of the chosen one. Each item stores
 * its index in the names array as data, which accept() copies into m_index for GetSelectedIndex().
 */
#include "Dialogs/SelectScriptDlg.h"

#include "Dialogs/ScanDialogControls.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/WindowTitleWidth.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CSelectScriptDlg::CSelectScriptDlg(QWidget* parent, const CArray<CUnicodeString>& names, int32_t index,
                                   const CUnicodeString& titleId)
    : QDialog(parent), m_index(index)
{
    setWindowTitle(Messages::Text(titleId));
    m_list = new QComboBox(this);
    for (int32_t i = 0; i < names.GetSize(); ++i)
        m_list->addItem(names[i], i);
    // An index outside the names leaves nothing selected: with three names, both -1 and 3 show an
    // empty choice.
    m_list->setCurrentIndex(index >= 0 && index < names.GetSize() ? index : -1);
    SetDroppedWidth(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Messages::Text(u"MSG_PY_RUN_SCRIPT_LABEL"_s), this));
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    FitWidthToTitle(*this);
}

void CSelectScriptDlg::accept()
{
    // OK without a selection keeps the index given, which may lie outside the names, so callers
    // must check its range.
    if (m_list->currentIndex() >= 0)
        m_index = m_list->currentData().toInt();
    QDialog::accept();
}
