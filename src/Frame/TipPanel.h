#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;

// The thin light-yellow bar above the panes that announces new rescan tasks: an underlined link that opens
// the rescan-task list and a small close button at its right edge, which stays right of the link when the
// bar is narrow.
class CTipPanel : public QFrame
{
public:
    CTipPanel(std::function<void()> onLink, std::function<void()> onClose, QWidget* parent);

    QLabel* GetLink() const { return m_link; }
    QToolButton* GetCloseButton() const { return m_close; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceCloseButton();

    std::function<void()> m_onLink;
    QLabel* m_link;
    QToolButton* m_close;
};
