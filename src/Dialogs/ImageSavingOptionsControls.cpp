/*
 * Runs a form part in which each list depends on the ones before it: the format decides the
 * colours, and format and colour together decide the qualities and codecs. Values pass through
 * member copies: LoadData takes them from the record, DoDataExchange moves them between copies and
 * controls, and SaveData writes them back. A change by the operator refills the dependent lists
 * and then runs DoUpdateUI, which shows or hides controls and derives the codec and JPEG quality.
 * CreateControls must come first, since loading, exchange and updating use the widgets it makes.
 */
#include "Dialogs/ImageSavingOptionsControls.h"

#include "Export/ImageSavingChoices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ImageSavingOptions.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>

using namespace Qt::StringLiterals;
using namespace ImageSavingChoices;

namespace
{
QString Text(const char* messageId)
{
    return Messages::Format(QString::fromLatin1(messageId), {});
}

// Fills the list with the offered entries of the table, in the table's order, and selects the value.
void FillList(QComboBox* list, const QList<CChoice>& table, const QList<int32_t>& offered, int32_t selected)
{
    // Clearing and refilling would otherwise emit currentIndexChanged from a half-built list and
    // start the handlers that refill the dependent lists. Callers must therefore do the follow-up
    // work themselves.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const CChoice& choice : table) {
        if (offered.contains(choice.Value))
            list->addItem(Text(choice.MessageId), choice.Value);
    }
    // findData gives -1 for a value that is not among the entries, which leaves the list with
    // nothing selected.
    list->setCurrentIndex(list->findData(selected));
}

QList<int32_t> Values(const QList<CChoice>& table)
{
    QList<int32_t> values;
    for (const CChoice& choice : table)
        values << choice.Value;
    return values;
}

// True while the list's popup is open; DoUpdateUI then leaves the controls that depend on this
// list as they are.
bool IsDroppedDown(const QComboBox* list)
{
    return list->view() && list->view()->isVisible();
}

void ShowAndEnable(QWidget* control, bool on)
{
    control->setVisible(on);
    control->setEnabled(on);
}
} // namespace

CImageSavingOptionsControls::CImageSavingOptionsControls(CImageSavingOptions* record, bool serverVariant,
                                                         TAskOkCancel ask)
    : m_record(record), m_serverVariant(serverVariant), m_ask(std::move(ask)), m_format(ImageFormat::Tif),
      m_color(ImageColor::BlackWhite), m_quality(ImageQuality::Best), m_codec(ImageCodec::Zip), m_jpgQuality(100),
      m_documentSavingType(DocumentSaving::AsMultipageFile)
{
    // LoadData and SaveData use the record without testing it again.
    PY_ASSERT(record);
}

void CImageSavingOptionsControls::CreateControls(QWidget* form, QWidget* area)
{
    m_form = form;
    auto* layout = new QFormLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_formatList = new QComboBox(area);
    m_colorList = new QComboBox(area);
    m_qualityList = new QComboBox(area);
    m_codecLabel = new QLabel(Text("MSG_PY_IMAGE_SAVING_CODEC_LABEL"), area);
    m_codecList = new QComboBox(area);
    m_jpgQualityLabel = new QLabel(Text("MSG_PY_IMAGE_SAVING_JPG_QUALITY_LABEL"), area);
    m_jpgQualitySlider = new QSlider(Qt::Horizontal, area);
    m_jpgQualityText = new QLabel(area);
    auto* slider = new QHBoxLayout;
    slider->addWidget(m_jpgQualitySlider);
    slider->addWidget(m_jpgQualityText);
    layout->addRow(Text("MSG_PY_IMAGE_SAVING_FORMAT_LABEL"), m_formatList);
    layout->addRow(Text("MSG_PY_IMAGE_SAVING_COLOR_LABEL"), m_colorList);
    layout->addRow(Text("MSG_PY_IMAGE_SAVING_QUALITY_LABEL"), m_qualityList);
    layout->addRow(m_codecLabel, m_codecList);
    layout->addRow(m_jpgQualityLabel, slider);
    SetControlId(m_formatList, ImageSavingControlId::Format);
    SetControlId(m_colorList, ImageSavingControlId::Color);
    SetControlId(m_qualityList, ImageSavingControlId::Quality);
    SetControlId(m_codecLabel, ImageSavingControlId::CodecLabel);
    SetControlId(m_codecList, ImageSavingControlId::Codec);
    SetControlId(m_jpgQualityLabel, ImageSavingControlId::JpgQualityLabel);
    SetControlId(m_jpgQualitySlider, ImageSavingControlId::JpgQuality);
    SetControlId(m_jpgQualityText, ImageSavingControlId::JpgQualityText);
    // In the server form m_asFile and m_asFolder stay null, so code that touches them must test
    // m_serverVariant first.
    if (!m_serverVariant) {
        m_asFile = new QRadioButton(Text("MSG_PY_IMAGE_SAVING_DOCUMENT_AS_FILE"), area);
        m_asFolder = new QRadioButton(Text("MSG_PY_IMAGE_SAVING_DOCUMENT_AS_FOLDER"), area);
        layout->addRow(m_asFile);
        layout->addRow(m_asFolder);
        SetControlId(m_asFile, ImageSavingControlId::AsMultipageFile);
        SetControlId(m_asFolder, ImageSavingControlId::AsFolder);
        // One connection is enough for the pair: the buttons exclude each other, so a switch in
        // either direction toggles m_asFile.
        connect(m_asFile, &QRadioButton::toggled, this, [this] { DoUpdateUI(); });
    }

    // The format list in its order and the slider's range, once.
    FillList(m_formatList, GetFormats(), Values(GetFormats()), m_format);
    // A new slider stands at 0, so a minimum of 1 moves it. Doing this before the connections are
    // made keeps that move from running DoUpdateUI.
    m_jpgQualitySlider->setRange(1, 100);

    // The fills block the signals of the lists they change, so each handler refills everything
    // below its own list and then calls DoUpdateUI itself.
    connect(m_formatList, &QComboBox::currentIndexChanged, this, [this] {
        FillColors();
        DoUpdateUI();
    });
    connect(m_colorList, &QComboBox::currentIndexChanged, this, [this] {
        FillQualitiesAndCodecs();
        DoUpdateUI();
    });
    connect(m_qualityList, &QComboBox::currentIndexChanged, this, [this] { DoUpdateUI(); });
    connect(m_codecList, &QComboBox::currentIndexChanged, this, [this] { DoUpdateUI(); });
    connect(m_jpgQualitySlider, &QSlider::valueChanged, this, [this] { DoUpdateUI(); });
}

int32_t CImageSavingOptionsControls::Selected(const QComboBox* list) const
{
    // Without a selection currentData() is invalid and toInt() would give 0, which could be
    // mistaken for the value of an entry; -1 marks the empty selection instead.
    return list->currentIndex() >= 0 ? list->currentData().toInt() : -1;
}

void CImageSavingOptionsControls::FillColors()
{
    const int32_t format = Selected(m_formatList);
    const QList<int32_t> offered = GetColors(format);
    // Selected(m_colorList) is evaluated before FillList clears the list, so KeepOrChoose still
    // receives the colour that was chosen under the previous format.
    FillList(m_colorList, GetAllColors(), offered, KeepOrChoose(offered, Selected(m_colorList), ImageColor::Gray));
    // The colour handler does not run for the blocked refill above, so the lists below colour are
    // refilled here.
    FillQualitiesAndCodecs();
}

// Reads format and colour from the lists, not from the members, so both lists must already show
// their new selection when this is called.
void CImageSavingOptionsControls::FillQualitiesAndCodecs()
{
    const int32_t format = Selected(m_formatList);
    const int32_t color = Selected(m_colorList);
    const QList<int32_t> qualities = GetQualities(format, color);
    FillList(m_qualityList, GetAllQualities(), qualities, KeepOrChoose(qualities, Selected(m_qualityList), -1));
    const QList<int32_t> codecs = GetCodecs(format, color);
    FillList(m_codecList, GetAllCodecs(), codecs, KeepOrChoose(codecs, Selected(m_codecList), -1));
}

void CImageSavingOptionsControls::LoadData()
{
    m_format = m_record->Format;
    m_color = m_record->Color;
    m_quality = m_record->Quality;
    m_codec = m_record->Codec;
    m_jpgQuality = m_record->JpgQuality;
    m_documentSavingType = m_record->DocumentSavingType;
    // The lists for the loaded format and colour; the exchange then selects the loaded entries.
    FillList(m_formatList, GetFormats(), Values(GetFormats()), m_format);
    const QList<int32_t> colors = GetColors(m_format);
    FillList(m_colorList, GetAllColors(), colors, KeepOrChoose(colors, m_color, ImageColor::Gray));
    FillQualitiesAndCodecs();
}

void CImageSavingOptionsControls::DoDataExchange(CDataExchange& exchange)
{
    // The order follows the dependency of the lists. Where selecting an entry fires its handler,
    // the handler may refill later lists or set the codec and the slider; the values exchanged
    // afterwards then replace what it chose.
    exchange.ItemValue(ImageSavingControlId::Format, m_format);
    exchange.ItemValue(ImageSavingControlId::Color, m_color);
    exchange.ItemValue(ImageSavingControlId::Quality, m_quality);
    exchange.ItemValue(ImageSavingControlId::Codec, m_codec);
    exchange.SliderPosition(ImageSavingControlId::JpgQuality, m_jpgQuality);
    if (!m_serverVariant) {
        exchange.Radio({ImageSavingControlId::AsMultipageFile, ImageSavingControlId::AsFolder},
                       {DocumentSaving::AsMultipageFile, DocumentSaving::AsFolder}, m_documentSavingType);
        // Only the server form goes on to the question about image quality.
        return;
    }
    // The question belongs to the check pass alone, so loading and saving do not ask. It judges
    // the entries now selected in the lists rather than the member copies.
    if (exchange.GetStatus() != CDataExchange::ValidateControls ||
        !LosesImageQuality(Selected(m_formatList), Selected(m_qualityList)))
        return;
    const CUnicodeString question = Messages::Format(u"MSG_PY_SEND_TO_QV_IMAGE_FORMAT_WARNING"_s, {});
    const bool accepted = m_ask ? m_ask(question)
                                : QMessageBox::warning(m_form, QString(), question,
                                                       QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    // The focus moves to the format list before the throw, so the operator lands on the choice
    // that raised the question.
    if (!accepted) {
        m_formatList->setFocus(Qt::OtherFocusReason);
        ThrowUserCancel();
    }
}

// Writes the member copies and does not look at the controls, so a save pass of DoDataExchange has
// to run first.
void CImageSavingOptionsControls::SaveData()
{
    m_record->Format = m_format;
    m_record->Color = m_color;
    m_record->Quality = m_quality;
    m_record->Codec = m_codec;
    m_record->JpgQuality = m_jpgQuality;
    // In the server form the exchange skips this value, so the record gets back what LoadData
    // read.
    m_record->DocumentSavingType = m_documentSavingType;
}

void CImageSavingOptionsControls::DoUpdateUI()
{
    const int32_t format = Selected(m_formatList);
    const int32_t color = Selected(m_colorList);
    const int32_t quality = Selected(m_qualityList);
    // A list with one entry or none offers no choice and is greyed.
    m_qualityList->setEnabled(m_qualityList->count() > 1);
    const bool custom = quality == ImageQuality::Custom;
    ShowAndEnable(m_codecLabel, custom);
    ShowAndEnable(m_codecList, custom);
    // Narrows what ShowAndEnable has just set: with custom quality and a single codec the list is
    // visible but greyed.
    m_codecList->setEnabled(custom && m_codecList->count() > 1);
    // With any quality but custom, codec and slider follow the quality. Custom leaves both alone,
    // so the operator starts from the values of the quality selected before.
    if (!custom && !IsDroppedDown(m_qualityList)) {
        const int32_t codec = GetAutomaticCodec(format, color, quality);
        // A negative result means there is no codec to select, and the list keeps its entry.
        if (codec >= 0) {
            const QSignalBlocker quiet(m_codecList);
            m_codecList->setCurrentIndex(m_codecList->findData(codec));
        }
        // The quality's value is used directly as the slider position, and the slider limits it to
        // 1 to 100: with nothing selected, -1 becomes 1. The signal is blocked because
        // valueChanged would run this method again; the number beside the slider is refreshed
        // further down.
        const QSignalBlocker quiet(m_jpgQualitySlider);
        m_jpgQualitySlider->setValue(quality);
    }
    // Has to come after the codec is set above, since it reads the codec now selected.
    const bool jpegQuality = IsJpegQualityShown(format, quality, Selected(m_codecList));
    ShowAndEnable(m_jpgQualityLabel, jpegQuality);
    ShowAndEnable(m_jpgQualitySlider, jpegQuality);
    ShowAndEnable(m_jpgQualityText, jpegQuality);
    m_jpgQualityText->setText(QString::number(m_jpgQualitySlider->value()));
    if (m_serverVariant)
        return;
    const bool multipage = IsMultipageFormat(format);
    m_asFile->setEnabled(multipage);
    // A format without multipage files forces the folder choice. Checking m_asFolder clears
    // m_asFile, whose toggled signal runs this method once more; that run finds m_asFile cleared
    // and goes no further. Returning to a multipage format enables the file button again but
    // leaves the folder choice in place.
    if (!multipage && m_asFile->isChecked() && !IsDroppedDown(m_formatList))
        m_asFolder->setChecked(true);
}

CImageSavingOptionsDlg::CImageSavingOptionsDlg(CImageSavingOptions* record, bool serverVariant, QWidget* parent,
                                               CImageSavingOptionsControls::TAskOkCancel ask)
    : COptionsDialog(u"MSG_PY_IMAGE_SAVING_OPTIONS"_s, parent)
{
    // The dialog takes ownership of the part, and Load follows so that the part is there to be
    // loaded.
    AddPart(std::make_unique<CImageSavingOptionsControls>(record, serverVariant, std::move(ask)));
    Load();
}
