#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The About box: the program's version, the registered user and company of the installation and the
// acknowledgements; its button starts the support-information tool.
class CAboutDialog : public QDialog
{
public:
    // Opens a file installed with the program, telling the operator in a box over the dialog (over) when
    // it is missing.
    using TOpenFile = std::function<void(const CUnicodeString& path, QWidget* over)>;

    // programFolder: where the support tool lies (in "Support").
    CAboutDialog(QWidget* parent, const CUnicodeString& programFolder, TOpenFile openFile);

    // The acknowledgements: the texts of their messages, each pair parted by an empty line.
    static CUnicodeString GetAcknowledgements();

    QLabel* VersionLabel() const { return m_version; }
    QLabel* UserLabel() const { return m_user; }
    QLabel* CompanyLabel() const { return m_company; }
    QPlainTextEdit* AcknowledgementsEdit() const { return m_acknowledgements; }
    QPushButton* SupportInfoButton() const { return m_supportInfo; }

private:
    void OnSupportInfo();

    CUnicodeString m_programFolder;
    TOpenFile m_openFile;
    QLabel* m_version;
    QLabel* m_user;
    QLabel* m_company;
    QPlainTextEdit* m_acknowledgements;
    QPushButton* m_supportInfo;
};
