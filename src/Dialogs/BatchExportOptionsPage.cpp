#include "Dialogs/BatchExportOptionsPage.h"

#include "Dialogs/DestinationOptionsControls.h"
#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/FolderExportOptionsControls.h"
#include "Dialogs/ImageSavingOptionsControls.h"
#include "Dialogs/ScriptExportOptionsControls.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
// A destination whose own option controls come with its export dialogs: the page shows its
// "show before export" choice, and the button of the dialog that edits the rest stays disabled.
class CPendingDestinationControls : public CDestinationOptionsControls
{
public:
    CPendingDestinationControls(bool* showBeforeExport, const CUnicodeString& buttonId,
                                const CUnicodeString& missingId, int buttonControlId)
        : CDestinationOptionsControls(true), m_record(showBeforeExport), m_buttonId(buttonId), m_missingId(missingId),
          m_buttonControlId(buttonControlId)
    {
    }

    void CreateControls(QWidget*, QWidget* area) override
    {
        auto* layout = new QFormLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new QPushButton(Messages::Format(m_buttonId, {}), area);
        SetControlId(button, m_buttonControlId);
        button->setEnabled(false);
        button->setToolTip(Messages::Format(m_missingId, {}));
        layout->addRow(button);
        AddShowBeforeExport(layout, area);
    }
    void LoadData() override { m_showBeforeExport = *m_record; }
    void DoDataExchange(CDataExchange& exchange) override { ExchangeShowBeforeExport(exchange); }
    void SaveData() override { *m_record = m_showBeforeExport; }
    void DoUpdateUI() override {}

private:
    bool* m_record;
    CUnicodeString m_buttonId;
    CUnicodeString m_missingId;
    int m_buttonControlId;
};

constexpr int ServerConnectionId = 1143;
} // namespace

CBatchExportOptionsPage::CBatchExportOptionsPage(CBatchType& type, QWidget* parent)
    : CPropertyPage(Messages::Format(u"MSG_PY_BATCH_TYPE_EXPORT_PAGE_TITLE"_s, {}), parent), m_type(type),
      m_destination(type.ExportType == ExportDestination::HV ? ExportDestination::Folder : type.ExportType),
      m_useTypeOptions(new QCheckBox(Messages::Format(u"MSG_PY_USE_TYPE_EXPORT_OPTIONS"_s, {}), this)),
      m_destinationList(new QComboBox(this)), m_areas(new QStackedWidget(this)),
      m_imageSaving(new QPushButton(Messages::Format(u"MSG_PY_IMAGE_SAVING_OPTIONS_BUTTON"_s, {}), this))
{
    SetControlId(m_useTypeOptions, UseTypeOptionsId);
    SetControlId(m_destinationList, DestinationId);
    SetControlId(m_imageSaving, ImageSavingId);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    top->addRow(m_useTypeOptions);
    top->addRow(Messages::Format(u"MSG_PY_EXPORT_DESTINATION_LABEL"_s, {}), m_destinationList);
    layout->addLayout(top);
    layout->addWidget(m_areas);
    layout->addWidget(m_imageSaving, 0, Qt::AlignLeft);
    layout->addStretch();

    CExportOptions& options = m_type.ExportOptions;
    AddDestination(ExportDestination::Folder, std::make_unique<CFolderExportOptionsControls>(&options.ToFolder, true));
    AddDestination(ExportDestination::FTP, std::make_unique<CFTPExportOptionsControls>(&options.ToFTP, true));
    AddDestination(ExportDestination::QV,
                   std::make_unique<CPendingDestinationControls>(&options.ToQantivo.ShowBeforeExport,
                                                                 u"MSG_PY_QV_EXPORT_CONNECTION"_s,
                                                                 u"MSG_PY_QV_CONNECTION_DIALOG_MISSING"_s,
                                                                 ServerConnectionId));
    AddDestination(ExportDestination::Script, std::make_unique<CScriptExportOptionsControls>(&options.ByScript, true));
    for (const Destination& destination : m_destinations)
        destination.Controls->LoadData();

    connect(m_useTypeOptions, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(m_destinationList, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(m_imageSaving, &QPushButton::clicked, this, [this] { EditImageSavingOptions(); });
}

CBatchExportOptionsPage::~CBatchExportOptionsPage() = default;

void CBatchExportOptionsPage::AddDestination(int32_t type, std::unique_ptr<IOptionsControls> controls)
{
    static const QHash<int32_t, CUnicodeString> titles = {
        {ExportDestination::Folder, u"MSG_PY_FOLDER_EXPORT_OPTIONS_PAGE_TITLE"_s},
        {ExportDestination::FTP, u"MSG_PY_FTP_EXPORT_OPTIONS_PAGE_TITLE"_s},
        {ExportDestination::QV, u"MSG_PY_QV_EXPORT_OPTIONS_PAGE_TITLE"_s},
        {ExportDestination::Script, u"MSG_PY_SCRIPT_EXPORT_OPTIONS_PAGE_TITLE"_s},
    };
    auto* area = new QWidget(m_areas);
    m_areas->addWidget(area);
    controls->CreateControls(this, area);
    m_destinationList->addItem(Messages::Format(titles.value(type), {}), type);
    m_destinations.push_back({type, area, std::move(controls)});
}

QWidget* CBatchExportOptionsPage::GetDestinationArea(int32_t destination) const
{
    for (const Destination& candidate : m_destinations) {
        if (candidate.Type == destination)
            return candidate.Area;
    }
    PY_INTERNAL_ERROR();
}

const CBatchExportOptionsPage::Destination& CBatchExportOptionsPage::Selected() const
{
    const int index = m_destinationList->currentIndex();
    PY_ASSERT(index >= 0 && size_t(index) < m_destinations.size());
    return m_destinations[size_t(index)];
}

void CBatchExportOptionsPage::DoDataExchange(CDataExchange& exchange)
{
    exchange.Check(UseTypeOptionsId, m_type.UseTypeExportOptions);
    exchange.ItemValue(DestinationId, m_destination);
    const bool validating = exchange.GetStatus() == CDataExchange::ValidateControls;
    for (const Destination& destination : m_destinations) {
        // Only the shown destination's values are checked, and only while the type's own options count.
        if (validating && !(m_useTypeOptions->isChecked() && &destination == &Selected()))
            continue;
        CDataExchange scoped(destination.Area, exchange.GetStatus());
        destination.Controls->DoDataExchange(scoped);
    }
    if (exchange.GetStatus() == CDataExchange::SaveControls)
        m_type.ExportType = m_destination;
}

bool CBatchExportOptionsPage::OnApply()
{
    for (const Destination& destination : m_destinations)
        destination.Controls->SaveData();
    return true;
}

void CBatchExportOptionsPage::UpdateControls()
{
    const bool own = m_useTypeOptions->isChecked();
    const Destination& selected = Selected();
    m_destinationList->setEnabled(own);
    m_areas->setCurrentWidget(selected.Area);
    m_areas->setEnabled(own);
    m_imageSaving->setVisible(selected.Type != ExportDestination::Script);
    m_imageSaving->setEnabled(own);
    if (own)
        selected.Controls->DoUpdateUI();
}

void CBatchExportOptionsPage::EditImageSavingOptions()
{
    CExportOptions& options = m_type.ExportOptions;
    const int32_t type = Selected().Type;
    CImageSavingOptions* record = type == ExportDestination::FTP ? &options.ToFTP.ImageSavingOptions
                                  : type == ExportDestination::QV ? &options.ToQantivo.ImageSavingOptions
                                                                  : &options.ToFolder.ImageSavingOptions;
    CImageSavingOptionsDlg dialog(record, type == ExportDestination::QV, this);
    dialog.exec();
}
