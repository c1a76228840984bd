#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Services/Server/ServerOptions.h"

#include <functional>

class QCheckBox;
class QDialog;
class QComboBox;
class QLineEdit;
class QPushButton;

// The servers page of the options dialog: the data-capture server with its recent addresses and login,
// the update of batch types at start-up and the loading of rescan pages.
class CServerOptionPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        ServerId = 1098,
        LoginId = 1154,
        TestConnectionId = 1155,
        UpdateBatchTypesId = 1128,
        BatchTypesSourceId = 1223,
        SmallThumbnailsId = 1129,
    };

    CServerOptionPage(CAppSettings& settings, QWidget* parent = nullptr);

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;
    bool OnApply() override;

    // The login dialog over the page's user name and password; OK takes its values, which are stored when
    // the page saves.
    void OnLogin();
    void OnTestConnection();
    // Runs the login dialog and gives its result (exec by default); tests answer it through this.
    void SetDialogRunner(std::function<int(QDialog&)> runner) { m_runDialog = std::move(runner); }

private:
    std::function<int(QDialog&)> m_runDialog;
    CAppSettings& m_settings;
    CServerOptions m_options;
    QComboBox* m_server;
    QPushButton* m_testConnection;
    QCheckBox* m_updateBatchTypes;
    QLineEdit* m_source;
};
