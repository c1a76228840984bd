#pragma once

#include <functional>

class QWidget;

// The Delete and select-all keys of a page that edits a list: anywhere in the page they run the page's
// delete and select-all commands, except in a text editor with the focus, which keeps them for its text.
void AddListCommandKeys(QWidget* page, std::function<void()> deleteCommand, std::function<void()> selectAllCommand);
