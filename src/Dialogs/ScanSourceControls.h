#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/Object.h"
#include "ScanSupport/ScanSupport.h"

#include <QWidget>

#include <functional>

class CDataExchange;
class CScanDialog;
class CScanSourceOptions;
class IBatchTypesHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The choice of a batch type's scan source: a scanner (through its driver's window or the workstation's
// scan dialog) or the virtual scanner with its image folder. The scanner's settings are edited under a
// temporary profile, which the options take on save and which goes with the controls otherwise; the type's
// own profile is never edited. Serves the scan-source dialog and the scanning page of the batch types.
class CScanSourceControls : public QWidget
{
public:
    // Runs the scan dialog of the scanner settings modally (exec by default).
    using TScanDialogRunner = std::function<void(CScanDialog&)>;

    // The options must be given; the requested source (a scanner's name) may be empty.
    CScanSourceControls(CScanSourceOptions* options, CScanSupport& scanSupport, IBatchTypesHost& host, QWidget* parent,
                        const CUnicodeString& requestedSource = {});
    ~CScanSourceControls() override;

    int32_t GetTemporaryProfileId() const { return m_temporaryProfileId; }
    QComboBox* SourceList() const { return m_sourceList; }
    QRadioButton* NativeButton() const { return m_native; }
    QRadioButton* OwnDialogButton() const { return m_ownDialog; }
    QPushButton* SettingsButton() const { return m_settings; }
    QCheckBox* ShowOptionsBox() const { return m_showOptions; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QCheckBox* RemoveLoadedFilesBox() const { return m_removeLoadedFiles; }
    void SetScanDialogRunner(TScanDialogRunner runner) { m_runScanDialog = std::move(runner); }

    void OnSourceChanged();
    void OnSourceSettings();
    void OnBrowseFolder();

    // Without a source in use, nothing is validated and the options keep no source (the virtual scanner
    // without a folder).
    void DoDataExchange(CDataExchange& dx, bool inUse);
    // The source type and name that saving would store, without storing them.
    void GetChosenSource(bool inUse, int32_t& sourceType, CUnicodeString& sourceName) const;
    // The controls follow the source and its abilities; all are off while no source is in use.
    void UpdateControls(bool inUse);

private:
    bool IsVirtualSelected() const;
    const CScanSourceEntry& SelectedRow() const;

    CScanSourceOptions* m_options;
    CScanSupport& m_scanSupport;
    IBatchTypesHost& m_host;
    CArray<CScanSourceEntry> m_sources;
    CPtr<Imbrel::IScanSource> m_source;
    int32_t m_temporaryProfileId;
    bool m_canScanWithoutWindow = false;
    bool m_busy = false;
    bool m_inUse = true;
    TScanDialogRunner m_runScanDialog;

    QComboBox* m_sourceList;
    QRadioButton* m_native;
    QRadioButton* m_ownDialog;
    QPushButton* m_settings;
    QCheckBox* m_showOptions;
    QLabel* m_folderCaption;
    QLineEdit* m_folder;
    QPushButton* m_browse;
    QCheckBox* m_removeLoadedFiles;
};
