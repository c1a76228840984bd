#pragma once

#include "ScanSupport/PaperSizeChoice.h"

#include <QComboBox>
#include <QList>
#include <QSize>

#include <functional>
#include <optional>

class CPreview;
class CScanWrapper;

// The scan dialog's paper-size list: the sizes the source supports, its maximum size, the area drawn in
// the preview and a row that asks for a custom size. A choice goes into the dialog's scan settings (code
// and area) and into the preview's selection. The separator shows only while the list is dropped down.
class CPaperSizeComboBox : public QComboBox
{
public:
    // Asks the operator for a custom size (current, maximum; thousandths of an inch); none when cancelled.
    using TCustomSizeAsker = std::function<std::optional<QSize>(QSize current, QSize maximum, QWidget* parent)>;

    explicit CPaperSizeComboBox(QWidget* parent = nullptr);

    // Both must be given.
    void Attach(CScanWrapper* wrapper, CPreview* preview);
    // The source's paper-size codes.
    void Fill(const QList<int32_t>& codes);
    bool IsPaperSizeSelected() const;
    bool IsCustomSelected() const;
    // The code of the selected row; another row is an internal error.
    int32_t GetSelectedPaperSize() const;
    // The first row of the code; nothing changes when there is none.
    void SelectPaperSize(int32_t code);
    bool HasPaperSize(int32_t code) const;
    // The settings' code and area are shown (the dialog's load pass).
    void ShowSettings();
    bool IsDroppedDown() const { return m_droppedDown; }
    // The dialog that asks for a custom size (the custom-size dialog by default).
    void SetCustomSizeAsker(TCustomSizeAsker asker) { m_asker = std::move(asker); }

    void showPopup() override;
    void hidePopup() override;

private:
    void RebuildItems();
    void RemoveSeparators();
    void OnSelChange();
    void EditCustomSize();
    const CPaperSizeRecord* SelectedRecord() const;
    QSize MaximumSize() const;

    QList<CPaperSizeRecord> m_records;
    CScanWrapper* m_wrapper = nullptr;
    CPreview* m_preview = nullptr;
    int m_lastSelection = -1;
    bool m_droppedDown = false;
    TCustomSizeAsker m_asker;
};
