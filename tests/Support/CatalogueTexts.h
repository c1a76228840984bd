#pragma once

#include "Platform/Objects/Messages.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QWidget>

// What an operator reads in a window, checked against the message catalogue.
namespace CatalogueTexts
{
inline const QSet<QString>& Texts()
{
    static const QSet<QString> texts = [] {
        QSet<QString> all;
        for (const QString& id : Messages::AllIds()) {
            const QString text = Messages::Text(id);
            all.insert(text);
            // A tool button shows its command's text without the mnemonic mark.
            all.insert(QString(text).remove(u'&'));
        }
        return all;
    }();
    return texts;
}

// The texts of the window's labels, buttons, group boxes and menus (with their commands) that are no text
// of the catalogue: fixed words that would stay as they are whatever the catalogue says. The skipped
// widgets show texts made at run time; the standard buttons (OK, Cancel) are Qt's.
inline QStringList FixedTexts(const QWidget& root, const QList<const QWidget*>& skipped = {})
{
    QStringList fixed;
    const auto check = [&fixed](const QString& text) {
        if (!text.isEmpty() && !Texts().contains(text))
            fixed.append(text);
    };
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (skipped.contains(widget))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            check(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                 button && !qobject_cast<const QDialogButtonBox*>(button->parentWidget()))
            check(button->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            check(group->title());
        else if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            check(menu->title());
            for (const QAction* action : menu->actions())
                check(action->text());
        }
    }
    return fixed;
}

// The labels that show an "&" as it stands: a mnemonic needs the field it leads to.
inline QStringList LiteralAmpersands(const QWidget& root)
{
    QStringList literal;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text().contains(u'&') && !label->buddy())
            literal.append(label->text());
    }
    return literal;
}
} // namespace CatalogueTexts
