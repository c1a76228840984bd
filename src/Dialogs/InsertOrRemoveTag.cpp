/*
 * Changes the text of a line edit for a tag button, either stripping a tag or inserting it.
 */
#include "Dialogs/InsertOrRemoveTag.h"

#include <QLineEdit>

void InsertOrRemoveTag(QLineEdit* edit, const CUnicodeString& tag, bool remove)
{
    if (remove) {
        CUnicodeString text = edit->text();
        text.remove(tag);
        edit->setText(text);
        edit->setCursorPosition(int(text.size()));
        return;
    }
    // Read before deselect() drops the selection. insert() would replace selected text, so with
    // "cd" selected in "abcd" the tag T gives "abTcd".
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    edit->deselect();
    edit->setCursorPosition(start);
    edit->insert(tag);
}
