/*
 * Builds the find-and-replace window and turns its buttons into searches on the editor's model.
 * The fields, the case box and the direction buttons hold the search settings, and they are read
 * when a search runs, so no copy has to be kept in step. Single steps share one routine that can
 * wrap round the text after asking, while replacing everything is one call to the model. Questions
 * go through the editor's prompts and exceptions of the CException family end as warnings. Hiding
 * the window reports its place and schedules its deletion.
 */
#include "ScriptEditor/SourceEditorFindDialog.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "ScriptEditor/SourceEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CSourceEditorFindDialog::CSourceEditorFindDialog(CSourceEditor* editor)
    : QDialog(editor, Qt::Tool), m_editor(editor), m_find(new QLineEdit(this)), m_replace(new QLineEdit(this)),
      m_matchCase(new QCheckBox(Messages::Text(u"MSG_PY_FIND_MATCH_CASE"_s), this)),
      m_down(new QRadioButton(Messages::Text(u"MSG_PY_FIND_DOWN"_s), this)),
      m_up(new QRadioButton(Messages::Text(u"MSG_PY_FIND_UP"_s), this)),
      m_findNext(new QPushButton(Messages::Text(u"MSG_PY_FIND_NEXT"_s), this)),
      m_replaceOne(new QPushButton(Messages::Text(u"MSG_PY_FIND_REPLACE"_s), this)),
      m_replaceAll(new QPushButton(Messages::Text(u"MSG_PY_FIND_REPLACE_ALL"_s), this))
{
    setWindowTitle(Messages::Text(u"MSG_PY_FIND_TITLE"_s));
    auto* close = new QPushButton(Messages::Text(u"MSG_PY_FIND_CLOSE"_s), this);
    auto* direction = new QGroupBox(Messages::Text(u"MSG_PY_FIND_DIRECTION"_s), this);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);
    // One direction must be checked from the start, because a search reads Down alone and takes
    // unchecked as up.
    m_down->setChecked(true);
    auto* fields = new QGridLayout;
    auto* findLabel = new QLabel(Messages::Text(u"MSG_PY_FIND_WHAT_LABEL"_s), this);
    findLabel->setBuddy(m_find);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(m_find, 0, 1);
    auto* replaceLabel = new QLabel(Messages::Text(u"MSG_PY_FIND_REPLACE_WITH_LABEL"_s), this);
    replaceLabel->setBuddy(m_replace);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(m_replace, 1, 1);
    fields->addWidget(m_matchCase, 2, 0, 1, 2);
    fields->addWidget(direction, 3, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_findNext, m_replaceOne, m_replaceAll, close})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Enter in either text field triggers this button.
    m_findNext->setDefault(true);
    connect(m_find, &QLineEdit::textChanged, this, &CSourceEditorFindDialog::UpdateButtons);
    connect(m_findNext, &QPushButton::clicked, this, &CSourceEditorFindDialog::FindNext);
    connect(m_replaceOne, &QPushButton::clicked, this, &CSourceEditorFindDialog::Replace);
    connect(m_replaceAll, &QPushButton::clicked, this, &CSourceEditorFindDialog::ReplaceAll);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The field starts empty and has sent no change signal yet, so the first state is set by hand.
    UpdateButtons();
}

void CSourceEditorFindDialog::SetFindText(const QString& text)
{
    m_find->setText(text);
    m_find->selectAll();
    m_find->setFocus();
}

void CSourceEditorFindDialog::UpdateButtons()
{
    // Spaces count as text: a single blank enables all three buttons.
    const bool enabled = !m_find->text().isEmpty();
    m_findNext->setEnabled(enabled);
    m_replaceOne->setEnabled(enabled);
    m_replaceAll->setEnabled(enabled);
}

void CSourceEditorFindDialog::Search(bool replace)
{
    CSourceEditorModel& model = m_editor->Model();
    // The controls are read again at each call, so a second pass uses what they hold after the
    // question was answered.
    const auto attempt = [&](SearchFrom from) {
        const bool down = m_down->isChecked();
        if (replace)
            return model.ReplaceAndFindNext(m_find->text(), m_replace->text(), m_matchCase->isChecked(), down, from);
        return model.FindText(m_find->text(), m_matchCase->isChecked(), down, from);
    };
    try {
        if (attempt(SearchFrom::Caret))
            return;
        // With Down checked, a miss from the caret asks about the beginning, and consent searches
        // from Start; with Up it asks about the end and searches from End.
        const bool down = m_down->isChecked();
        const CUnicodeString question =
            Messages::Text(down ? u"MSG_PY_SEARCH_TEXT_AT_THE_BEGINNING"_s : u"MSG_PY_SEARCH_TEXT_AT_THE_END"_s);
        if (!m_editor->Prompts().AskOkCancel(this, question))
            return;
        if (!attempt(m_down->isChecked() ? SearchFrom::Start : SearchFrom::End))
            m_editor->Prompts().Inform(this, Messages::Text(u"MSG_PY_TEXT_NOT_FOUND"_s));
    } catch (const CException& e) {
        Warning(e);
    }
}

void CSourceEditorFindDialog::FindNext()
{
    Search(false);
    // Takes the keyboard back to this window, so that the search can be repeated from here.
    activateWindow();
}

void CSourceEditorFindDialog::Replace()
{
    // The buttons stay enabled for a read-only text, so the check is made here.
    if (!m_editor->Model().IsReadOnly())
        Search(true);
}

void CSourceEditorFindDialog::ReplaceAll()
{
    CSourceEditorModel& model = m_editor->Model();
    if (model.IsReadOnly())
        return;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Painting stops while the model changes the text many times; the normal path and the
        // handler below each have to undo this and the cursor.
        m_editor->setUpdatesEnabled(false);
        const bool found = model.ReplaceAll(m_find->text(), m_replace->text(), m_matchCase->isChecked());
        m_editor->setUpdatesEnabled(true);
        // Restored before the message, so the operator does not answer it under a wait cursor.
        QApplication::restoreOverrideCursor();
        m_editor->viewport()->update();
        if (!found)
            m_editor->Prompts().Inform(this, Messages::Text(u"MSG_PY_TEXT_NOT_FOUND"_s));
    } catch (const CException& e) {
        m_editor->setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
        Warning(e);
    }
}

// However it is closed, the window goes; the editor keeps its place.
void CSourceEditorFindDialog::hideEvent(QHideEvent* event)
{
    // Sent while the window still exists, so that its position can be read.
    emit Closed(pos());
    QDialog::hideEvent(event);
    // Deletion waits for the event loop, since the code that hid the window is still running on
    // this object.
    deleteLater();
}
