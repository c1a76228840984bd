/*
 * Edits a batch type's own export options: whether they are used, the destination, and that
 * destination's settings. Each destination has a set of controls in an area of its own, and a
 * stack shows the area chosen in the list. The controls are built and loaded once in the
 * constructor; after that UpdateControls brings the page in line with each change of tick or
 * destination. The server's area needs more: its batch types are first fetched when it is really
 * on view, and a button can take over the registration parameters of the chosen one.
 */
#include "Dialogs/BatchExportOptionsPage.h"

#include "Dialogs/DestinationOptionsControls.h"
#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/FolderExportOptionsControls.h"
#include "Dialogs/ImageSavingOptionsControls.h"
#include "Dialogs/QVExportOptionsControls.h"
#include "Dialogs/ScriptExportOptionsControls.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
// Finds a control by its identifier in an area that is already filled. A missing control and one
// of another class both end in the assertion, as the cast gives null for either.
template <class T>
T* ServerControl(QWidget* area, int id)
{
    auto* control = qobject_cast<T*>(CDataExchange(area, CDataExchange::LoadControls).PrepareCtrl(id));
    PY_ASSERT(control);
    return control;
}
} // namespace

// The page has no area for the HV destination, so such a type starts as Folder, and saving then
// stores Folder unless another is chosen. The controls get pointers into the type's export
// options, so the type must outlive the page.
CBatchExportOptionsPage::CBatchExportOptionsPage(CBatchType& type, QWidget* parent, TAskOkCancel ask)
    : CPropertyPage(Messages::Format(u"MSG_PY_BATCH_TYPE_EXPORT_PAGE_TITLE"_s, {}), parent), m_type(type),
      m_destination(type.ExportType == ExportDestination::HV ? ExportDestination::Folder : type.ExportType),
      m_useTypeOptions(new QCheckBox(Messages::Format(u"MSG_PY_USE_TYPE_EXPORT_OPTIONS"_s, {}), this)),
      m_destinationList(new QComboBox(this)), m_areas(new QStackedWidget(this)),
      m_imageSaving(new QPushButton(Messages::Format(u"MSG_PY_IMAGE_SAVING_OPTIONS_BUTTON"_s, {}), this)),
      m_ask(std::move(ask))
{
    // A caller can pass its own question; without one, a message box asks.
    if (!m_ask) {
        m_ask = [this](const CUnicodeString& text) {
            return QMessageBox::question(this, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) ==
                   QMessageBox::Ok;
        };
    }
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
    layout->addStretch(1);

    CExportOptions& options = m_type.ExportOptions;
    AddDestination(ExportDestination::Folder, std::make_unique<CFolderExportOptionsControls>(&options.ToFolder, true));
    AddDestination(ExportDestination::FTP, std::make_unique<CFTPExportOptionsControls>(&options.ToFTP, true));
    CQVExportContext serverContext;
    serverContext.batchTypePage = true;
    auto server = std::make_unique<CQVExportOptionsControls>(&options.ToQantivo, nullptr, serverContext);
    // A borrowed pointer: the controls themselves are owned by m_destinations once they are added.
    m_server = server.get();
    AddDestination(ExportDestination::QV, std::move(server));
    // The button follows the server's batch-type list in the server's area.
    QWidget* serverArea = GetDestinationArea(ExportDestination::QV);
    m_takeRegParams = new QPushButton(Messages::Text(u"MSG_PY_TAKE_SERVER_REG_PARAMS"_s), serverArea);
    SetControlId(m_takeRegParams, TakeRegParamsId);
    m_takeRegParams->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* serverLayout = static_cast<QFormLayout*>(serverArea->layout());
    auto* serverTypes = ServerControl<QComboBox>(serverArea, QVExportControlId::BatchType);
    int typesRow = 0;
    QFormLayout::ItemRole role{};
    // With the batch-type list in row 3, the button goes into row 4, and later rows move down.
    serverLayout->getWidgetPosition(serverTypes, &typesRow, &role);
    serverLayout->insertRow(typesRow + 1, QString(), m_takeRegParams);
    AddDestination(ExportDestination::Script, std::make_unique<CScriptExportOptionsControls>(&options.ByScript, true));
    for (const Destination& destination : m_destinations)
        destination.Controls->LoadData();

    // Connected only after the destinations are in. The first item added to an empty list becomes
    // current at once, before its entry is in m_destinations, and UpdateControls would then fail
    // in Selected().
    connect(m_useTypeOptions, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(m_destinationList, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(m_imageSaving, &QPushButton::clicked, this, [this] { EditImageSavingOptions(); });
    connect(m_takeRegParams, &QPushButton::clicked, this, [this] { OnTakeRegParams(); });
    // After the server's own reactions: the connection dialog, a project or a batch type chosen.
    connect(ServerControl<QPushButton>(serverArea, QVExportControlId::Connection), &QPushButton::clicked, this,
            [this] { UpdateTakeRegParams(); });
    // This signal comes only from a user's choice, not from code that fills the list;
    // RunFirstConnection therefore updates the button itself.
    connect(ServerControl<QComboBox>(serverArea, QVExportControlId::Project), &QComboBox::activated, this,
            [this] { UpdateTakeRegParams(); });
    connect(serverTypes, &QComboBox::activated, this, [this] { UpdateTakeRegParams(); });
}

CBatchExportOptionsPage::~CBatchExportOptionsPage() = default;

// Adds one entry each to the stack, the list and m_destinations. The three must grow together,
// because Selected() uses the list's index for m_destinations.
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

// An index of -1, which a list without a selection gives, fails the assertion.
const CBatchExportOptionsPage::Destination& CBatchExportOptionsPage::Selected() const
{
    const int index = m_destinationList->currentIndex();
    PY_ASSERT(index >= 0 && size_t(index) < m_destinations.size());
    return m_destinations[size_t(index)];
}

// Loading and saving go through all destinations, hidden ones too, so settings entered for one
// survive a switch to another.
void CBatchExportOptionsPage::DoDataExchange(CDataExchange& exchange)
{
    exchange.Check(UseTypeOptionsId, m_type.UseTypeExportOptions);
    exchange.ItemValue(DestinationId, m_destination);
    const bool validating = exchange.GetStatus() == CDataExchange::ValidateControls;
    for (const Destination& destination : m_destinations) {
        // Only the shown destination's values are checked, and only while the type's own options count.
        if (validating && !(m_useTypeOptions->isChecked() && &destination == &Selected()))
            continue;
        // The exchange is bound to the destination's own area, not to the whole page, so each set
        // of controls works with its own widgets.
        CDataExchange scoped(destination.Area, exchange.GetStatus());
        destination.Controls->DoDataExchange(scoped);
    }
    // The type gets the destination only now, after the exchange above has read the list; the
    // other passes leave it alone.
    if (exchange.GetStatus() == CDataExchange::SaveControls)
        m_type.ExportType = m_destination;
}

bool CBatchExportOptionsPage::OnApply()
{
    for (const Destination& destination : m_destinations)
        destination.Controls->SaveData();
    return true;
}

// Runs on each change of the tick or the destination. Without the tick the chosen area still
// shows, but disabled.
void CBatchExportOptionsPage::UpdateControls()
{
    const bool own = m_useTypeOptions->isChecked();
    const Destination& selected = Selected();
    m_destinationList->setEnabled(own);
    m_areas->setCurrentWidget(selected.Area);
    // The stack is as tall as the shown area, so what follows it stays close below.
    for (const Destination& destination : m_destinations) {
        // The stack's size hint is the largest of its pages, but ignored pages do not count: with
        // a shown area 200 high and a hidden one of 500, it asks for 200.
        const auto policy = destination.Area == selected.Area ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        destination.Area->setSizePolicy(policy, policy);
    }
    m_areas->setEnabled(own);
    // The server's area has the button of its own.
    m_imageSaving->setVisible(selected.Type == ExportDestination::Folder || selected.Type == ExportDestination::FTP);
    m_imageSaving->setEnabled(own);
    // The server's values are validated in one case only: the tick is set and the server is the
    // destination. Tick with FTP, or server without tick, skips it.
    m_server->SetSkipValidation(!own || selected.Type != ExportDestination::QV);
    if (own)
        selected.Controls->DoUpdateUI();
    UpdateTakeRegParams();
    RunFirstConnection();
}

// UpdateControls may have run before the page was visible, when RunFirstConnection does nothing;
// showing the page gives it another chance.
void CBatchExportOptionsPage::showEvent(QShowEvent* event)
{
    CPropertyPage::showEvent(event);
    RunFirstConnection();
}

void CBatchExportOptionsPage::RunFirstConnection()
{
    if (m_firstConnection || !isVisible() || !m_useTypeOptions->isChecked() || Selected().Type != ExportDestination::QV)
        return;
    // Set before the list is filled, so that a call coming back here meanwhile does not start
    // again, and a failed attempt is not repeated by itself.
    m_firstConnection = true;
    m_server->FillBatchTypeList(true);
    UpdateTakeRegParams();
}

void CBatchExportOptionsPage::UpdateTakeRegParams()
{
    // The server's controls are asked only while the server is the destination.
    m_takeRegParams->setVisible(Selected().Type == ExportDestination::QV && m_server->SelectedBatchTypeHasRegParams());
}

void CBatchExportOptionsPage::OnTakeRegParams()
{
    // Empty parameters are replaced without a question; existing ones only after OK, and Cancel
    // leaves them as they are.
    if (!m_type.RegistrationParameters.IsEmpty() && !m_ask(Messages::Text(u"MSG_PY_REPLACE_REG_PARAMS"_s)))
        return;
    // Goes straight into the batch type, not by way of the save pass. The signal follows the
    // change, so its receivers find the new parameters.
    m_type.RegistrationParameters = m_server->GetSelectedBatchTypeRegParams();
    emit RegParamsReplaced();
}

void CBatchExportOptionsPage::EditImageSavingOptions()
{
    CExportOptions& options = m_type.ExportOptions;
    const int32_t type = Selected().Type;
    // The dialog gets a pointer to the chosen destination's own record, so nothing is copied back
    // after it closes. Any type other than FTP and the server falls to the folder's record.
    CImageSavingOptions* record = type == ExportDestination::FTP  ? &options.ToFTP.ImageSavingOptions
                                  : type == ExportDestination::QV ? &options.ToQantivo.ImageSavingOptions
                                                                  : &options.ToFolder.ImageSavingOptions;
    CImageSavingOptionsDlg dialog(record, type == ExportDestination::QV, this);
    dialog.exec();
}
