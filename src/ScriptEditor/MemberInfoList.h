#pragma once

#include "Platform/Objects/StringIntPair.h"
#include "Platform/Objects/UnicodeString.h"

#include <QListWidget>

#include <vector>

class CSourceEditor;

// The popup list of member names below the caret. While it is open it has the keyboard: typing narrows
// the choice (and reaches the editor's text as well), the arrows move, and Enter, Tab, a double click, a
// blank or punctuation accept a name, which replaces the typed part before the caret.
class CMemberInfoList : public QListWidget
{
    Q_OBJECT

public:
    explicit CMemberInfoList(CSourceEditor* editor);

    // Fills the list, places it at the point (moved to stay on the screen, above the caret's line of the
    // given height when there is no room below) and shows it; nothing is selected until typing matches.
    void Open(QPoint point, const std::vector<CStringIntPair>& entries, const CUnicodeString& typedPrefix,
              int lineHeight);
    void Close();
    const CUnicodeString& GetTypedPrefix() const { return m_typedPrefix; }
    void SelectByPrefix();
    void Accept();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FitToContents();
    void KeepOnScreen(int lineHeight);
    static bool IsTerminating(QChar c);

    CSourceEditor* m_editor;
    CUnicodeString m_typedPrefix;
};
