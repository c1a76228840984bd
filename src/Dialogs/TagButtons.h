#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QObject>

#include <utility>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// A row of checkable buttons, one per tag of a line edit: a button is ticked while the text holds its tag;
// ticking inserts the tag at the caret, clearing removes every occurrence.
class CTagButtons : public QObject
{
public:
    struct CTag
    {
        const char16_t* Tag;
        int ControlId;
    };

    // The buttons are made in the parent; the row ends with a stretch.
    CTagButtons(QLineEdit* edit, const std::vector<CTag>& tags, QWidget* parent);

    QHBoxLayout* GetLayout() const { return m_layout; }
    // Ticks the buttons by the edit's text (done on every change of the text).
    void Follow();

private:
    QLineEdit* m_edit;
    QHBoxLayout* m_layout;
    std::vector<std::pair<QPushButton*, CUnicodeString>> m_buttons;
};
