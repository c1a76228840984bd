#pragma once

#include "Dialogs/OptionsForm.h"

#include <QObject>

#include <functional>

class CImageSavingOptions;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace ImageSavingControlId
{
enum : int
{
    Format = 1087,
    Color = 1088,
    Quality = 1089,
    AsMultipageFile = 1090,
    AsFolder = 1091,
    JpgQualityLabel = 1294,
    JpgQuality = 1295,
    JpgQualityText = 1296,
    CodecLabel = 1297,
    Codec = 1298,
};
}

// The image part of an options form: file format, colour, quality, codec, JPEG quality and, in the normal
// form, whether a document becomes one multipage file or a folder. The lists offer only what the chosen
// format and colour allow and follow each change. The form for the data-capture server has no document
// choice and asks before it accepts a format that loses image quality.
class CImageSavingOptionsControls : public QObject, public IOptionsControls
{
public:
    // Asks the question with OK and Cancel; true for OK.
    using TAskOkCancel = std::function<bool(const CUnicodeString& text)>;

    // The record is not owned. Without a question function a message box asks.
    CImageSavingOptionsControls(CImageSavingOptions* record, bool serverVariant, TAskOkCancel ask = {});

    void CreateControls(QWidget* form, QWidget* area) override;
    void LoadData() override;
    void DoDataExchange(CDataExchange& exchange) override;
    void SaveData() override;
    void DoUpdateUI() override;

private:
    void FillColors();
    void FillQualitiesAndCodecs();
    int32_t Selected(const QComboBox* list) const;

    CImageSavingOptions* m_record;
    bool m_serverVariant;
    TAskOkCancel m_ask;
    QWidget* m_form = nullptr;
    int32_t m_format;
    int32_t m_color;
    int32_t m_quality;
    int32_t m_codec;
    int32_t m_jpgQuality;
    int32_t m_documentSavingType;
    QComboBox* m_formatList = nullptr;
    QComboBox* m_colorList = nullptr;
    QComboBox* m_qualityList = nullptr;
    QLabel* m_codecLabel = nullptr;
    QComboBox* m_codecList = nullptr;
    QLabel* m_jpgQualityLabel = nullptr;
    QSlider* m_jpgQualitySlider = nullptr;
    QLabel* m_jpgQualityText = nullptr;
    QRadioButton* m_asFile = nullptr;
    QRadioButton* m_asFolder = nullptr;
};

// The image-saving options by themselves, as the batch-type properties and the data-capture server's
// pages open them.
class CImageSavingOptionsDlg : public COptionsDialog
{
public:
    CImageSavingOptionsDlg(CImageSavingOptions* record, bool serverVariant, QWidget* parent = nullptr,
                           CImageSavingOptionsControls::TAskOkCancel ask = {});
};
