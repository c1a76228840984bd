#pragma once

#include "Platform/Objects/UnicodeString.h"

class QLineEdit;

// The editing step of a tag button: removing deletes every occurrence of the tag and puts the caret at the
// end; inserting collapses the selection to its start and inserts the tag there as one undoable step.
void InsertOrRemoveTag(QLineEdit* edit, const CUnicodeString& tag, bool remove);
