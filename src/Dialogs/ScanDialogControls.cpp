/*
 * Provides a line edit that filters its input by a validator and explains refusals in a tooltip,
 * and a helper that sizes a combo box's drop-down list. A refused edit makes QLineEdit emit
 * inputRejected, which shows the balloon. The next accepted change, a loss of focus or a move
 * hides it again, with one flag recording whether it is up.
 */
#include "Dialogs/ScanDialogControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QValidator>

#include <algorithm>

namespace
{
class CAllowedCharsValidator : public QValidator
{
public:
    CAllowedCharsValidator(const QString& allowed, QObject* parent) : QValidator(parent), m_allowed(allowed) {}

    State validate(QString& input, int&) const override
    {
        // One foreign character refuses the whole text: with "0123456789" allowed, pasting "12a"
        // is Invalid at "a". Empty input passes, so the edit can be cleared.
        for (const QChar c : input) {
            if (!m_allowed.contains(c))
                return Invalid;
        }
        return Acceptable;
    }

private:
    QString m_allowed;
};
} // namespace

CSpecialEdit::CSpecialEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::inputRejected, this, [this] {
        if (!m_allowed.isEmpty())
            ShowBalloonTip();
    });
    connect(this, &QLineEdit::textChanged, this, [this] { HideBalloonTip(); });
}

void CSpecialEdit::SetAllowedChars(const QString& characters, const CUnicodeString& balloonText,
                                   const CUnicodeString& balloonTitle)
{
    m_allowed = characters;
    m_balloonText = balloonText;
    m_balloonTitle = balloonTitle;
    setValidator(characters.isEmpty() ? nullptr : new CAllowedCharsValidator(characters, this));
}

void CSpecialEdit::ShowBalloonTip()
{
    m_balloonShown = true;
    QApplication::beep();
    QToolTip::showText(
        mapToGlobal(rect().bottomLeft()),
        QStringLiteral("<b>%1</b><br>%2").arg(m_balloonTitle.toHtmlEscaped(), m_balloonText.toHtmlEscaped()), this);
}

void CSpecialEdit::HideBalloonTip()
{
    // QToolTip has a single tip for the whole application, so without this check the edit could
    // hide another widget's tip.
    if (!m_balloonShown)
        return;
    m_balloonShown = false;
    QToolTip::hideText();
}

void CSpecialEdit::focusOutEvent(QFocusEvent* event)
{
    HideBalloonTip();
    QLineEdit::focusOutEvent(event);
}

void CSpecialEdit::moveEvent(QMoveEvent* event)
{
    // The tip was placed in global coordinates and would stay behind.
    HideBalloonTip();
    QLineEdit::moveEvent(event);
}

void SetDroppedWidth(QComboBox* combo)
{
    const QFontMetrics metrics(combo->font());
    int width = 0;
    for (int index = 0; index < combo->count(); ++index)
        width = std::max(width, metrics.horizontalAdvance(combo->itemText(index)));
    width += 2 * combo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 3;
    if (combo->count() > combo->maxVisibleItems())
        width += combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The cap is applied last, over text, frame and scroll bar: a screen 1920 wide allows at most
    // 768.
    const QScreen* screen = combo->screen() ? combo->screen() : QGuiApplication::primaryScreen();
    if (screen)
        width = std::min(width, screen->geometry().width() * 2 / 5);
    combo->view()->setMinimumWidth(width);
}
