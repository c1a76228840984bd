#pragma once

#include "Dialogs/OptionsForm.h"

#include <functional>

class CBatchType;
class CQVExportOptionsControls;
class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;

// The default export destination of a batch type and, when the type carries its own export options, those
// of each destination. Each destination's controls sit in their own area, exchanged on their own; only the
// shown destination's values are checked, and none while the type uses no options of its own. The
// data-capture server is asked for its batch types the first time the page shows that destination with the
// type's own options, and again only on request; the type may take the selected server batch type's
// registration parameters as its batch parameters.
class CBatchExportOptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        UseTypeOptionsId = 1184,
        DestinationId = 1185,
        ImageSavingId = 1087,
        TakeRegParamsId = 1204,
    };
    // A question with OK and Cancel; true for OK.
    using TAskOkCancel = std::function<bool(const CUnicodeString& text)>;

    // Without a function the page asks in a message box.
    explicit CBatchExportOptionsPage(CBatchType& type, QWidget* parent = nullptr, TAskOkCancel ask = {});
    ~CBatchExportOptionsPage() override;

    // The area of a destination's controls (folder, FTP, data-capture server, script).
    QWidget* GetDestinationArea(int32_t destination) const;

    void DoDataExchange(CDataExchange& exchange) override;
    bool OnApply() override;
    void UpdateControls() override;

    // The type's batch registration parameters become those of the selected server batch type, after the
    // question when the type has some already.
    void OnTakeRegParams();

signals:
    // The type's batch registration parameters were replaced: the page that lists them shows them again.
    void RegParamsReplaced();

protected:
    void showEvent(QShowEvent* event) override;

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
    // The server is read the first time the page shows it with the type's own options.
    void RunFirstConnection();
    void UpdateTakeRegParams();

    CBatchType& m_type;
    int32_t m_destination;
    QCheckBox* m_useTypeOptions;
    QComboBox* m_destinationList;
    QStackedWidget* m_areas;
    QPushButton* m_imageSaving;
    std::vector<Destination> m_destinations;
    CQVExportOptionsControls* m_server;
    QPushButton* m_takeRegParams;
    TAskOkCancel m_ask;
    bool m_firstConnection = false;
};
