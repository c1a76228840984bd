#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QLineEdit>

class QComboBox;

// An edit that takes only the allowed characters: a keystroke or paste that brings in any other is
// refused as a whole, the edit keeps its text and caret, and a balloon under it says why.
class CSpecialEdit : public QLineEdit
{
public:
    explicit CSpecialEdit(QWidget* parent = nullptr);

    // An empty set allows every character.
    void SetAllowedChars(const QString& characters, const CUnicodeString& balloonText,
                         const CUnicodeString& balloonTitle);
    // The balloon shown last, until it is hidden.
    bool IsBalloonShown() const { return m_balloonShown; }
    void HideBalloonTip();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void ShowBalloonTip();

    QString m_allowed;
    CUnicodeString m_balloonText;
    CUnicodeString m_balloonTitle;
    bool m_balloonShown = false;
};

// Makes the drop-down list of the combo box wide enough for its widest item (and a scroll bar when not
// all items fit), at most two fifths of the screen.
void SetDroppedWidth(QComboBox* combo);
