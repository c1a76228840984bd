#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDialog>

class QPlainTextEdit;

// Asks for the comment that goes with rescan tasks sent to the server's exception queue. The comment
// given is shown with its last character removed, so that a quoted start text ending in "\r\n:" leaves the
// caret on a new line; OK refuses an empty comment and otherwise stores the text in the caller's string.
class CTaskCommentDlg : public QDialog
{
public:
    CTaskCommentDlg(QWidget* parent, CUnicodeString& comment);

    QPlainTextEdit* CommentEdit() const { return m_edit; }
    void accept() override;

private:
    CUnicodeString& m_comment;
    QPlainTextEdit* m_edit;
};
