#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"
#include "ScanSupport/IScanDialog.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>

class CDataExchange;
class CPaperSizeComboBox;
class CPreview;
class CScanSupport;
class CScanWrapper;
class CSpecialEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
namespace Imbrel
{
class IScanCallback;
class IScanSettings;
class IScanSource;
} // namespace Imbrel

// The workstation's own scan dialog for one source and one batch type: the settings filled from what the
// source can do, a preview with the area to scan, and Scan/Stop/Resume. It edits a copy of the settings
// that its scan wrapper holds; every save also writes them into the batch type's scanning profile.
// Without a scan target it only edits the settings (the Scan button then serves only to stop a preview).
class CScanDialog : public QDialog, public IScanDialog
{
    Q_OBJECT

public:
    CScanDialog(CScanSupport& scanSupport, int32_t profileId, Imbrel::IScanSource* source,
                Imbrel::IScanSettings* settings, const CUnicodeString& folder, Imbrel::IScanCallback* scanTarget,
                const CUnicodeString& title, QWidget* parent);
    ~CScanDialog() override;

    // IScanDialog
    bool SaveData() override;
    bool LoadData() override;
    quintptr GetWindowHandle() const override;
    void StopAndClose() override;

    // The idle pass: enabling, the preview's selection into the settings, the image size, and the end of
    // a scan. A timer runs it while the dialog exists.
    void DoUpdateUI();

    void OnScanButton();
    void OnPreviewButton();
    void OnDefaults();
    void OnCloseButton();
    void OnToggleFocus();

    CScanWrapper* GetWrapper() const { return m_wrapper.Get(); }
    Imbrel::IScanSettings* GetSettings() const;
    bool IsSettingsOnly() const { return m_settingsOnly; }

    // The controls, by role.
    QComboBox* ResolutionList() const { return m_resolution; }
    QComboBox* ColourModeList() const { return m_colourMode; }
    QComboBox* CompressionList() const { return m_compression; }
    QComboBox* RotationList() const { return m_rotation; }
    QComboBox* BrightnessModeList() const { return m_brightnessMode; }
    QSlider* BrightnessBar() const { return m_brightness; }
    CPaperSizeComboBox* PaperSizeList() const { return m_paperSize; }
    CPreview* Preview() const { return m_preview; }
    QCheckBox* UseFeederBox() const { return m_useFeeder; }
    QCheckBox* DuplexBox() const { return m_duplex; }
    QCheckBox* PauseBox() const { return m_pause; }
    CSpecialEdit* PauseEdit() const { return m_pauseEdit; }
    QLabel* ImageSizeText() const { return m_imageSize; }
    QPushButton* ScanButton() const { return m_scanButton; }
    QPushButton* PreviewButton() const { return m_previewButton; }
    QPushButton* CloseButton() const { return m_closeButton; }
    QPushButton* DefaultsLink() const { return m_defaults; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void FillResolutions();
    void FillColourModes();
    void FillCompressions(int32_t colourMode);
    void FillRotations();
    void FillBrightnessModes();
    void CreatePreview();
    void ShowSettingsSelection();
    void ApplyPreviewSelection();
    void UpdateImageSizeText();
    void OnColorModeChanged();
    void OnScanStarted();
    void NoteScanStarted();
    void OnScanFinished();
    void DoDataExchange(CDataExchange& dx);
    // Runs a command handler: a raised error is shown, and the dialog keeps its state.
    void RunCommand(void (CScanDialog::*handler)());

    CScanSupport& m_scanSupport;
    int32_t m_profileId;
    CPtr<CScanWrapper> m_wrapper;
    bool m_settingsOnly;
    bool m_wasScanning = false;
    bool m_stopRequested = false;
    bool m_scannedOnce = false;
    QPointer<QWidget> m_focusAtScanStart;

    QComboBox* m_resolution = nullptr;
    QComboBox* m_colourMode = nullptr;
    QComboBox* m_compression = nullptr;
    QComboBox* m_rotation = nullptr;
    QComboBox* m_brightnessMode = nullptr;
    QSlider* m_brightness = nullptr;
    CPaperSizeComboBox* m_paperSize = nullptr;
    QCheckBox* m_useFeeder = nullptr;
    QCheckBox* m_duplex = nullptr;
    QCheckBox* m_pause = nullptr;
    CSpecialEdit* m_pauseEdit = nullptr;
    QLabel* m_pauseCaption = nullptr;
    QCheckBox* m_minimise = nullptr;
    QLabel* m_imageSize = nullptr;
    QPushButton* m_defaults = nullptr;
    CPreview* m_preview = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_scanButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer* m_idleTimer = nullptr;
};
