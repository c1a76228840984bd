#pragma once

#include "Platform/Window/PropertySheet.h"

#include "Services/Options/RegistrationParam.h"

#include <functional>

class CSeparationOptions;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// When scanned pages start a new batch and a new document, the priorities of new batches and documents,
// and the separator page (a barcode or an empty page) with its settings.
class CBatchSeparationOptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        BatchPriorityId = 1144,
        DocumentPriorityId = 1145,
        BatchNeverId = 1006,
        BatchOnScanId = 1007,
        BatchEveryNId = 1008,
        BatchOnEventId = 1009,
        PagesInBatchId = 1010,
        BatchEventId = 1011,
        DocumentNeverId = 1012,
        DocumentPerBatchId = 1094,
        DocumentEveryNId = 1013,
        DocumentOnEventId = 1014,
        PagesInDocumentId = 1018,
        DocumentEventId = 1015,
        DeleteSeparatorsId = 1016,
        SeparatorSettingsId = 1017,
        BatchNamingId = 1122,
        DocumentNamingId = 1170,
    };
    // Runs the settings dialog of the separator page chosen in the list (barcode or empty page).
    using TSettingsDialog = std::function<void(QWidget* parent, CSeparationOptions& options, int32_t event)>;

    // Without a settings function the page runs the barcode or empty-page settings dialog.
    // The batch registration parameters are those whose tags the batch naming template may hold.
    CBatchSeparationOptionsPage(CSeparationOptions& options, const CRegistrationParams& batchParameters,
                                QWidget* parent = nullptr, TSettingsDialog settings = {});

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    void EditSeparatorSettings();

    CSeparationOptions& m_options;
    const CRegistrationParams& m_batchParameters;
    TSettingsDialog m_settings;
    QRadioButton* m_batchEveryN = nullptr;
    QRadioButton* m_batchOnEvent = nullptr;
    QRadioButton* m_documentEveryN = nullptr;
    QRadioButton* m_documentOnEvent = nullptr;
    QLineEdit* m_pagesInBatch;
    QComboBox* m_batchEvent;
    QLineEdit* m_pagesInDocument;
    QComboBox* m_documentEvent;
    QCheckBox* m_deleteSeparators;
    QPushButton* m_separatorSettings;
};
