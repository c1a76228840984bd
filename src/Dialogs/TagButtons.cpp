/*
 * Keeps a row of buttons and a line edit in step in both directions. A click edits the text
 * through InsertOrRemoveTag(), and every text change runs Follow(), which sets the ticks again.
 */
#include "Dialogs/TagButtons.h"

#include "Dialogs/InsertOrRemoveTag.h"
#include "Platform/Window/DataExchange.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

CTagButtons::CTagButtons(QLineEdit* edit, const std::vector<CTag>& tags, QWidget* parent)
    : QObject(parent), m_edit(edit), m_layout(new QHBoxLayout)
{
    for (const CTag& tag : tags) {
        const CUnicodeString text = QString::fromUtf16(tag.Tag);
        auto* button = new QPushButton(text, parent);
        button->setCheckable(true);
        SetControlId(button, tag.ControlId);
        m_layout->addWidget(button);
        m_buttons.emplace_back(button, text);
        // Uses clicked, which setChecked() does not emit, so the ticks set by Follow() cannot edit
        // the text in turn.
        connect(button, &QPushButton::clicked, this,
                [this, text](bool ticked) { InsertOrRemoveTag(m_edit, text, !ticked); });
    }
    m_layout->addStretch();
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Follow(); });
}

void CTagButtons::Follow()
{
    const CUnicodeString text = m_edit->text();
    for (const auto& [button, tag] : m_buttons)
        button->setChecked(text.contains(tag));
}
