#pragma once

#include <QDialog>
#include <QPoint>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CSourceEditor;

// The modeless find-and-replace dialog of a source editor. Closing it destroys it; the editor keeps the
// place where it was closed and opens the next one there.
class CSourceEditorFindDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CSourceEditorFindDialog(CSourceEditor* editor);

    void SetFindText(const QString& text);
    QLineEdit* FindEdit() const { return m_find; }
    QLineEdit* ReplaceEdit() const { return m_replace; }
    QCheckBox* MatchCase() const { return m_matchCase; }
    QRadioButton* Down() const { return m_down; }
    QRadioButton* Up() const { return m_up; }
    QPushButton* FindNextButton() const { return m_findNext; }
    QPushButton* ReplaceButton() const { return m_replaceOne; }
    QPushButton* ReplaceAllButton() const { return m_replaceAll; }

    void FindNext();
    void Replace();
    void ReplaceAll();

signals:
    void Closed(QPoint position);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Runs the search once, and once more from the other end when the operator agrees.
    void Search(bool replace);
    void UpdateButtons();

    CSourceEditor* m_editor;
    QLineEdit* m_find;
    QLineEdit* m_replace;
    QCheckBox* m_matchCase;
    QRadioButton* m_down;
    QRadioButton* m_up;
    QPushButton* m_findNext;
    QPushButton* m_replaceOne;
    QPushButton* m_replaceAll;
};
