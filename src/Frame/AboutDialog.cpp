/*
 * Builds the dialog that shows the program's icon, version, licence holder and acknowledgements.
 * All content is read once in the constructor, from the message texts and the installation
 * settings. The support button does not open anything itself: it passes a file path to the
 * function the caller supplied, which keeps the dialog free of any knowledge of how files are
 * opened.
 */
#include "Frame/AboutDialog.h"

#include "Frame/ProductArt.h"
#include "Frame/ProgramVersion.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/InstallationSettings.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
// The order here is the order on screen. Each entry must be a Latin-1 message id, as
// GetAcknowledgements converts it that way before looking up the text.
const char* const AcknowledgementIds[] = {
    "MSG_PY_ABOUT_QUORV",       "MSG_PY_ABOUT_QUORV_PRODUCTS", "MSG_PY_ABOUT_ADOBE",   "MSG_PY_ABOUT_ADOBE_PRODUCTS",
    "MSG_PY_ABOUT_ISIS",        "MSG_PY_ABOUT_JSCRIPT",        "MSG_PY_ABOUT_UNICODE", "MSG_PY_ABOUT_JASPER",
    "MSG_PY_ABOUT_IMAGE_POWER", "MSG_PY_ABOUT_TULVEN",         "MSG_PY_ABOUT_DJVU",    "MSG_PY_ABOUT_RIGHTS",
    "MSG_PY_ABOUT_TRADEMARKS"};

// Makes a label whose text can be selected and copied with the mouse. Plain text format also keeps
// markup characters in a user or company name from being interpreted.
QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // An ampersand in a name is shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

CAboutDialog::CAboutDialog(QWidget* parent, const CUnicodeString& programFolder, TOpenFile openFile)
    : QDialog(parent), m_programFolder(programFolder), m_openFile(std::move(openFile))
{
    setWindowTitle(Messages::Format(u"MSG_PY_ABOUT_TITLE"_s, {Messages::Text(u"MSG_PY_TITLE"_s)}));
    auto* icon = new QLabel(this);
    icon->setPixmap(DrawProductIcon(48));
    icon->setFixedSize(48, 48);

    m_version = PlainLabel(Messages::Format(u"MSG_PY_VERSION"_s, {GetProgramVersionText()}), this);
    const auto section = u"InstallationInfo"_s;
    // The last argument is the text used when the installation holds no such value.
    m_user = PlainLabel(ReadInstallationSetting(section, u"UserName"_s, u"(unknown user)"_s), this);
    m_company = PlainLabel(ReadInstallationSetting(section, u"Company"_s, u"(unknown company)"_s), this);
    m_acknowledgements = new QPlainTextEdit(GetAcknowledgements(), this);
    m_acknowledgements->setReadOnly(true);
    m_acknowledgements->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_acknowledgements->setMinimumSize(420, 200);
    m_supportInfo = new QPushButton(Messages::Text(u"MSG_PY_ABOUT_SUPPORT_INFO"_s), this);
    connect(m_supportInfo, &QPushButton::clicked, this, [this] { OnSupportInfo(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* head = new QGridLayout;
    // The icon spans the first three rows of column 0, beside the title, version and licence
    // lines.
    head->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    head->addWidget(PlainLabel(Messages::Text(u"MSG_PY_TITLE"_s), this), 0, 1);
    head->addWidget(m_version, 1, 1);
    head->addWidget(PlainLabel(Messages::Text(u"MSG_PY_ABOUT_LICENSED_TO"_s), this), 2, 1);
    head->addWidget(m_user, 3, 1);
    head->addWidget(m_company, 4, 1);
    head->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    // The stretch of 1 gives extra height to the acknowledgements when the dialog grows.
    layout->addWidget(m_acknowledgements, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_supportInfo);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
}

CUnicodeString CAboutDialog::GetAcknowledgements()
{
    QStringList texts;
    for (const char* id : AcknowledgementIds)
        texts.append(Messages::Text(QString::fromLatin1(id)));
    // A blank line separates the texts.
    return texts.join(u"\n\n"_s);
}

void CAboutDialog::OnSupportInfo()
{
    // The file lies in the Support folder below the program folder. The dialog passes itself along
    // as the second argument.
    m_openFile(FileSystem::MergePath(FileSystem::MergePath(m_programFolder, u"Support"_s), u"QuorvInfo"_s), this);
}
