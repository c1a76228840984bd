/*
 * Shows a comment text in a scroll area whose only content is one word-wrapped label. The
 * constructor fixes font, colours and height once; afterwards SetText only replaces the text, so
 * the panel keeps its height and longer text scrolls.
 */
#include "PageView/CommentPanel.h"

#include <QLabel>

namespace
{
constexpr int TextMargin = 2;
}

CCommentPanel::CCommentPanel(bool taskPanel, QWidget* parent)
    : QScrollArea(parent), m_taskPanel(taskPanel), m_label(new QLabel(this))
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    setFont(font);
    m_label->setFont(font);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setContentsMargins(TextMargin, TextMargin, TextMargin, TextMargin);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(m_label);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Viewport and label both fill their own background, so the label gets the same palette;
    // otherwise its ground could differ from the panel's.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, GetBackground());
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
    m_label->setAutoFillBackground(true);
    m_label->setPalette(colours);
    // Two lines of the font and the margins.
    setFixedHeight(QFontMetrics(font).height() * 2 + 4 + 4);
}

QColor CCommentPanel::GetBackground() const
{
    return m_taskPanel ? QColor(0xDD, 0xEE, 0xFF) : QColor(0xFF, 0xFF, 0xCC);
}

void CCommentPanel::SetText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_label->setText(text);
}
