/*
 * Binds the platform's Delete and select-all key sequences to two commands of a page.
 */
#include "Dialogs/ListCommandKeys.h"

#include <QShortcut>
#include <QWidget>

void AddListCommandKeys(QWidget* page, std::function<void()> deleteCommand, std::function<void()> selectAllCommand)
{
    const std::pair<QKeySequence::StandardKey, std::function<void()>> keys[] = {
        {QKeySequence::Delete, std::move(deleteCommand)},
        {QKeySequence::SelectAll, std::move(selectAllCommand)},
    };
    for (const auto& [key, command] : keys) {
        auto* shortcut = new QShortcut(key, page);
        // Limits the keys to focus in the page or its children, so several pages in one window can
        // each have them.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The connection keeps its own copy of the command, since the array ends with this
        // function.
        QObject::connect(shortcut, &QShortcut::activated, page, command);
    }
}
