#pragma once

#include <QWidget>

class CCommentPanel;
class CPageView;
class QLabel;
class QToolBar;

// The window around the page view: the active batch's name as a caption, the rescan task's two comment
// lines under it (each only while it has text), the view with both scroll bars, and a small vertical
// toolbar of page navigation under the vertical scroll bar (the main window gives it its commands).
class CPageViewFrame : public QWidget
{
    Q_OBJECT

public:
    explicit CPageViewFrame(QWidget* parent = nullptr);

    CPageView* GetPageView() const { return m_pageView; }
    void SetCaptionText(const QString& text);
    QString GetCaptionText() const;
    void SetComments(const QString& taskText, const QString& documentText);
    CCommentPanel* GetTaskPanel() const { return m_taskPanel; }
    CCommentPanel* GetDocumentPanel() const { return m_documentPanel; }
    QToolBar* GetNavigationToolBar() const { return m_navigation; }

private:
    QLabel* m_caption;
    CCommentPanel* m_taskPanel;
    CCommentPanel* m_documentPanel;
    CPageView* m_pageView;
    QToolBar* m_navigation;
};
