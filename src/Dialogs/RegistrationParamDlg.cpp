/*
 * Edits one registration parameter of a list in place, on a page with two alternative parts: a
 * text value with macro buttons, or a list of possible values of which the selected one is the
 * parameter's value. The list widget holds the working copy of the possible values; add, edit,
 * move, delete and import change its rows, and the record receives them only in the save pass of
 * DoDataExchange. Most row changes run with the list's signals blocked, so the code calls
 * UpdateControls itself where the buttons may have to change.
 */
#include "Dialogs/RegistrationParamDlg.h"

#include "Dialogs/RegParamMacros.h"
#include "Dialogs/RegParamValueDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Text/TextFileLines.h"
#include "Workspace/BatchTypes/RegistrationParamEdits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Id = CRegistrationParamDlg;

namespace
{
constexpr int kMaximumLength = 255;

// The id has to end with a zero character, since fromUtf16 is given no length.
QString Text(const char16_t* id)
{
    return Messages::Text(QString::fromUtf16(id));
}

// Holds the caller's list by reference and finds the parameter by index each time, so the list
// must outlive the page and the index must keep pointing at the same parameter while the dialog is
// open.
class CRegistrationParamPage : public CPropertyPage
{
public:
    CRegistrationParamPage(CRegistrationParams& list, int32_t index, Id::TValuePrompt prompt)
        : CPropertyPage(Text(u"MSG_PY_REG_PARAM_TITLE")), m_list(list), m_index(index), m_prompt(std::move(prompt)),
          m_name(new QLineEdit(this)), m_type(new QComboBox(this)), m_comment(new QLineEdit(this)),
          m_required(new QCheckBox(tr("Required"), this)), m_readOnly(new QCheckBox(tr("Cannot be changed"), this)),
          m_value(new QLineEdit(this)), m_values(new QListWidget(this))
    {
        PY_ASSERT(index >= 0 && index < list.GetSize());
        // The type code travels as item data, which SelectedType reads back, so the order of the
        // entries does not matter. The first entry added becomes the current one until the data is
        // loaded.
        m_type->addItem(Text(u"MSG_PY_REG_PARAM_TEXT"), RegistrationParamType::Text);
        m_type->addItem(Text(u"MSG_PY_REG_PARAM_DROPDOWN_LIST"), RegistrationParamType::DropdownList);
        m_value->setMaxLength(kMaximumLength);
        // Typing in the row starts with the platform's edit key only; a double click is left to
        // EditValue, which opens the prompt.
        m_values->setEditTriggers(QAbstractItemView::EditKeyPressed);
        const std::pair<QWidget*, int> ids[] = {{m_name, Id::NameId},         {m_type, Id::TypeId},
                                                {m_comment, Id::CommentId},   {m_required, Id::RequiredId},
                                                {m_readOnly, Id::ReadOnlyId}, {m_value, Id::ValueId},
                                                {m_values, Id::ValuesId}};
        for (const auto& [control, id] : ids)
            SetControlId(control, id);

        auto* form = new QFormLayout;
        form->addRow(tr("Name:"), m_name);
        form->addRow(tr("Type:"), m_type);
        form->addRow(tr("Comment:"), m_comment);
        form->addRow(m_required);

        m_textPart = new QWidget(this);
        auto* text = new QVBoxLayout(m_textPart);
        text->setContentsMargins(0, 0, 0, 0);
        m_readOnly->setParent(m_textPart);
        m_value->setParent(m_textPart);
        text->addWidget(m_readOnly);
        text->addWidget(new QLabel(tr("Value:"), m_textPart));
        text->addWidget(m_value);
        text->addLayout((new CTagButtons(m_value, RegParamMacroButtons(), m_textPart))->GetLayout());
        text->addStretch();

        m_listPart = new QWidget(this);
        auto* values = new QGridLayout(m_listPart);
        values->setContentsMargins(0, 0, 0, 0);
        m_values->setParent(m_listPart);
        values->addWidget(new QLabel(Text(u"MSG_PY_POSSIBLE_VALUES_COL"), m_listPart), 0, 0);
        // The list spans rows 1 to 6 while the five buttons take rows 1 to 5 beside it.
        values->addWidget(m_values, 1, 0, 6, 1);
        // UpdateControls addresses the buttons by their position here (1 up, 2 down, 3 delete), so
        // a new or moved entry means changing those indexes too.
        const struct
        {
            int id;
            QString caption;
            std::function<void()> run;
        } buttons[] = {
            {Id::AddValueId, tr("Add…"), [this] { AddValue(); }},
            {Id::MoveUpId, tr("Up"), [this] { MoveValue(-1); }},
            {Id::MoveDownId, tr("Down"), [this] { MoveValue(1); }},
            {Id::DeleteValueId, tr("Delete"), [this] { DeleteValue(); }},
            {Id::ImportId, tr("Import…"), [this] { ImportFromFile(); }},
        };
        int row = 1;
        for (const auto& b : buttons) {
            auto* button = new QPushButton(b.caption, m_listPart);
            SetControlId(button, b.id);
            values->addWidget(button, row++, 1);
            // connect keeps its own copy of the function, so the local array may go away after the
            // constructor.
            connect(button, &QPushButton::clicked, this, b.run);
            m_valueButtons.push_back(button);
        }

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(m_textPart);
        layout->addWidget(m_listPart);

        // Connected after both parts and all the buttons exist, because UpdateControls uses them
        // and the selection made below already triggers it.
        connect(m_type, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
        connect(m_values, &QListWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
        connect(m_values, &QListWidget::itemDoubleClicked, this, [this] { EditValue(); });
        connect(m_values, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnValueEdited(item); });

        const CRegistrationParam& parameter = m_list[m_index];
        for (int32_t i = 0; i < parameter.PossibleValues.GetSize(); ++i)
            AddRow(parameter.PossibleValues[i], m_values->count());
        // A stored value that matches no row leaves the list without a selection; saving it that
        // way as a list type empties the value.
        if (!parameter.Value.isEmpty()) {
            const QList<QListWidgetItem*> found = m_values->findItems(parameter.Value, Qt::MatchExactly);
            if (!found.isEmpty()) {
                m_values->setCurrentItem(found[0]);
                m_values->scrollToItem(found[0]);
            }
        }
    }

    QListWidget* Values() const { return m_values; }

    void DoDataExchange(CDataExchange& exchange) override
    {
        CRegistrationParam& parameter = m_list[m_index];
        // The exchange works on copies, so a validation pass leaves the record as it was; the save
        // case alone writes them back.
        CUnicodeString name = parameter.Name;
        int32_t type = parameter.Type;
        CUnicodeString comment = parameter.Comment;
        bool required = parameter.IsRequired;
        bool readOnly = parameter.IsReadOnly;
        CUnicodeString value = parameter.Value;
        exchange.Text(Id::NameId, name);
        exchange.ItemValue(Id::TypeId, type);
        exchange.Text(Id::CommentId, comment);
        exchange.Check(Id::RequiredId, required);
        exchange.Check(Id::ReadOnlyId, readOnly);
        // Read after the type has been exchanged, so that a load pass already sees the parameter's
        // own type.
        const bool text = SelectedType() == RegistrationParamType::Text;
        // Loading fills the text field for either type, but for a list type the later passes leave
        // it out: the value then comes from the selected row.
        if (exchange.GetStatus() == CDataExchange::LoadControls || text)
            exchange.Text(Id::ValueId, value);
        switch (exchange.GetStatus()) {
        case CDataExchange::ValidateControls: {
            const CRegParamRefusal refusal =
                CheckRegistrationParam(m_list, m_index, m_name->text(), SelectedType(), m_required->isChecked(),
                                       m_readOnly->isChecked(), m_value->text(), m_values->count());
            // Indexed by refusal.Where, so the order must follow those constants: it turns the
            // refused part into the control that Fail is given.
            static const int fields[] = {0, Id::NameId, Id::ValueId, Id::ValuesId};
            if (refusal.Where != CRegParamRefusal::None)
                exchange.Fail(QString::fromUtf16(refusal.MessageId), {}, fields[refusal.Where]);
            break;
        }
        case CDataExchange::SaveControls:
            parameter.Name = name;
            parameter.Type = type;
            parameter.Comment = comment;
            parameter.IsRequired = required;
            // Emptied for both types: a text parameter keeps no possible values, and a list type
            // refills them from the rows in their shown order.
            parameter.PossibleValues.SetSize(0);
            if (text) {
                parameter.Value = value;
                parameter.IsReadOnly = readOnly;
            } else {
                for (int i = 0; i < m_values->count(); ++i)
                    parameter.PossibleValues.Add(m_values->item(i)->text());
                const QList<QListWidgetItem*> selected = m_values->selectedItems();
                parameter.Value = selected.isEmpty() ? CUnicodeString() : FirstSelected()->text();
                // The "cannot be changed" box belongs to the text part, so its state is dropped
                // for a list type.
                parameter.IsReadOnly = false;
            }
            break;
        default:
            break;
        }
    }

    // Shows the part that fits the chosen type and enables the row buttons by the first selected
    // row. With three values, row 0 allows Down but not Up, row 2 allows Up but not Down, and no
    // selection (row -1) disables Up, Down and Delete.
    void UpdateControls() override
    {
        const bool text = SelectedType() == RegistrationParamType::Text;
        m_textPart->setVisible(text);
        m_textPart->setEnabled(text);
        m_listPart->setVisible(!text);
        m_listPart->setEnabled(!text);
        const QListWidgetItem* first = FirstSelected();
        const int row = first ? m_values->row(first) : -1;
        m_valueButtons[1]->setEnabled(row > 0);
        m_valueButtons[2]->setEnabled(row >= 0 && row + 1 < m_values->count());
        m_valueButtons[3]->setEnabled(row >= 0);
    }

    // Replaces all rows, dropping empty lines and repeats while keeping the first occurrence: "A",
    // "", "B", "A" gives A and B.
    void ReplaceValues(const QStringList& lines)
    {
        m_values->clear();
        for (const QString& line : lines) {
            if (!line.isEmpty() && m_values->findItems(line, Qt::MatchExactly).isEmpty())
                AddRow(line, m_values->count());
        }
        // AddRow is silent and nothing is selected now, so the row buttons have to be refreshed
        // here.
        UpdateControls();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // While a row is being typed in, its editor has the focus and not the list, so Delete then
        // still edits the text.
        if (event->key() == Qt::Key_Delete && m_values->hasFocus() && m_values->selectedItems().size() == 1) {
            DeleteValue();
            return;
        }
        CPropertyPage::keyPressEvent(event);
    }

private:
    int32_t SelectedType() const { return m_type->currentData().toInt(); }

    // Goes by row order, whatever order the rows were selected in; null when none is.
    QListWidgetItem* FirstSelected() const
    {
        for (int i = 0; i < m_values->count(); ++i) {
            if (m_values->item(i)->isSelected())
                return m_values->item(i);
        }
        return nullptr;
    }

    // The row is left out by its pointer, not its text, so a value may be confirmed unchanged
    // without counting as its own duplicate. Null leaves out nothing, which suits a new value.
    QSet<CUnicodeString> ValuesBut(const QListWidgetItem* except) const
    {
        QSet<CUnicodeString> values;
        for (int i = 0; i < m_values->count(); ++i) {
            if (m_values->item(i) != except)
                values.insert(m_values->item(i)->text());
        }
        return values;
    }

    // Inserts an editable row without signals, so filling the list does not run OnValueEdited. The
    // user role holds the last accepted text, to which a refused edit returns; whoever changes the
    // text must update both.
    QListWidgetItem* AddRow(const CUnicodeString& text, int row)
    {
        const QSignalBlocker quiet(m_values);
        auto* item = new QListWidgetItem(text);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(Qt::UserRole, text);
        m_values->insertItem(row, item);
        return item;
    }

    void SelectRow(QListWidgetItem* item)
    {
        m_values->clearSelection();
        m_values->setCurrentItem(item);
        item->setSelected(true);
        m_values->scrollToItem(item);
    }

    // A prompt given to the constructor takes the place of the dialog. Either way, value carries
    // the text in and out, and false means that the caller must change nothing.
    bool Prompt(CUnicodeString& value, const QSet<CUnicodeString>& others)
    {
        if (m_prompt)
            return m_prompt(this, value, others);
        CRegParamValueDlg dialog(this, value, others);
        return dialog.exec() == QDialog::Accepted;
    }

    void AddValue()
    {
        CUnicodeString value;
        if (!Prompt(value, ValuesBut(nullptr)))
            return;
        const QListWidgetItem* selected = FirstSelected();
        // The new value goes right below the selected one: with row 1 selected it becomes row 2,
        // and without a selection it goes to the end.
        SelectRow(AddRow(value, selected ? m_values->row(selected) + 1 : m_values->count()));
    }

    void EditValue()
    {
        QListWidgetItem* item = FirstSelected();
        if (!item)
            return;
        CUnicodeString value = item->text();
        if (!Prompt(value, ValuesBut(item)))
            return;
        // Without the blocker, setText would run OnValueEdited on a value the prompt has already
        // settled.
        const QSignalBlocker quiet(m_values);
        item->setText(value);
        item->setData(Qt::UserRole, value);
    }

    void OnValueEdited(QListWidgetItem* item)
    {
        // Typed in place: refused texts go back to what the row held.
        const QSignalBlocker quiet(m_values);
        // Trimmed before the check, so " red " counts as a duplicate of an existing "red".
        const CUnicodeString typed = item->text().trimmed();
        if (!IsAcceptableRegParamValue(typed, ValuesBut(item))) {
            Warning(Text(u"MSG_PY_REG_PARAM_VALUE_IS_BAD"));
            item->setText(item->data(Qt::UserRole).toString());
            return;
        }
        item->setText(typed);
        item->setData(Qt::UserRole, typed);
    }

    // The step is -1 for up and 1 for down; a move past either end does nothing.
    void MoveValue(int step)
    {
        QListWidgetItem* item = FirstSelected();
        if (!item)
            return;
        const int row = m_values->row(item);
        if (row + step < 0 || row + step >= m_values->count())
            return;
        const QSignalBlocker quiet(m_values);
        m_values->takeItem(row);
        // The target row is right in both directions even though the item is already out: A, B, C
        // with row 0 moved by 1 becomes B, C and then B, A, C. Inserting also hands the item back
        // to the list, which gave up its ownership in takeItem.
        m_values->insertItem(row + step, item);
        SelectRow(item);
        UpdateControls();
    }

    void DeleteValue()
    {
        QListWidgetItem* item = FirstSelected();
        if (!item)
            return;
        const int row = m_values->row(item);
        // takeItem passes ownership to the caller, hence the delete; from here on only the row
        // number may be used.
        delete m_values->takeItem(row);
        if (m_values->count() > 0)
            SelectRow(m_values->item(std::min(row, m_values->count() - 1)));
        UpdateControls();
    }

    // Asks before replacing existing values; an empty list goes straight to the file choice.
    void ImportFromFile()
    {
        if (m_values->count() > 0 && QMessageBox::question(this, QString(), Text(u"MSG_PY_REPLACE_REG_PARAM_VALUES"),
                                                           QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        const QString path =
            QFileDialog::getOpenFileName(this, QString(), QString(), Text(u"MSG_PY_TXT_FILES") + u" (*.txt)"_s);
        // An empty path means that the file choice was cancelled; the rows are still untouched
        // here.
        if (path.isEmpty())
            return;
        try {
            m_values->clear();
            ReplaceValues(ReadTextFileLines(path));
        } catch (const CException& failure) {
            Warning(failure);
        }
    }

    CRegistrationParams& m_list;
    int32_t m_index;
    Id::TValuePrompt m_prompt;
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_comment;
    QCheckBox* m_required;
    QCheckBox* m_readOnly;
    QLineEdit* m_value;
    QListWidget* m_values;
    QWidget* m_textPart = nullptr;
    QWidget* m_listPart = nullptr;
    std::vector<QPushButton*> m_valueButtons;
};
} // namespace

CRegistrationParamDlg::CRegistrationParamDlg(QWidget* parent, CRegistrationParams& list, int32_t index,
                                             TValuePrompt prompt)
    : CPageDialog(new CRegistrationParamPage(list, index, std::move(prompt)), parent)
{
}

// Imports without the question and the file choice. A CException from reading passes to the
// caller, unlike in ImportFromFile, and it leaves the rows alone because reading comes first. The
// cast relies on the constructor having made the first page a CRegistrationParamPage.
void CRegistrationParamDlg::ImportValues(const CUnicodeString& path)
{
    static_cast<CRegistrationParamPage*>(GetPages()[0])->ReplaceValues(ReadTextFileLines(path));
}
