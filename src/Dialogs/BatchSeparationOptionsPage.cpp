/*
 * Shows when scanned pages start a new batch or document, in two similar groups of radio buttons
 * with their dependent controls. The exchange moves values between the controls and the caller's
 * options, and the radio buttons decide which dependent values take part. Every change of a radio
 * button or of the separator list runs UpdateControls, which enables just the controls that count.
 * The naming and separator dialogs are handed the options directly, outside the exchange.
 */
#include "Dialogs/BatchSeparationOptionsPage.h"

#include "Dialogs/BarcodePageSettingsDialog.h"
#include "Dialogs/BatchNamingDlg.h"
#include "Dialogs/DocumentNamingDlg.h"
#include "Dialogs/EmptyPageSettingsDialog.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Workspace/BatchTypes/SeparationOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <limits>

namespace
{
// The counts have no upper limit of their own, only that of the integer type that stores them.
constexpr int32_t kMaximumCount = std::numeric_limits<int32_t>::max();
// What the count edits show until a type separates by pages.
constexpr int32_t kShownPagesInBatch = 20;
constexpr int32_t kShownPagesInDocument = 5;
// The separator pages offered here.
constexpr int32_t kBarcodeSeparator = 0;
constexpr int32_t kEmptyPageSeparator = 1;

QString Text(const char* id)
{
    return Messages::Text(QString::fromLatin1(id));
}

QComboBox* PriorityList(QWidget* parent)
{
    // Each row carries its priority as item data beside the caption, so captions can be translated
    // without touching the values.
    auto* list = new QComboBox(parent);
    list->addItem(Text("MSG_PY_BATCH_PRIORITY_LOWEST"), ItemPriority::Lowest);
    list->addItem(Text("MSG_PY_BATCH_PRIORITY_LOW"), ItemPriority::Low);
    list->addItem(Text("MSG_PY_BATCH_PRIORITY_NORMAL"), ItemPriority::Normal);
    list->addItem(Text("MSG_PY_BATCH_PRIORITY_HIGH"), ItemPriority::High);
    list->addItem(Text("MSG_PY_BATCH_PRIORITY_HIGHEST"), ItemPriority::Highest);
    return list;
}

struct RadioRow
{
    int Id;
    const char* CaptionId;
};

// A group box of one separation: its priority row, then one radio button per row, the first ticked.
QGridLayout* MakeSeparationGroup(QWidget* page, const char* titleId, QComboBox* priority,
                                 const std::array<RadioRow, 4>& rows, std::array<QRadioButton*, 4>& radios)
{
    auto* group = new QGroupBox(Text(titleId), page);
    auto* grid = new QGridLayout(group);
    // Gives each group box an exclusive set of its own, so that a choice for batches does not
    // clear the one for documents.
    auto* buttons = new QButtonGroup(group);
    grid->addWidget(new QLabel(Text("MSG_PY_PRIORITY_LABEL"), group), 0, 0);
    grid->addWidget(priority, 0, 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        radios[i] = new QRadioButton(Text(rows[i].CaptionId), group);
        SetControlId(radios[i], rows[i].Id);
        buttons->addButton(radios[i]);
        // Row 0 holds the priority, so button i stands in row i + 1: the third button (i = 2) is
        // in row 3 and the fourth in row 4, where the constructor puts their edits and lists. A
        // changed button order must be followed there.
        grid->addWidget(radios[i], int(i) + 1, 0);
    }
    radios[0]->setChecked(true);
    grid->setColumnMinimumWidth(0, 180);
    grid->setColumnStretch(1, 1);
    return grid;
}

void RunSettingsDialog(QWidget* parent, CSeparationOptions& options, int32_t event)
{
    // The barcode dialog gets the whole options, the empty-page dialog only their detection part.
    // For other event values nothing opens.
    if (event == kBarcodeSeparator) {
        CBarcodePageSettingsDialog dialog(options, parent);
        dialog.exec();
    } else if (event == kEmptyPageSeparator) {
        CEmptyPageSettingsDialog dialog(options.EmptyPageDetection, parent);
        dialog.exec();
    }
}
} // namespace

CBatchSeparationOptionsPage::CBatchSeparationOptionsPage(CSeparationOptions& options,
                                                         const CRegistrationParams& batchParameters, QWidget* parent,
                                                         TSettingsDialog settings)
    : CPropertyPage(Text("MSG_PY_SEPARATION_PAGE_TITLE"), parent), m_options(options),
      m_batchParameters(batchParameters), m_settings(settings ? std::move(settings) : RunSettingsDialog),
      m_pagesInBatch(new QLineEdit(this)), m_batchEvent(new QComboBox(this)), m_pagesInDocument(new QLineEdit(this)),
      m_documentEvent(new QComboBox(this)),
      m_deleteSeparators(new QCheckBox(Text("MSG_PY_DELETE_SEPARATOR_PAGES"), this)),
      m_separatorSettings(new QPushButton(Text("MSG_PY_SEPARATOR_SETTINGS_BUTTON"), this))
{
    auto* batchPriority = PriorityList(this);
    auto* documentPriority = PriorityList(this);
    SetControlId(batchPriority, BatchPriorityId);
    SetControlId(documentPriority, DocumentPriorityId);
    SetControlId(m_pagesInBatch, PagesInBatchId);
    SetControlId(m_batchEvent, BatchEventId);
    SetControlId(m_pagesInDocument, PagesInDocumentId);
    SetControlId(m_documentEvent, DocumentEventId);
    SetControlId(m_deleteSeparators, DeleteSeparatorsId);
    SetControlId(m_separatorSettings, SeparatorSettingsId);
    m_batchEvent->addItem(Text("MSG_PY_NEW_BATCH_EVENT"), BatchSeparationOn::NewBatch);
    m_batchEvent->addItem(Text("MSG_PY_EMPTY_FEEDER_EVENT"), BatchSeparationOn::EmptyFeeder);
    m_documentEvent->addItem(Text("MSG_PY_DOC_SEPARATOR_BARCODE"), kBarcodeSeparator);
    m_documentEvent->addItem(Text("MSG_PY_DOC_SEPARATOR_EMPTY_PAGE"), kEmptyPageSeparator);
    // The exchange loads a count only if its radio button is ticked. Without these texts, an
    // operator switching to separation by pages would start from an empty edit, which holds no
    // count in the range from 1.
    m_pagesInBatch->setText(QString::number(kShownPagesInBatch));
    m_pagesInDocument->setText(QString::number(kShownPagesInDocument));

    std::array<QRadioButton*, 4> radios{};
    QGridLayout* batchGrid = MakeSeparationGroup(this, "MSG_PY_SEPARATION_BATCHES", batchPriority,
                                                 {{{BatchNeverId, "MSG_PY_BATCH_SEPARATION_NEVER"},
                                                   {BatchOnScanId, "MSG_PY_BATCH_SEPARATION_ON_SCAN"},
                                                   {BatchEveryNId, "MSG_PY_SEPARATION_EVERY_N_PAGES"},
                                                   {BatchOnEventId, "MSG_PY_SEPARATION_ON_EVENT"}}},
                                                 radios);
    // Both groups fill the same array, so these pointers must be taken before the second call
    // overwrites it.
    m_batchEveryN = radios[2];
    m_batchOnEvent = radios[3];
    batchGrid->addWidget(m_pagesInBatch, 3, 1);
    batchGrid->addWidget(m_batchEvent, 4, 1);

    QGridLayout* documentGrid = MakeSeparationGroup(this, "MSG_PY_SEPARATION_DOCUMENTS", documentPriority,
                                                    {{{DocumentNeverId, "MSG_PY_DOCUMENT_SEPARATION_NEVER"},
                                                      {DocumentPerBatchId, "MSG_PY_DOCUMENT_SEPARATION_PER_BATCH"},
                                                      {DocumentEveryNId, "MSG_PY_SEPARATION_EVERY_N_PAGES"},
                                                      {DocumentOnEventId, "MSG_PY_DOCUMENT_SEPARATION_ON_SEPARATOR"}}},
                                                    radios);
    m_documentEveryN = radios[2];
    m_documentOnEvent = radios[3];
    documentGrid->addWidget(m_pagesInDocument, 3, 1);
    documentGrid->addWidget(m_documentEvent, 4, 1);
    documentGrid->addWidget(m_separatorSettings, 4, 2);
    documentGrid->addWidget(m_deleteSeparators, 5, 0, 1, 3);

    auto* batchNaming = new QPushButton(Text("MSG_PY_BATCH_NAMING_BUTTON"), this);
    auto* documentNaming = new QPushButton(Text("MSG_PY_DOCUMENT_NAMING_BUTTON"), this);
    SetControlId(batchNaming, BatchNamingId);
    SetControlId(documentNaming, DocumentNamingId);
    connect(batchNaming, &QPushButton::clicked, this, [this] {
        CBatchNamingDlg dialog(this, m_options.BatchNamingSchema, m_batchParameters);
        dialog.exec();
    });
    connect(documentNaming, &QPushButton::clicked, this, [this] {
        CDocumentNamingDlg dialog(this, m_options.DocumentNamingSchema);
        dialog.exec();
    });
    auto* naming = new QHBoxLayout;
    naming->addWidget(batchNaming);
    naming->addWidget(documentNaming);
    naming->addStretch();

    auto* layout = new QVBoxLayout(this);
    // The grid was created on its group box, so its parent widget is the box that has to go into
    // the page's layout.
    layout->addWidget(batchGrid->parentWidget());
    layout->addWidget(documentGrid->parentWidget());
    layout->addLayout(naming);
    layout->addStretch();

    // Connected last: ticking the first buttons while the groups were built would otherwise have
    // run UpdateControls with the radio pointers still null. The search goes through both group
    // boxes.
    for (QRadioButton* radio : findChildren<QRadioButton*>())
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    // The settings button depends on the separator chosen in this list, not only on the radio
    // buttons.
    connect(m_documentEvent, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(m_separatorSettings, &QPushButton::clicked, this, [this] { EditSeparatorSettings(); });
}

void CBatchSeparationOptionsPage::DoDataExchange(CDataExchange& exchange)
{
    // Values whose controls do not count in the chosen separation are neither checked nor changed.
    exchange.ItemValue(BatchPriorityId, m_options.BatchPriority);
    exchange.ItemValue(DocumentPriorityId, m_options.DocumentPriority);
    // The radio buttons must be exchanged before the checks below. On loading, this ticks the
    // button of the stored separation, and only then does isChecked tell which dependent value to
    // load.
    exchange.Radio({BatchNeverId, BatchOnScanId, BatchEveryNId, BatchOnEventId},
                   {BatchSeparation::Never, BatchSeparation::ScanningIsInitiated, BatchSeparation::EveryNPages,
                    BatchSeparation::Event},
                   m_options.BatchSeparationType);
    exchange.Radio({DocumentNeverId, DocumentPerBatchId, DocumentEveryNId, DocumentOnEventId},
                   {DocSeparation::Never, DocSeparation::OnePerBatch, DocSeparation::EveryNPages, DocSeparation::Event},
                   m_options.DocSeparationType);
    // With a stored separation of every 50 pages the edit gets 50. With Never it keeps the 20 set
    // in the constructor, and saving leaves the stored count as it was. The lower bound of 1 keeps
    // out zero and negative counts.
    if (m_batchEveryN->isChecked())
        exchange.IntValue(PagesInBatchId, m_options.PagesInBatchCount, 1, kMaximumCount);
    else if (m_batchOnEvent->isChecked())
        exchange.ItemValue(BatchEventId, m_options.BatchSeparationEvent);
    if (m_documentEveryN->isChecked()) {
        exchange.IntValue(PagesInDocumentId, m_options.PagesInDocCount, 1, kMaximumCount);
    } else if (m_documentOnEvent->isChecked()) {
        // The separator and the deletion of its pages belong together: both are exchanged only
        // when documents start at a separator page.
        exchange.ItemValue(DocumentEventId, m_options.DocSeparationEvent);
        exchange.Check(DeleteSeparatorsId, m_options.DeleteSeparationPages);
    }
}

void CBatchSeparationOptionsPage::UpdateControls()
{
    m_pagesInBatch->setEnabled(m_batchEveryN->isChecked());
    // A type stored with a batch event shows it ticked and with its list usable. Once the operator
    // ticks another button there is no way back to it, as the button itself stays disabled.
    m_batchEvent->setEnabled(m_batchOnEvent->isChecked());
    // A batch event can only be shown as stored: nothing here sends one.
    m_batchOnEvent->setEnabled(false);
    m_pagesInDocument->setEnabled(m_documentEveryN->isChecked());
    m_documentEvent->setEnabled(m_documentOnEvent->isChecked());
    m_deleteSeparators->setEnabled(m_documentOnEvent->isChecked());
    // With no current row the data is invalid, and its toInt would give 0, the number of the
    // barcode separator. The -1 stands for no choice and matches neither separator.
    const int32_t event = m_documentEvent->currentData().isValid() ? m_documentEvent->currentData().toInt() : -1;
    m_separatorSettings->setEnabled(m_documentOnEvent->isChecked() &&
                                    (event == kBarcodeSeparator || event == kEmptyPageSeparator));
}

// UpdateControls leaves the button enabled only while a barcode or empty-page row is current, so
// the list's data can be taken here without another check.
void CBatchSeparationOptionsPage::EditSeparatorSettings()
{
    // The list's choice counts at the moment of the click, before the page saved it.
    m_settings(this, m_options, m_documentEvent->currentData().toInt());
}
