#pragma once

#include "Dialogs/OptionsForm.h"

#include <array>

class CBatchType;
class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;

// The default export destination of a batch type and, when the type carries its own export options, those
// of each destination. Each destination's controls sit in their own area, exchanged on their own; only the
// shown destination's values are checked, and none while the type uses no options of its own.
class CBatchExportOptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        UseTypeOptionsId = 1184,
        DestinationId = 1185,
        ImageSavingId = 1087,
    };

    explicit CBatchExportOptionsPage(CBatchType& type, QWidget* parent = nullptr);
    ~CBatchExportOptionsPage() override;

    // The area of a destination's controls (folder, FTP, data-capture server, script).
    QWidget* GetDestinationArea(int32_t destination) const;

    void DoDataExchange(CDataExchange& exchange) override;
    bool OnApply() override;
    void UpdateControls() override;

private:
    struct Destination
    {
        int32_t Type;
        QWidget* Area;
        std::unique_ptr<IOptionsControls> Controls;
    };

    void AddDestination(int32_t type, std::unique_ptr<IOptionsControls> controls);
    const Destination& Selected() const;
    void EditImageSavingOptions();

    CBatchType& m_type;
    int32_t m_destination;
    QCheckBox* m_useTypeOptions;
    QComboBox* m_destinationList;
    QStackedWidget* m_areas;
    QPushButton* m_imageSaving;
    std::vector<Destination> m_destinations;
};
