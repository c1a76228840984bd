/*
 * Lets the operator edit a task's comment as plain text over several lines and insists on some
 * content. The constructor fills the edit, and accept() either takes the text into m_comment or
 * warns and keeps the dialog open.
 */
#include "Dialogs/TaskCommentDlg.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/DataExchange.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
constexpr int CommentEditId = 1244;
}

CTaskCommentDlg::CTaskCommentDlg(QWidget* parent, CUnicodeString& comment) : QDialog(parent), m_comment(comment)
{
    setWindowTitle(Messages::Text(u"MSG_PY_TASK_COMMENT_TITLE"_s));
    m_edit = new QPlainTextEdit(this);
    SetControlId(m_edit, CommentEditId);
    CUnicodeString shown = comment;
    if (!shown.isEmpty())
        shown.chop(1);
    // The edit keeps line feeds only.
    shown.replace(u"\r\n"_s, u"\n"_s);
    m_edit->setPlainText(shown);
    // Puts the caret after the existing text, so that typing continues it.
    m_edit->moveCursor(QTextCursor::End);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Messages::Text(u"MSG_PY_TASK_COMMENT_PROMPT"_s), this));
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

void CTaskCommentDlg::accept()
{
    const CUnicodeString text = m_edit->toPlainText();
    // Text of spaces or line breaks alone counts as empty. Trimming serves this test only, so
    // spaces around a real comment are kept.
    if (text.trimmed().isEmpty()) {
        Warning(Messages::Text(u"MSG_PY_TASK_COMMENT_EMPTY"_s));
        m_edit->setFocus();
        return;
    }
    // Reached only with real content, so a refused attempt leaves m_comment unchanged.
    m_comment = text;
    QDialog::accept();
}
