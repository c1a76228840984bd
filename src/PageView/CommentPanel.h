#pragma once

#include <QScrollArea>

class QLabel;

// One line of a rescan task's comments under the page view's caption: the text word-wrapped on a light
// blue (task) or light yellow (document) ground, scrolling when it is longer than the panel.
class CCommentPanel : public QScrollArea
{
    Q_OBJECT

public:
    CCommentPanel(bool taskPanel, QWidget* parent = nullptr);

    const QString& GetText() const { return m_text; }
    // An equal text changes nothing.
    void SetText(const QString& text);
    QColor GetBackground() const;

private:
    bool m_taskPanel;
    QString m_text;
    QLabel* m_label;
};
