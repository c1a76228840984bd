/*
 * Asks for a file or a server location through a single page, CStoragePage, which the dialog
 * hosts. The page starts from a location shared by import and export for the whole run, checks the
 * active field on validation, and on saving fills the dialog's m_result and updates the shared
 * location. Cancelling touches neither.
 */
#include "Dialogs/SelectBatchTypesStorageDlg.h"

#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Workspace/BatchTypes/BatchTypesExchange.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

using namespace Qt::StringLiterals;
using Id = CSelectBatchTypesStorageDlg;

namespace
{
// An empty optional means that nothing has been remembered yet, which differs from a remembered
// empty text.
std::optional<CUnicodeString>& Remembered()
{
    static std::optional<CUnicodeString> location;
    return location;
}

// Reads the settings only while nothing is remembered. Later changes to them go unnoticed until
// ForgetRememberedLocation() clears the value.
CUnicodeString RememberedLocation()
{
    if (!Remembered())
        Remembered() = GetInitialBatchTypesLocation(
            CSetup<CUnicodeString>(u"Shell/Frames"_s, u"BatchTypesSource"_s, u"BatchTypes.xml"_s).Get(),
            CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Get());
    return *Remembered();
}

// Writes through m_result, which belongs to the dialog, so the page must not save after the dialog
// has gone.
class CStoragePage : public CPropertyPage
{
public:
    CStoragePage(bool import, Id::CResult& result)
        : CPropertyPage(
              Messages::Text(import ? u"MSG_PY_IMPORT_BATCH_TYPES_TITLE"_s : u"MSG_PY_EXPORT_BATCH_TYPES_TITLE"_s)),
          m_import(import), m_result(result),
          m_fileChoice(new QRadioButton(Messages::Text(u"MSG_PY_BATCH_TYPES_IN_FILE"_s), this)),
          m_filePath(new QLineEdit(this)), m_browse(new QPushButton(Messages::Text(u"MSG_PY_BROWSE"_s), this)),
          m_serverChoice(new QRadioButton(Messages::Text(u"MSG_PY_BATCH_TYPES_ON_SERVER"_s), this)),
          m_serverAddress(new QLineEdit(this)),
          m_requiredSet(new QCheckBox(Messages::Text(u"MSG_PY_BATCH_TYPES_REQUIRED_SET"_s), this))
    {
        SetControlId(m_fileChoice, Id::FileChoiceId);
        SetControlId(m_filePath, Id::FilePathId);
        SetControlId(m_browse, Id::BrowseId);
        SetControlId(m_serverChoice, Id::ServerChoiceId);
        SetControlId(m_serverAddress, Id::ServerAddressId);
        SetControlId(m_requiredSet, Id::RequiredSetId);
        auto* layout = new QGridLayout(this);
        layout->addWidget(m_fileChoice, 0, 0, 1, 2);
        layout->addWidget(m_filePath, 1, 0);
        layout->addWidget(m_browse, 1, 1);
        layout->addWidget(m_serverChoice, 2, 0, 1, 2);
        layout->addWidget(m_serverAddress, 3, 0, 1, 2);
        layout->addWidget(m_requiredSet, 4, 0, 1, 2);
        layout->setColumnMinimumWidth(0, 360);
        m_requiredSet->setVisible(!import);

        const CUnicodeString remembered = RememberedLocation();
        // A location without a server root counts as a file path, so the remembered text alone
        // decides which choice and which field it fills.
        if (GetServerRootFromUrl(remembered).isEmpty()) {
            m_fileChoice->setChecked(true);
            m_filePath->setText(remembered);
        } else {
            m_serverChoice->setChecked(true);
            m_serverAddress->setText(remembered);
        }
        // The two radio buttons share a parent and exclude each other, so the toggling of this one
        // reports a change in both directions.
        connect(m_fileChoice, &QRadioButton::toggled, this, [this] { UpdateControls(); });
        connect(m_browse, &QPushButton::clicked, this, [this] { Browse(); });
    }

    void DoDataExchange(CDataExchange& exchange) override
    {
        const bool file = m_fileChoice->isChecked();
        const CUnicodeString typed = file ? m_filePath->text() : m_serverAddress->text();
        switch (exchange.GetStatus()) {
        case CDataExchange::ValidateControls:
            // Only the field of the active choice is checked, and a failure points at that field.
            // A file is tested differently for import and export, as m_import is passed on.
            if (file ? !IsUsableBatchTypesFile(typed, m_import) : GetServerRootFromUrl(typed).isEmpty())
                exchange.Fail(u"MSG_PY_INVALID_SOURCE"_s, {}, file ? Id::FilePathId : Id::ServerAddressId);
            break;
        case CDataExchange::SaveControls:
            // The result gets the completed server location, while the remembered text stays as
            // typed, so the next dialog shows what the operator entered.
            m_result.Location = file ? typed : CompleteBatchTypesLocation(typed);
            m_result.RequiredSet = !m_import && !file && m_requiredSet->isChecked();
            Remembered() = typed;
            break;
        default:
            break;
        }
    }

    void UpdateControls() override
    {
        const bool file = m_fileChoice->isChecked();
        m_filePath->setEnabled(file);
        m_browse->setEnabled(file);
        m_serverAddress->setEnabled(!file);
        if (!m_import) {
            // Choosing a file drops the tick, so going back to the server starts with the required
            // set off.
            if (file)
                m_requiredSet->setChecked(false);
            m_requiredSet->setEnabled(!file);
        }
    }

private:
    void Browse()
    {
        const CUnicodeString filter = Messages::Text(u"MSG_PY_XML_FILES"_s) + u" (*.xml)"_s;
        const CUnicodeString start = m_filePath->text();
        const CUnicodeString chosen = m_import ? QFileDialog::getOpenFileName(this, {}, start, filter)
                                               : QFileDialog::getSaveFileName(this, {}, start, filter);
        // The file dialogs return an empty path on cancel, and the field then keeps its text.
        if (chosen.isEmpty())
            return;
        // The extension is added only on export: "types" becomes "types.xml", while "types.XML"
        // stays as it is because the case is ignored.
        m_filePath->setText(m_import || chosen.endsWith(u".xml"_s, Qt::CaseInsensitive) ? chosen : chosen + u".xml"_s);
    }

    bool m_import;
    Id::CResult& m_result;
    QRadioButton* m_fileChoice;
    QLineEdit* m_filePath;
    QPushButton* m_browse;
    QRadioButton* m_serverChoice;
    QLineEdit* m_serverAddress;
    QCheckBox* m_requiredSet;
};
} // namespace

// The base class is initialised before m_result, so the page's constructor may only bind the
// reference. Reading or writing the result there would touch an object not yet constructed.
CSelectBatchTypesStorageDlg::CSelectBatchTypesStorageDlg(QWidget* parent, bool import)
    : CPageDialog(new CStoragePage(import, m_result), parent)
{
}

void CSelectBatchTypesStorageDlg::ForgetRememberedLocation()
{
    Remembered().reset();
}
