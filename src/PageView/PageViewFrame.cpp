#include "PageView/PageViewFrame.h"

#include "PageView/CommentPanel.h"
#include "PageView/PageView.h"

#include <QLabel>
#include <QLayout>
#include <QToolBar>
#include <QVBoxLayout>

CPageViewFrame::CPageViewFrame(QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(this)), m_taskPanel(new CCommentPanel(true, this)),
      m_documentPanel(new CCommentPanel(false, this)), m_pageView(new CPageView(this)),
      m_navigation(new QToolBar(m_pageView))
{
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setContentsMargins(4, 2, 4, 2);
    m_caption->setAutoFillBackground(true);
    m_caption->setBackgroundRole(QPalette::Button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addWidget(m_taskPanel);
    layout->addWidget(m_documentPanel);
    layout->addWidget(m_pageView, 1);
    // Both bars stay, so that the toolbar under the vertical one has its place.
    m_pageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_navigation->setObjectName(QStringLiteral("PageNavigationToolBar"));
    m_navigation->setOrientation(Qt::Vertical);
    // As high as its buttons: the scroll bar above it takes the rest.
    m_navigation->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_navigation->setIconSize(QSize(12, 12));
    m_navigation->setContentsMargins(0, 0, 0, 0);
    m_navigation->layout()->setContentsMargins(0, 0, 0, 0);
    m_navigation->layout()->setSpacing(0);
    m_pageView->addScrollBarWidget(m_navigation, Qt::AlignBottom);
    // Focusing the frame focuses the view, so that its keys work at once.
    setFocusProxy(m_pageView);
    // A panel without text takes no room.
    m_taskPanel->hide();
    m_documentPanel->hide();
}

void CPageViewFrame::SetCaptionText(const QString& text)
{
    m_caption->setText(text);
}

QString CPageViewFrame::GetCaptionText() const
{
    return m_caption->text();
}

void CPageViewFrame::SetComments(const QString& taskText, const QString& documentText)
{
    m_taskPanel->SetText(taskText);
    m_taskPanel->setVisible(!taskText.isEmpty());
    m_documentPanel->SetText(documentText);
    m_documentPanel->setVisible(!documentText.isEmpty());
}
