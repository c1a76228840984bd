/*
 * Offers paper sizes for scanning and keeps the scan source settings and the preview's selection
 * in step with the choice. m_records is the full list, and an item's data is its index there, so
 * items can be found again although their positions change. Separators are present while the list
 * is dropped down and removed when it closes. Attach must come before Fill, and Fill before
 * ShowSettings, which shows the stored settings; after that, choices by the operator go through
 * OnSelChange.
 */
#include "Dialogs/PaperSizeComboBox.h"

#include "Dialogs/CustomPaperSizeDialog.h"
#include "Dialogs/Preview.h"
#include "ImagesImport/PaperSizes.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "ScanSupport/ScanWrapper.h"

#include <algorithm>

using namespace Imbrel;
using namespace Qt::StringLiterals;

namespace
{
CArea AreaOfSize(QPoint origin, QSize size)
{
    return {origin.x(), origin.y(), origin.x() + size.width(), origin.y() + size.height()};
}

// Shifted, keeping its size, to lie inside the rectangle from (0, 0) of the maximum size.
CArea ShiftInside(CArea area, QSize maximum)
{
    const int32_t width = area.Width();
    const int32_t height = area.Height();
    // The far edge is limited first and 0 wins last: with a width of 200 and a maximum of 300, a
    // left of 150 becomes 100 and a left of -20 becomes 0. An area wider than the maximum starts
    // at 0 and keeps its width.
    area.Left = std::max(0, std::min(area.Left, maximum.width() - width));
    area.Top = std::max(0, std::min(area.Top, maximum.height() - height));
    return AreaOfSize({area.Left, area.Top}, {width, height});
}
} // namespace

CPaperSizeComboBox::CPaperSizeComboBox(QWidget* parent) : QComboBox(parent), m_asker(AskCustomPaperSize)
{
    // activated fires when the operator picks an item, not on setCurrentIndex, so selecting from
    // code does not write to the settings.
    connect(this, &QComboBox::activated, this, [this] { OnSelChange(); });
}

void CPaperSizeComboBox::Attach(CScanWrapper* wrapper, CPreview* preview)
{
    PY_ASSERT(wrapper && preview);
    m_wrapper = wrapper;
    m_preview = preview;
}

QSize CPaperSizeComboBox::MaximumSize() const
{
    // A wrapper without capabilities yields the size of a default area.
    const CArea maximum = m_wrapper->GetCapabilities() ? m_wrapper->GetCapabilities()->GetMaxArea() : CArea{};
    return {maximum.Width(), maximum.Height()};
}

void CPaperSizeComboBox::Fill(const QList<int32_t>& codes)
{
    PY_ASSERT(m_wrapper);
    m_records = BuildPaperSizeRecords(codes);
    if (codes.size() == 1 && codes.first() == PS_Maximum)
        m_wrapper->GetSettings()->GetSourceSettings()->SetPaperSizeCode(PS_Maximum);
    // RemoveSeparators expects one item per record, so the complete list is built first and
    // thinned out afterwards.
    RebuildItems();
    RemoveSeparators();
}

void CPaperSizeComboBox::RebuildItems()
{
    // The selection is remembered as a record index, since its position shifts when separators
    // come back.
    const QVariant selected = currentData();
    const QSignalBlocker blocker(this);
    clear();
    for (int index = 0; index < m_records.size(); ++index) {
        const CPaperSizeRecord& record = m_records[index];
        switch (record.Kind) {
        case CPaperSizeRecord::PaperSize:
            addItem(record.Value == PS_Custom ? Messages::Text(u"MSG_PY_SCAN_DIALOG_SELECTION"_s)
                                              : GetPaperSizeName(record.Value),
                    index);
            break;
        case CPaperSizeRecord::CustomButton:
            addItem(Messages::Text(u"MSG_PY_SCAN_DIALOG_CUSTOM"_s), index);
            break;
        case CPaperSizeRecord::Separator:
            insertSeparator(count());
            // insertSeparator takes no data, so the record index is set afterwards;
            // RemoveSeparators needs it to recognise the item.
            setItemData(count() - 1, index);
            break;
        }
    }
    setCurrentIndex(selected.isValid() ? findData(selected) : -1);
}

void CPaperSizeComboBox::RemoveSeparators()
{
    PY_ASSERT(count() == m_records.size());
    const QSignalBlocker blocker(this);
    // Going backwards keeps the positions still to be visited valid. With the records size,
    // separator, custom button, the button moves from position 2 to 1 but still carries record
    // index 2.
    for (int index = count() - 1; index >= 0; --index) {
        if (m_records[itemData(index).toInt()].Kind == CPaperSizeRecord::Separator)
            removeItem(index);
    }
}

void CPaperSizeComboBox::showPopup()
{
    // The flag records that separators are in the list, and the rebuild puts them there before the
    // popup opens.
    m_droppedDown = true;
    RebuildItems();
    QComboBox::showPopup();
}

void CPaperSizeComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // hidePopup can be called when no popup is open; without the flag, a second removal would fail
    // the item count assertion.
    if (m_droppedDown) {
        m_droppedDown = false;
        RemoveSeparators();
    }
}

const CPaperSizeRecord* CPaperSizeComboBox::SelectedRecord() const
{
    if (currentIndex() < 0)
        return nullptr;
    // The pointer goes into m_records and is good until Fill replaces the list.
    return &m_records[currentData().toInt()];
}

bool CPaperSizeComboBox::IsPaperSizeSelected() const
{
    const CPaperSizeRecord* record = SelectedRecord();
    return record && record->Kind == CPaperSizeRecord::PaperSize;
}

bool CPaperSizeComboBox::IsCustomSelected() const
{
    const CPaperSizeRecord* record = SelectedRecord();
    return record && record->Kind == CPaperSizeRecord::CustomButton;
}

int32_t CPaperSizeComboBox::GetSelectedPaperSize() const
{
    PY_ASSERT(IsPaperSizeSelected());
    return SelectedRecord()->Value;
}

bool CPaperSizeComboBox::HasPaperSize(int32_t code) const
{
    return std::any_of(m_records.begin(), m_records.end(), [code](const CPaperSizeRecord& record) {
        return record.Kind == CPaperSizeRecord::PaperSize && record.Value == code;
    });
}

// Selects the item of a paper size and remembers its record; a code that is not listed leaves the
// selection as it is.
void CPaperSizeComboBox::SelectPaperSize(int32_t code)
{
    for (int index = 0; index < count(); ++index) {
        const int record = itemData(index).toInt();
        if (m_records[record].Kind == CPaperSizeRecord::PaperSize && m_records[record].Value == code) {
            setCurrentIndex(index);
            m_lastSelection = record;
            return;
        }
    }
}

void CPaperSizeComboBox::ShowSettings()
{
    CPtr<IScanSourceSettings> settings = m_wrapper->GetSettings()->GetSourceSettings();
    const QSize maximum = MaximumSize();
    int32_t code = settings->GetPaperSizeCode();
    // A code of 0 is replaced by the maximum size, and the replacement is stored as well.
    if (code == 0) {
        code = PS_Maximum;
        settings->SetPaperSizeCode(code);
    }
    // For the maximum and for named sizes the stored area is set again from the origin. A custom
    // area is left alone, and its dimensions are looked up so that the list can show a matching
    // named size; the stored code stays PS_Custom.
    if (code == PS_Maximum)
        settings->SetArea(AreaOfSize({}, maximum));
    else if (code != PS_Custom)
        settings->SetArea(AreaOfSize({}, GetPaperSize(code)));
    else
        code = FindPaperSizeCode(settings->GetArea().Width(), settings->GetArea().Height());
    // An unlisted size is shown as the maximum, or as the first item if that is not listed either;
    // this changes the display and not the settings.
    SelectPaperSize(HasPaperSize(code) ? code : PS_Maximum);
    if (currentIndex() < 0 && count() > 0)
        setCurrentIndex(0);
}

void CPaperSizeComboBox::OnSelChange()
{
    PY_ASSERT(count() > 0);
    // With nothing selected, the last remembered record is selected again before the choice is
    // handled.
    if (currentIndex() < 0 && m_lastSelection >= 0)
        setCurrentIndex(findData(m_lastSelection));
    const CPaperSizeRecord* record = SelectedRecord();
    if (!record)
        return;
    CPtr<IScanSourceSettings> settings = m_wrapper->GetSettings()->GetSourceSettings();
    const QSize maximum = MaximumSize();
    if (record->Kind == CPaperSizeRecord::PaperSize) {
        CArea area;
        if (record->Value == PS_Maximum) {
            area = AreaOfSize({}, maximum);
            settings->SetArea(area);
            settings->SetPaperSizeCode(PS_Maximum);
        } else if (record->Value == PS_Custom) {
            // The entry for a custom selection keeps the current area and writes nothing to the
            // settings; it just shows that area in the preview.
            area = settings->GetArea();
        } else {
            area = AreaOfSize({}, GetPaperSize(record->Value));
            settings->SetArea(area);
            settings->SetPaperSizeCode(record->Value);
        }
        m_preview->SetSelection(AreaToFractions(area, maximum));
    } else if (record->Kind == CPaperSizeRecord::CustomButton) {
        EditCustomSize();
    }
    // Read after EditCustomSize, which may have moved the selection from the button to a paper
    // size.
    if (currentIndex() >= 0)
        m_lastSelection = currentData().toInt();
}

void CPaperSizeComboBox::EditCustomSize()
{
    PY_ASSERT(count() > 0);
    CPtr<IScanSourceSettings> settings = m_wrapper->GetSettings()->GetSourceSettings();
    const CArea current = settings->GetArea();
    const QSize maximum = MaximumSize();
    const std::optional<QSize> entered = m_asker(QSize(current.Width(), current.Height()), maximum, this);
    if (!entered) {
        // Cancelling moves the selection off the button, back to the size that matches the
        // unchanged area.
        SelectPaperSize(FindPaperSizeCode(current.Width(), current.Height()));
        return;
    }
    const int32_t code = FindPaperSizeCode(entered->width(), entered->height());
    SelectPaperSize(code);
    // The corner is kept when the previous size was custom too; after a named or maximum size the
    // area starts at (0, 0). This has to read the old code before SetPaperSizeCode below replaces
    // it.
    const QPoint origin = settings->GetPaperSizeCode() == PS_Custom ? QPoint(current.Left, current.Top) : QPoint();
    // When the entered size matches a listed standard one, that size's own dimensions are used
    // instead of the typed ones. The result is shifted to fit, since a kept corner plus a larger
    // size could pass the edge.
    const CArea area = ShiftInside(AreaOfSize(origin, code == PS_Custom ? *entered : GetPaperSize(code)), maximum);
    settings->SetPaperSizeCode(code);
    settings->SetArea(area);
    m_preview->SetSelection(AreaToFractions(area, maximum));
}
