#pragma once

#include "Dialogs/ScanSourceControls.h"

#include <QDialog>

// The dialog in which the operator chooses the scan source of a batch type (see CScanSourceControls):
// OK hands the choice and the edited profile to the options once every value has been accepted; Cancel
// leaves them as they were.
class CSelectScanSourceDlg : public QDialog
{
public:
    using TScanDialogRunner = CScanSourceControls::TScanDialogRunner;

    // The options must be given; the requested source (a scanner's name) may be empty.
    CSelectScanSourceDlg(CScanSourceOptions* options, CScanSupport& scanSupport, IBatchTypesHost& host, QWidget* parent,
                         const CUnicodeString& requestedSource = {});

    void accept() override;

    int32_t GetTemporaryProfileId() const { return m_controls->GetTemporaryProfileId(); }
    QComboBox* SourceList() const { return m_controls->SourceList(); }
    QRadioButton* NativeButton() const { return m_controls->NativeButton(); }
    QRadioButton* OwnDialogButton() const { return m_controls->OwnDialogButton(); }
    QPushButton* SettingsButton() const { return m_controls->SettingsButton(); }
    QCheckBox* ShowOptionsBox() const { return m_controls->ShowOptionsBox(); }
    QLineEdit* FolderEdit() const { return m_controls->FolderEdit(); }
    QCheckBox* RemoveLoadedFilesBox() const { return m_controls->RemoveLoadedFilesBox(); }
    void SetScanDialogRunner(TScanDialogRunner runner) { m_controls->SetScanDialogRunner(std::move(runner)); }

    void OnSourceChanged() { m_controls->OnSourceChanged(); }
    void OnSourceSettings() { m_controls->OnSourceSettings(); }
    void OnBrowseFolder() { m_controls->OnBrowseFolder(); }

private:
    CScanSourceControls* m_controls;
};
