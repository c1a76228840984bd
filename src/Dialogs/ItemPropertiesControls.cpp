/*
 * Builds and checks controls that several property dialogs have in common, as free functions
 * without shared state. The row and list functions create widgets, give them their control
 * identifiers and place them in the caller's layout; the returned pointer is for filling them
 * later, while the Qt parent owns them.
 */
#include "Dialogs/ItemPropertiesControls.h"

#include "Dialogs/RegistrationParamsFillCtrl.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"
#include "Shell/ItemProperties.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

void FillPriorityList(QComboBox* list)
{
    list->clear();
    // The position in this array is the priority itself, 0 for lowest to 4 for highest, and is
    // stored as the entry's data. A change to the array must keep that order and match the loop's
    // bound of 5.
    const char16_t* const ids[] = {u"MSG_PY_BATCH_PRIORITY_LOWEST", u"MSG_PY_BATCH_PRIORITY_LOW",
                                   u"MSG_PY_BATCH_PRIORITY_NORMAL", u"MSG_PY_BATCH_PRIORITY_HIGH",
                                   u"MSG_PY_BATCH_PRIORITY_HIGHEST"};
    for (int priority = 0; priority < 5; ++priority)
        list->addItem(Messages::Text(QString::fromUtf16(ids[priority])), priority);
}

QLabel* AddValueRow(QFormLayout* form, const CUnicodeString& labelId, int controlId)
{
    // parentWidget() is null until the layout is set on a widget, so the form should be installed
    // before rows are added.
    auto* value = new QLabel(form->parentWidget());
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    SetControlId(value, controlId);
    form->addRow(Messages::Text(labelId), value);
    return value;
}

QLineEdit* AddNameRow(QFormLayout* form, int controlId)
{
    auto* name = new QLineEdit(form->parentWidget());
    SetControlId(name, controlId);
    form->addRow(Messages::Text(u"MSG_PY_PROP_NAME_LABEL"_s), name);
    return name;
}

CUnicodeString ContentsText(int32_t pages, std::optional<int32_t> documents)
{
    // The key is put together from suffixes, the page suffix first. One page in one document gives
    // MSG_PY_PROPERTY_BATCH_CONTAINS_ONE_PAGE_ONE_DOCUMENT, three pages in one document
    // MSG_PY_PROPERTY_BATCH_CONTAINS_ONE_DOCUMENT. A count of 0 takes the plural form, and the
    // counts are passed in the singular forms too.
    CUnicodeString key = documents ? u"MSG_PY_PROPERTY_BATCH_CONTAINS"_s : u"MSG_PY_PROPERTY_DOCUMENT_CONTAINS"_s;
    QStringList counts{QString::number(pages)};
    if (pages == 1)
        key += u"_ONE_PAGE"_s;
    if (documents) {
        if (*documents == 1)
            key += u"_ONE_DOCUMENT"_s;
        counts << QString::number(*documents);
    }
    return Messages::Format(key, counts);
}

CRegistrationParamsFillCtrl* AddFillList(QBoxLayout* layout, QWidget* parent)
{
    // Made before the list, whose constructor takes it, although it stands below the list in the
    // layout.
    auto* comment = new QPlainTextEdit(parent);
    comment->setReadOnly(true);
    comment->setMaximumHeight(60);
    comment->setBackgroundRole(QPalette::Button);
    SetControlId(comment, ItemPropertiesId::Comment);
    auto* list = new CRegistrationParamsFillCtrl(comment, parent);
    SetControlId(list, ItemPropertiesId::ParameterList);
    // The stretch of 1 gives the list the spare height, while the comment box stays within 60
    // pixels.
    layout->addWidget(list, 1);
    layout->addWidget(new QLabel(Messages::Text(u"MSG_PY_PROP_COMMENT_LABEL"_s), parent));
    layout->addWidget(comment);
    return list;
}

void ValidateItemName(const CDataExchange& exchange, const CWorkspaceItem& item, const QLineEdit* name)
{
    // An empty refusal means the name is accepted. Trimming affects only the checked text; the box
    // keeps what was typed.
    if (const CUnicodeString refusal = CheckPropertiesName(item, name->text().trimmed()); !refusal.isEmpty())
        exchange.FailWithText(refusal, ItemPropertiesId::Name);
}

bool AskYesNo(const YesNoQuestion& ask, QWidget* parent, const CUnicodeString& text)
{
    if (ask)
        return ask(text);
    // Closing the box without an answer does not return Yes and so counts as No.
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
