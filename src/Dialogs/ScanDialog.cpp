/*
 * Lets the user set up and run a scan: the lists offer what the source is capable of, and a
 * preview shows the area to be scanned. CScanWrapper holds the settings and does the scanning,
 * while DoDataExchange carries most values between its settings and the controls. The state of a
 * run is polled: a timer calls DoUpdateUI, which compares IsScanning with m_wasScanning to notice
 * a start or an end, enables the controls by the rules and takes over changes made in the preview.
 * The lists must be filled before the data is loaded, because loading selects among their items.
 * Without a scan target the dialog only edits settings.
 */
#include "Dialogs/ScanDialog.h"

#include "Dialogs/PaperSizeComboBox.h"
#include "Dialogs/Preview.h"
#include "Dialogs/ScanDialogControls.h"
#include "ImagesImport/PaperSizes.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SetupBase.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/DataExchange.h"
#include "ScanSupport/ScanDialogRules.h"
#include "ScanSupport/ScanSupport.h"
#include "ScanSupport/ScanWrapper.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

using namespace Imbrel;
using namespace Qt::StringLiterals;

namespace
{
// Names the pause field to the data exchange, so that a failed validation can point at it.
constexpr int kPauseEditId = 1;
constexpr int kStandardResolution300 = 300;
constexpr int kStandardResolution600 = 600;

CSetupBase ScanDialogSetting(const CUnicodeString& name)
{
    return CSetupBase(u"ScanDialog"_s, name);
}

// Selects the item with the data, else the first item.
void SelectByData(QComboBox* list, int32_t value)
{
    // findData gives -1 for a value that is not offered. An empty list has no first item either
    // and is left without a selection.
    const int index = list->findData(value);
    list->setCurrentIndex(index >= 0 ? index : (list->count() > 0 ? 0 : -1));
}

// The fallback covers an empty list. On saving, callers pass the stored value, so a setting that
// had nothing to choose from keeps its value.
int32_t SelectedData(const QComboBox* list, int32_t fallback)
{
    return list->currentIndex() >= 0 ? list->currentData().toInt() : fallback;
}

// Fills the list with the values, keeping the selected value when it is offered again.
void RefillKeepingSelection(QComboBox* list, const QList<int32_t>& values,
                            const std::function<CUnicodeString(int32_t)>& caption)
{
    // The selection has to be read before clear(). The blocker keeps the refill from sending
    // currentIndexChanged, which for the brightness list would run DoUpdateUI on a half-filled
    // list.
    const QVariant selected = list->currentData();
    const QSignalBlocker blocker(list);
    list->clear();
    for (const int32_t value : values)
        list->addItem(caption(value), value);
    // If Group 4 was selected and the new values are no compression and JPEG, it is not found and
    // the first, no compression, is selected. On the first fill there is no selection to keep, so
    // the first item is taken as well.
    const int index = selected.isValid() ? list->findData(selected) : -1;
    list->setCurrentIndex(index >= 0 ? index : (list->count() > 0 ? 0 : -1));
    SetDroppedWidth(list);
}

// An unknown code gives an empty caption; its item then shows blank but still carries its value.
CUnicodeString CaptionOf(const std::initializer_list<std::pair<int32_t, const char16_t*>>& captions, int32_t value)
{
    for (const auto& [code, message] : captions) {
        if (code == value)
            return Messages::Text(QString::fromUtf16(message));
    }
    return {};
}

QSize MaxSizeOf(const IScanSourceCapabilities* capabilities)
{
    const CArea maximum = capabilities ? capabilities->GetMaxArea() : CArea{};
    return {maximum.Width(), maximum.Height()};
}
} // namespace

// A null scanTarget makes this a dialog for settings only. A null source is allowed: the title
// then stands alone, and where capabilities are missing the lists fall back to defaults.
CScanDialog::CScanDialog(CScanSupport& scanSupport, int32_t profileId, IScanSource* source, IScanSettings* settings,
                         const CUnicodeString& folder, IScanCallback* scanTarget, const CUnicodeString& title,
                         QWidget* parent)
    : QDialog(parent), m_scanSupport(scanSupport), m_profileId(profileId), m_settingsOnly(!scanTarget)
{
    setWindowTitle(source ? Messages::Format(u"MSG_PY_SCAN_DIALOG_TITLE"_s, {title, source->GetName()}) : title);
    m_preview = new CPreview(this);
    // The wrapper is given the preview, so the preview comes first; the fills further down ask the
    // wrapper for capabilities and settings.
    m_wrapper = MakeObject<CScanWrapper>(source, settings, folder, this, scanTarget, m_preview, profileId);
    BuildControls();

    // Initialisation: the lists from what the source can do, then the data.
    FillResolutions();
    FillColourModes();
    // The compressions on offer depend on the colour mode, so the stored mode is passed in; no
    // mode has been selected in the list yet.
    FillCompressions(m_wrapper->GetSettings()->GetSourceSettings()->GetColourMode());
    FillRotations();
    FillBrightnessModes();
    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    // LoadData calls ShowSettings on this list, so it has to be attached and filled by then.
    m_paperSize->Attach(m_wrapper.Get(), m_preview);
    m_paperSize->Fill(capabilities ? capabilities->GetPaperSizes() : QList<int32_t>{});
    // A source with nothing but a feeder cannot use another paper source, whatever the settings
    // say. This is set before LoadData, which derives the feeder check box from it.
    if (capabilities && capabilities->HasFeeder() && !capabilities->HasFlatbed())
        m_wrapper->GetSettings()->GetSourceSettings()->SetPaperSource(PSRC_Feeder);
    CreatePreview();
    m_scanButton->setText(Messages::Text(u"MSG_PY_SCAN_DIALOG_SCAN"_s));
    if (m_settingsOnly) {
        // OnPreviewButton shows this button again during a preview, when it serves as the stop
        // button.
        m_scanButton->hide();
        m_closeButton->setFocus();
    } else {
        m_scanButton->setFocus();
    }
    m_minimise->hide();
    m_previewButton->setVisible(m_wrapper->IsPreviewSupported());
    LoadData();

    // Each pass, 50 ms apart, polls the wrapper, since the end of a run is noticed nowhere else.
    // The direct call puts the controls into their proper state without waiting for the first
    // tick.
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, [this] { DoUpdateUI(); });
    m_idleTimer->start(50);
    DoUpdateUI();
}

CScanDialog::~CScanDialog()
{
    // The timer is a child object and outlives the members that its handler uses, so no pass may
    // run while they are being destroyed.
    m_idleTimer->stop();
}

IScanSettings* CScanDialog::GetSettings() const
{
    return m_wrapper->GetSettings();
}

// Creates the controls, lays them out and connects them last, so that no handler runs on a control
// that does not exist yet.
void CScanDialog::BuildControls()
{
    auto makeList = [this] {
        auto* list = new QComboBox(this);
        // The width is fixed by a number of characters, so a long caption does not widen the
        // dialog; SetDroppedWidth deals with long captions in the opened list.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(16);
        return list;
    };
    m_resolution = makeList();
    m_colourMode = makeList();
    m_compression = makeList();
    m_rotation = makeList();
    m_brightnessMode = makeList();
    m_paperSize = new CPaperSizeComboBox(this);
    m_brightness = new QSlider(Qt::Horizontal, this);
    // The range is symmetrical because DoDataExchange reverses the sign in both directions.
    m_brightness->setRange(-1000, 1000);
    m_useFeeder = new QCheckBox(Messages::Text(u"MSG_PY_SCAN_DIALOG_USE_FEEDER"_s), this);
    m_duplex = new QCheckBox(Messages::Text(u"MSG_PY_SCAN_DIALOG_DUPLEX"_s), this);
    m_pause = new QCheckBox(Messages::Text(u"MSG_PY_SCAN_DIALOG_PAUSE"_s), this);
    m_pauseEdit = new CSpecialEdit(this);
    // Two digits limit the pause to 99. An empty field is still possible and is caught on
    // validation.
    m_pauseEdit->setMaxLength(2);
    m_pauseEdit->setMaximumWidth(40);
    m_pauseEdit->SetAllowedChars(u"0123456789"_s, Messages::Text(u"MSG_PY_SCAN_DIALOG_ONLY_NUMBER"_s),
                                 Messages::Text(u"MSG_PY_SCAN_DIALOG_UNACCEPTABLE_CHAR"_s));
    SetControlId(m_pauseEdit, kPauseEditId);
    m_pauseCaption = new QLabel(Messages::Text(u"MSG_PY_SCAN_DIALOG_SECONDS"_s), this);
    m_minimise = new QCheckBox(Messages::Text(u"MSG_PY_SCAN_DIALOG_MINIMISE"_s), this);
    m_imageSize = new QLabel(this);
    m_defaults = new QPushButton(Messages::Text(u"MSG_PY_SCAN_DIALOG_DEFAULTS"_s), this);
    m_defaults->setFlat(true);
    QFont underlined = m_defaults->font();
    underlined.setUnderline(true);
    m_defaults->setFont(underlined);
    m_defaults->setCursor(Qt::PointingHandCursor);
    m_previewButton = new QPushButton(Messages::Text(u"MSG_PY_SCAN_DIALOG_PREVIEW"_s), this);
    m_scanButton = new QPushButton(this);
    m_closeButton = new QPushButton(Messages::Text(u"MSG_PY_SCAN_DIALOG_CLOSE"_s), this);

    auto* image = new QGroupBox(Messages::Text(u"MSG_PY_SCAN_DIALOG_IMAGE_GROUP"_s), this);
    auto* imageLayout = new QGridLayout(image);
    imageLayout->addWidget(new QLabel(Messages::Text(u"MSG_PY_SCAN_DIALOG_RESOLUTION_LABEL"_s)), 0, 0);
    imageLayout->addWidget(m_resolution, 0, 1);
    imageLayout->addWidget(new QLabel(Messages::Text(u"MSG_PY_SCAN_DIALOG_COLOR_LABEL"_s)), 1, 0);
    imageLayout->addWidget(m_colourMode, 1, 1);
    imageLayout->addWidget(new QLabel(Messages::Text(u"MSG_PY_SCAN_DIALOG_COMPRESSION_LABEL"_s)), 2, 0);
    imageLayout->addWidget(m_compression, 2, 1);
    imageLayout->addWidget(new QLabel(Messages::Text(u"MSG_PY_SCAN_DIALOG_ROTATION_LABEL"_s)), 3, 0);
    imageLayout->addWidget(m_rotation, 3, 1);
    imageLayout->addWidget(new QLabel(Messages::Text(u"MSG_PY_SCAN_DIALOG_BRIGHTNESS_LABEL"_s)), 4, 0);
    imageLayout->addWidget(m_brightnessMode, 4, 1);
    imageLayout->addWidget(m_brightness, 5, 1);
    auto* paper = new QGroupBox(Messages::Text(u"MSG_PY_SCAN_DIALOG_PAPER_GROUP"_s), this);
    auto* paperLayout = new QGridLayout(paper);
    paperLayout->addWidget(new QLabel(Messages::Text(u"MSG_PY_SCAN_DIALOG_SIZE_LABEL"_s)), 0, 0);
    paperLayout->addWidget(m_paperSize, 0, 1, 1, 3);
    paperLayout->addWidget(m_imageSize, 1, 0, 1, 4);
    paperLayout->addWidget(m_useFeeder, 2, 0, 1, 4);
    paperLayout->addWidget(m_duplex, 3, 0, 1, 4);
    paperLayout->addWidget(m_pause, 4, 0, 1, 2);
    paperLayout->addWidget(m_pauseEdit, 4, 2);
    paperLayout->addWidget(m_pauseCaption, 4, 3);
    // Children inherit the font of their group, so they are given the dialog's own font to keep
    // only the title bold. This must follow the layouts: findChildren sees just the widgets
    // already placed in the group, including labels created without a parent.
    for (QGroupBox* group : {image, paper}) {
        QFont bold = group->font();
        bold.setBold(true);
        group->setFont(bold);
        for (QWidget* child : group->findChildren<QWidget*>())
            child->setFont(font());
    }

    auto* settingsColumn = new QVBoxLayout;
    settingsColumn->addWidget(image);
    settingsColumn->addWidget(paper);
    settingsColumn->addWidget(m_defaults, 0, Qt::AlignLeft);
    settingsColumn->addWidget(m_minimise);
    settingsColumn->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_previewButton);
    buttons->addStretch();
    buttons->addWidget(m_scanButton);
    buttons->addWidget(m_closeButton);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(m_preview, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(previewColumn, 1);
    top->addLayout(settingsColumn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    m_preview->setMinimumSize(260, 300);
    setSizeGripEnabled(true);

    // activated comes only when the user chooses an item, not when code selects one, which is why
    // DoDataExchange refills the compressions itself.
    connect(m_colourMode, &QComboBox::activated, this, [this] { OnColorModeChanged(); });
    connect(m_scanButton, &QPushButton::clicked, this, [this] { RunCommand(&CScanDialog::OnScanButton); });
    connect(m_previewButton, &QPushButton::clicked, this, [this] { RunCommand(&CScanDialog::OnPreviewButton); });
    connect(m_defaults, &QPushButton::clicked, this, [this] { RunCommand(&CScanDialog::OnDefaults); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { OnCloseButton(); });
    auto* focus = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(focus, &QShortcut::activated, this, [this] { OnToggleFocus(); });
    // Only the two check boxes pass the cast; the brightness list is connected by its own signal
    // below. The direct update switches the dependent controls at once instead of at the next
    // tick.
    for (QWidget* control : {static_cast<QWidget*>(m_brightnessMode), static_cast<QWidget*>(m_useFeeder),
                             static_cast<QWidget*>(m_pause)}) {
        if (auto* box = qobject_cast<QCheckBox*>(control))
            connect(box, &QCheckBox::toggled, this, [this] { DoUpdateUI(); });
    }
    connect(m_brightnessMode, &QComboBox::currentIndexChanged, this, [this] { DoUpdateUI(); });
    connect(m_resolution, &QComboBox::currentIndexChanged, this, [this] { UpdateImageSizeText(); });
}

// Runs a button's handler and keeps its exceptions out of Qt's signal delivery. A cancel by the
// user is no error and passes silently; other failures are shown.
void CScanDialog::RunCommand(void (CScanDialog::*handler)())
{
    try {
        (this->*handler)();
    } catch (const CUserCancelException&) {
    } catch (const CException& error) {
        Warning(error);
    }
}

void CScanDialog::FillResolutions()
{
    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    const QList<int32_t> values =
        MergeStandardResolutions(capabilities ? capabilities->GetResolutions() : QList<int32_t>{});
    m_resolution->clear();
    // The single default item carries 0, which UpdateImageSizeText takes as an unknown resolution.
    if (values.isEmpty()) {
        m_resolution->addItem(Messages::Text(u"MSG_PY_SCAN_DIALOG_DEFAULT"_s), 0);
        return;
    }
    for (const int32_t value : values) {
        QString caption = QString::number(value) + u" "_s + Messages::Text(u"MSG_PY_SCAN_DIALOG_DPI"_s);
        // For 300 and 600 the caption gets a hint after the unit, so the common choices stand out;
        // other values show the number and the unit alone.
        if (value == kStandardResolution300)
            caption += u" "_s + Messages::Text(u"MSG_PY_SCAN_DIALOG_FOR_NORMAL_TEXT"_s);
        else if (value == kStandardResolution600)
            caption += u" "_s + Messages::Text(u"MSG_PY_SCAN_DIALOG_FOR_SMALL_TEXT"_s);
        m_resolution->addItem(caption, value);
    }
    SetDroppedWidth(m_resolution);
}

void CScanDialog::FillColourModes()
{
    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    const QList<int32_t> modes = capabilities ? capabilities->GetColourModes() : QList<int32_t>{};
    m_colourMode->clear();
    // With no modes reported the choice is left to the device. FillCompressions gives this value
    // an empty list.
    if (modes.isEmpty()) {
        m_colourMode->addItem(Messages::Text(u"MSG_PY_SCAN_DIALOG_DEFAULT"_s), int32_t(CM_DeviceDefault));
        return;
    }
    for (const int32_t mode : modes)
        m_colourMode->addItem(CaptionOf({{CM_BlackWhite, u"MSG_PY_SCAN_DIALOG_BLACK_WHITE"},
                                         {CM_Grey, u"MSG_PY_SCAN_DIALOG_GRAYSCALE"},
                                         {CM_Colour, u"MSG_PY_SCAN_DIALOG_COLOR"}},
                                        mode),
                              mode);
    SetDroppedWidth(m_colourMode);
}

void CScanDialog::FillCompressions(int32_t colourMode)
{
    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    QList<int32_t> values;
    // For the device's default mode the list stays empty, so saving keeps the stored compression.
    // A definite mode always gets at least one entry: if the source reports none, no compression
    // is offered.
    if (colourMode != CM_DeviceDefault) {
        values = capabilities ? capabilities->GetCompressions(colourMode) : QList<int32_t>{};
        if (values.isEmpty())
            values = {CO_None};
    }
    RefillKeepingSelection(m_compression, values, [](int32_t value) {
        return CaptionOf({{CO_None, u"MSG_PY_SCAN_DIALOG_NOCOMPRESSION"},
                          {CO_Group3, u"MSG_PY_SCAN_DIALOG_GROUP3"},
                          {CO_Group4, u"MSG_PY_SCAN_DIALOG_GROUP4"},
                          {CO_Jpeg, u"MSG_PY_SCAN_DIALOG_JPEG"}},
                         value);
    });
}

void CScanDialog::FillRotations()
{
    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    QList<int32_t> values = capabilities ? capabilities->GetRotations() : QList<int32_t>{};
    // Without reported rotations only the unrotated position is offered, so the list is never
    // empty.
    if (values.isEmpty())
        values = {0};
    RefillKeepingSelection(m_rotation, values, [](int32_t value) {
        return CaptionOf({{0, u"MSG_PY_PROCESSING_ROTATE_NONE"},
                          {90, u"MSG_PY_PROCESSING_ROTATE_CLOCKWISE"},
                          {180, u"MSG_PY_PROCESSING_ROTATE_UPSIDEDOWN"},
                          {270, u"MSG_PY_PROCESSING_ROTATE_COUNTER_CLOCKWISE"}},
                         value);
    });
}

void CScanDialog::FillBrightnessModes()
{
    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    // This list may stay empty; DoUpdateUI then takes the mode as BM_Default.
    RefillKeepingSelection(m_brightnessMode, capabilities ? capabilities->GetBrightnessModes() : QList<int32_t>{},
                           [](int32_t value) {
                               return CaptionOf({{BM_Default, u"MSG_PY_SCAN_DIALOG_DEFAULT"},
                                                 {BM_Automatic, u"MSG_PY_SCAN_DIALOG_AUTOMATIC_SCANNER"},
                                                 {BM_Manual, u"MSG_PY_SCAN_DIALOG_MANUAL_BRIGHTNESS"}},
                                                value);
                           });
}

void CScanDialog::CreatePreview()
{
    CUnicodeString path = GetScanPreviewPath(m_profileId);
    // A picture that cannot be loaded is only reported; the dialog still opens and can be used
    // without it.
    try {
        m_preview->LoadImage(path);
    } catch (const CException& error) {
        Warning(error);
    }
    m_preview->setVisible(m_wrapper->IsPreviewSupported());
}

// Shows the stored paper setting in the preview, as fractions of the largest area the source can
// scan. It is the counterpart of ApplyPreviewSelection, which carries the selection back into the
// settings.
void CScanDialog::ShowSettingsSelection()
{
    CPtr<IScanSourceSettings> settings = m_wrapper->GetSettings()->GetSourceSettings();
    const QSize maximum = MaxSizeOf(m_wrapper->GetCapabilities());
    int32_t code = settings->GetPaperSizeCode();
    // An unset code counts as the maximum, and for the maximum the fractions keep their initial
    // values.
    if (code == 0)
        code = PS_Maximum;
    CSelectionFractions fractions;
    if (code == PS_Custom) {
        fractions = AreaToFractions(settings->GetArea(), maximum);
    } else if (code != PS_Maximum) {
        // A named paper has no position of its own and is laid at the top left corner.
        const QSize paper = GetPaperSize(code);
        fractions = AreaToFractions({0, 0, paper.width(), paper.height()}, maximum);
    }
    m_preview->SetSelection(fractions);
}

// Carries a change made in the preview into the settings and, if needed, the paper list. It runs
// on each pass of DoUpdateUI but acts only on an unapplied change. While the paper list is dropped
// down the change is left marked, so a later pass takes it up.
void CScanDialog::ApplyPreviewSelection()
{
    const QSize maximum = MaxSizeOf(m_wrapper->GetCapabilities());
    CArea area = FractionsToArea(m_preview->GetSelection(), maximum);
    if (m_preview->IsChanged() && !m_paperSize->IsDroppedDown() && m_paperSize->count() > 0 &&
        m_paperSize->IsPaperSizeSelected()) {
        CPtr<IScanSourceSettings> settings = m_wrapper->GetSettings()->GetSourceSettings();
        int32_t code = m_paperSize->GetSelectedPaperSize();
        if (code != PS_Custom) {
            // Change kind 1 keeps the size of a named paper and takes just the new corner. Taking
            // the size from the paper, not from the fractions, avoids rounding: a paper of 2100 by
            // 2970 moved to 100, 50 gives the area 100, 50, 2200, 3020.
            if (m_preview->GetChangeKind() == 1 && code != PS_Maximum) {
                const QSize paper = GetPaperSize(code);
                area = {area.Left, area.Top, area.Left + paper.width(), area.Top + paper.height()};
            } else if (m_preview->GetChangeKind() == 2) {
                // A resized area is the user's area, in the list and in the settings alike.
                m_paperSize->SelectPaperSize(PS_Custom);
                // The code is read again because the test for the maximum below must see the new
                // selection.
                code = m_paperSize->GetSelectedPaperSize();
            }
        }
        // Even a named paper is stored as custom once it was changed here, since its code could
        // not express the position. The list may go on showing the paper's name.
        if (code != PS_Maximum)
            settings->SetPaperSizeCode(PS_Custom);
        settings->SetArea(area);
        // Without this the next pass would apply the same change again and could undo a paper size
        // chosen in the meantime.
        m_preview->ClearChanged();
    }
    // With fewer than two paper sizes there is nothing to choose, so the area cannot be changed in
    // the preview either.
    m_preview->setEnabled(m_paperSize->count() >= 2);
}

void CScanDialog::UpdateImageSizeText()
{
    if (!m_paperSize->IsPaperSizeSelected()) {
        m_imageSize->clear();
        return;
    }
    const int32_t dpi = m_resolution->count() > 0 ? SelectedData(m_resolution, 0) : 0;
    // The size in pixels depends on the resolution; with the default item, which carries 0, the
    // text is left as it is.
    if (dpi <= 0)
        return;
    const int32_t code = m_paperSize->GetSelectedPaperSize();
    CArea area;
    // The custom area exists only in the settings, so DoUpdateUI has to run ApplyPreviewSelection
    // before this method to show the newest area.
    if (code == PS_Custom) {
        area = m_wrapper->GetSettings()->GetSourceSettings()->GetArea();
    } else {
        const QSize size = code == PS_Maximum ? MaxSizeOf(m_wrapper->GetCapabilities()) : GetPaperSize(code);
        area = {0, 0, size.width(), size.height()};
    }
    m_imageSize->setText(FormatImageSize(area, dpi));
}

// Only the list of compressions follows the choice at once; the settings get the new mode when the
// controls are saved.
void CScanDialog::OnColorModeChanged()
{
    FillCompressions(SelectedData(m_colourMode, CM_DeviceDefault));
}

// The regular pass over the dialog, run by the timer and also directly when a check box or the
// brightness mode changes. It can run at any moment, even while the dialog is hidden, and
// repeating it without a change has no further effect on the settings.
void CScanDialog::DoUpdateUI()
{
    const bool scanning = m_wrapper->IsScanning();
    if (!m_wasScanning && scanning)
        OnScanStarted();

    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    // The facts are gathered into a plain state and the decisions are made in
    // DecideScanDialogEnabling; a new rule belongs there, with its input added here.
    CScanDialogState state;
    state.Scanning = scanning;
    state.StopRequested = m_stopRequested;
    state.SettingsOnly = m_settingsOnly;
    state.ResolutionCount = m_resolution->count();
    state.ColourModeCount = m_colourMode->count();
    state.CompressionCount = m_compression->count();
    state.RotationCount = m_rotation->count();
    state.PaperSizeCount = m_paperSize->count();
    state.BrightnessMode = SelectedData(m_brightnessMode, BM_Default);
    state.HasFeeder = capabilities && capabilities->HasFeeder();
    state.HasFlatbed = capabilities && capabilities->HasFlatbed();
    state.HasDuplex = capabilities && capabilities->HasDuplex();
    state.UseFeeder = m_useFeeder->isChecked();
    state.PauseChecked = m_pause->isChecked();
    const CScanDialogEnabling enabling = DecideScanDialogEnabling(state);
    m_resolution->setEnabled(enabling.Resolution);
    m_colourMode->setEnabled(enabling.ColourMode);
    m_brightnessMode->setEnabled(enabling.BrightnessMode);
    m_compression->setEnabled(enabling.Compression);
    m_rotation->setEnabled(enabling.Rotation);
    m_paperSize->setEnabled(enabling.PaperSize);
    m_brightness->setVisible(enabling.BrightnessValueShown);
    m_brightness->setEnabled(enabling.BrightnessValue);
    m_scanButton->setEnabled(enabling.ScanButton);
    for (QWidget* control : {static_cast<QWidget*>(m_defaults), static_cast<QWidget*>(m_minimise),
                             static_cast<QWidget*>(m_previewButton), static_cast<QWidget*>(m_closeButton)})
        control->setEnabled(enabling.IdleButtons);
    m_useFeeder->setEnabled(enabling.UseFeeder);
    // Duplex is cleared as well as disabled when the rules ask for it, because saving reads the
    // check box whether or not it is enabled.
    if (enabling.UncheckDuplex && m_duplex->isChecked())
        m_duplex->setChecked(false);
    m_duplex->setEnabled(enabling.Duplex);
    m_pause->setEnabled(enabling.Pause);
    m_pauseCaption->setEnabled(enabling.Pause);
    m_pauseEdit->setEnabled(enabling.PauseValue);

    // The selection comes first, as the size text reads the area that it stores.
    ApplyPreviewSelection();
    UpdateImageSizeText();

    // The run has ended since the last pass. While images are pending, the return leaves
    // m_wasScanning set, so the next pass tests again. A settings-only dialog has no target to
    // deliver pages to and does not wait.
    if (m_wasScanning && !scanning) {
        // The pages of the run reach the batch first.
        if (!m_settingsOnly && m_scanSupport.HasPendingImages())
            return;
        OnScanFinished();
    } else {
        // Not done in the other branch: OnScanFinished clears the flag itself, and only when it
        // really dealt with the end.
        m_wasScanning = scanning;
    }
}

void CScanDialog::OnScanStarted()
{
    // Remembered so that OnScanFinished can put the focus back; starting a scan hides the dialog
    // and loses it.
    m_focusAtScanStart = QApplication::focusWidget();
}

// A run may end before the next idle pass sees it running; its end must still be seen.
void CScanDialog::NoteScanStarted()
{
    // If a pass of DoUpdateUI has already noticed the start, the focus it remembered must not be
    // overwritten.
    if (m_wasScanning)
        return;
    OnScanStarted();
    m_wasScanning = true;
}

void CScanDialog::OnScanFinished()
{
    // Another modal window, such as a message, must not be covered. m_wasScanning stays set, so
    // this is tried again on the next pass until that window is closed.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != this)
        return;
    m_stopRequested = false;
    // After the first real scan the button offers to resume; a preview alone does not set
    // m_scannedOnce, so it leads back to the plain caption.
    m_scanButton->setText(
        Messages::Text(m_scannedOnce ? u"MSG_PY_SCAN_DIALOG_RESUME"_s : u"MSG_PY_SCAN_DIALOG_SCAN"_s));
    if (m_settingsOnly)
        m_scanButton->hide();
    // The dialog was hidden when the scan started.
    show();
    raise();
    activateWindow();
    if (m_focusAtScanStart)
        m_focusAtScanStart->setFocus();
    // Cleared last, as the sign that the end has been dealt with.
    m_wasScanning = false;
}

// One button both starts and stops. While a scan or a preview runs, a click only asks for the
// stop; the caption is restored when DoUpdateUI notices the end.
void CScanDialog::OnScanButton()
{
    if (m_wrapper->IsScanning()) {
        // Passed to the enabling rules on each pass, since the button's own state set here is
        // overwritten at the next one.
        m_stopRequested = true;
        m_wrapper->Stop();
        m_scanButton->setEnabled(false);
        return;
    }
    if (m_wrapper->IsSourceBusy())
        GenerateCheck(u"ERR_PY_IMBRL_BUSY"_s);
    // The dialog may be destroyed while Start runs. The guarded pointer is tested after the call,
    // and no member may be touched if it has become null.
    QPointer<CScanDialog> self(this);
    if (m_wrapper->Start() && self) {
        NoteScanStarted();
        m_scanButton->setText(Messages::Text(u"MSG_PY_SCAN_DIALOG_STOP_SCAN"_s));
        m_scannedOnce = true;
        // The timer goes on while the dialog is hidden, so the end of the scan is still noticed
        // and brings it back.
        hide();
    }
}

// Works like OnScanButton, but the dialog stays visible to show the result, and m_scannedOnce is
// left alone because no pages were scanned.
void CScanDialog::OnPreviewButton()
{
    if (m_wrapper->IsSourceBusy())
        GenerateCheck(u"ERR_PY_IMBRL_BUSY"_s);
    QPointer<CScanDialog> self(this);
    if (m_wrapper->StartPreview() && self) {
        NoteScanStarted();
        m_scanButton->setText(Messages::Text(u"MSG_PY_SCAN_DIALOG_STOP_SCAN"_s));
        // In a settings-only dialog the scan button is hidden, yet the preview needs it as its
        // stop button; OnScanFinished hides it again.
        if (m_settingsOnly)
            m_scanButton->show();
    }
}

void CScanDialog::OnDefaults()
{
    m_wrapper->ResetToDefaults();
}

void CScanDialog::OnCloseButton()
{
    // The run is broken off before the dialog is asked to close. closeEvent may still refuse, when
    // the values are not valid, and then the dialog stays open with no run.
    if (m_wrapper->IsScanning())
        m_wrapper->Abort();
    close();
}

void CScanDialog::OnToggleFocus()
{
    m_preview->ToggleFocus();
}

void CScanDialog::reject()
{
    // Escape closes only while Close may be used.
    if (m_closeButton->isEnabled())
        OnCloseButton();
}

// Saves the window's position and the settings, then ends the dialog. The result is Accepted
// however the dialog is closed; invalid values keep it open.
void CScanDialog::closeEvent(QCloseEvent* event)
{
    const QRect frame = frameGeometry();
    try {
        // QRect's right and bottom are the last pixels inside, so 1 is added to store the outer
        // edges. A frame at 100, 50 of 400 by 300 is stored as 100,50,500,350. A failure to store
        // it does not stop the close.
        ScanDialogSetting(u"dialogRect"_s)
            .SetString(
                u"%1,%2,%3,%4"_s.arg(frame.left()).arg(frame.top()).arg(frame.right() + 1).arg(frame.bottom() + 1));
    } catch (const CException& error) {
        Warning(error);
    }
    if (!SaveData()) {
        event->ignore();
        return;
    }
    event->accept();
    // Read before done(), which ends the dialog; Finish is called only if no run was in progress
    // at that moment.
    const bool scanning = m_wrapper->IsScanning();
    setResult(QDialog::Accepted);
    QDialog::done(QDialog::Accepted);
    if (!scanning)
        m_wrapper->Finish();
}

// Ends the dialog without asking the user and without closeEvent, so the window's position is not
// stored. A running scan is aborted; otherwise the wrapper is finished.
void CScanDialog::StopAndClose()
{
    if (m_wrapper->IsScanning())
        m_wrapper->Abort();
    else
        m_wrapper->Finish();
    SaveData();
    // The result of SaveData is not used, so the settings are stored here as well: if validation
    // stops the exchange, the profile still gets the last values they held.
    m_scanSupport.SaveScanSettings(m_profileId, m_wrapper->GetSettings()->GetSourceSettings().Get());
    QDialog::done(QDialog::Accepted);
}

quintptr CScanDialog::GetWindowHandle() const
{
    return quintptr(winId());
}

bool CScanDialog::SaveData()
{
    // The result matters to closeEvent, which keeps the dialog open when the validation fails.
    return CDataExchange::UpdateData(this, true, [this](CDataExchange& dx) { DoDataExchange(dx); });
}

bool CScanDialog::LoadData()
{
    return CDataExchange::UpdateData(this, false, [this](CDataExchange& dx) { DoDataExchange(dx); });
}

// Serves loading, validation and saving, chosen by the status, so that the handling of one value
// stays in one place. A new setting normally needs a line under both LoadControls and
// SaveControls.
void CScanDialog::DoDataExchange(CDataExchange& dx)
{
    CPtr<IScanSourceSettings> settings = m_wrapper->GetSettings()->GetSourceSettings();
    const IScanSourceCapabilities* capabilities = m_wrapper->GetCapabilities();
    // These are references into the settings object, so changing them changes the settings
    // directly; the pointer above has to stay alive as long as they are used.
    CFeederSettings& feeder = settings->GetFeederSettings();
    CBrightnessSettings& brightness = settings->GetBrightnessSettings();
    const CSetupBase minimiseSetting = ScanDialogSetting(u"MinimizeDialogWhileScanning"_s);
    switch (dx.GetStatus()) {
    case CDataExchange::LoadControls: {
        m_paperSize->ShowSettings();
        SelectByData(m_resolution, settings->GetResolution());
        SelectByData(m_colourMode, settings->GetColourMode());
        // Selecting the colour mode by code does not refill the compressions, so this must come
        // before the stored compression is looked for.
        FillCompressions(settings->GetColourMode());
        SelectByData(m_compression, settings->GetCompression());
        SelectByData(m_rotation, settings->GetRotation());
        int32_t mode = brightness.GetMode();
        const QList<int32_t> modes = capabilities ? capabilities->GetBrightnessModes() : QList<int32_t>{};
        // A stored mode that this source does not offer is replaced by the first one offered.
        if (!modes.isEmpty() && !modes.contains(mode))
            mode = modes.first();
        SelectByData(m_brightnessMode, mode);
        // The slider runs opposite to the stored value: a brightness of 250 is shown at -250, and
        // saving turns it back into 250.
        m_brightness->setValue(-brightness.GetValue());
        ShowSettingsSelection();
        m_pause->setChecked(feeder.GetPauseMode() == PM_Pause);
        m_pauseEdit->setText(QString::asprintf("%i", feeder.GetPauseValue()));
        const bool hasFeeder = capabilities && capabilities->HasFeeder();
        const bool hasFlatbed = capabilities && capabilities->HasFlatbed();
        // The box follows the stored source as far as the device has it: a stored feeder on a
        // device without one leaves it clear, and a stored flatbed on a device without a flatbed
        // checks it.
        m_useFeeder->setChecked((settings->GetPaperSource() == PSRC_Feeder && hasFeeder) ||
                                (settings->GetPaperSource() == PSRC_Flatbed && !hasFlatbed));
        m_duplex->setChecked(feeder.GetDuplex() && capabilities && capabilities->HasDuplex());
        // Any text other than "true", an empty one included, leaves the box clear.
        m_minimise->setChecked(minimiseSetting.GetString() == u"true"_s);
        break;
    }
    case CDataExchange::ValidateControls:
        // The pause is checked only while it is in use, so a leftover empty field does not block
        // closing. Zero is accepted.
        if (m_pause->isChecked()) {
            bool ok = false;
            const int value = m_pauseEdit->text().toInt(&ok, 10);
            if (!ok || value < 0)
                dx.Fail(u"MSG_PY_SCAN_DIALOG_PAUSE_VALUE_MUST_BE_POSITIVE"_s, {}, kPauseEditId);
        }
        break;
    case CDataExchange::SaveControls:
        // The stored value is the fallback here and in the next four calls, so an empty list
        // changes nothing. Paper size and area do not appear in this branch: ApplyPreviewSelection
        // writes them as soon as the preview changes.
        settings->SetResolution(SelectedData(m_resolution, settings->GetResolution()));
        settings->SetColourMode(SelectedData(m_colourMode, settings->GetColourMode()));
        settings->SetCompression(SelectedData(m_compression, settings->GetCompression()));
        settings->SetRotation(SelectedData(m_rotation, settings->GetRotation()));
        brightness.SetMode(SelectedData(m_brightnessMode, brightness.GetMode()));
        brightness.SetValue(-m_brightness->value());
        feeder.SetPauseMode(m_pause->isChecked() ? PM_Pause : PM_None);
        // An empty field, possible while the pause is off, is stored as 0.
        feeder.SetPauseValue(m_pauseEdit->text().toInt());
        feeder.SetDuplex(m_duplex->isChecked());
        settings->SetPaperSource(m_useFeeder->isChecked() ? PSRC_Feeder : PSRC_Flatbed);
        minimiseSetting.SetString(m_minimise->isChecked() ? u"true"_s : u"false"_s);
        // The settings are stored under the profile right away, after the values above have been
        // set.
        m_scanSupport.SaveScanSettings(m_profileId, settings.Get());
        break;
    default:
        PY_INTERNAL_ERROR();
    }
}
