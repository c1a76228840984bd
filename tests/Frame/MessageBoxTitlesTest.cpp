#include "WindowTest.h"

#include "Dialogs/ScriptDialogs.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/MessageBoxWidths.h"
#include "Platform/Window/WarningBox.h"
#include "Platform/Window/WindowTitleWidth.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QResizeEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{
// A message box as it showed: its title, the narrowest width it took from the moment it showed (a window
// manager may have placed it meanwhile, and the width it took last is then no longer the one on the screen) and
// the width its title bar needs to show the title whole.
struct CShownBox
{
    QString title;
    int narrowest = 0;
    int needed = 0;
};

// Each message box that shows while it lives is followed from its showing and measured from its own event loop,
// once it is shown; it is then closed unanswered.
class CShownBoxes : public QObject
{
public:
    CShownBoxes() { qApp->installEventFilter(this); }
    ~CShownBoxes() override { qApp->removeEventFilter(this); }

    QList<CShownBox> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box)
            return false;
        if (event->type() == QEvent::Show) {
            m_narrowest = std::numeric_limits<int>::max();
            QMetaObject::invokeMethod(
                box,
                [this, box] {
                    shown << CShownBox{box->windowTitle(), std::min(m_narrowest, box->width()), TitleBarWidth(*box)};
                    box->reject();
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::Resize && box->isVisible()) {
            m_narrowest = std::min(m_narrowest, static_cast<QResizeEvent*>(event)->size().width());
        }
        return false;
    }

private:
    int m_narrowest = 0;
};

// The main window with the program's name set as the start-up sets it, and the box widths the program keeps.
class MessageBoxTitlesTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_programName = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName(Messages::Text(u"MSG_PY_TITLE"_s));
        MakeFrame();
    }
    void TearDown() override
    {
        QGuiApplication::setApplicationDisplayName(m_programName);
        WindowTest::TearDown();
    }

    CMessageBoxWidths boxWidths;

private:
    QString m_programName;
};
} // namespace

// Every kind of message box shows its title whole, however short its text, and is never narrower on the screen.
TEST_F(MessageBoxTitlesTest, EveryBoxIsWideEnoughForItsTitle)
{
    CWarningBox warningBox(m_frame.get());
    CScriptDialogs scriptDialogs(m_frame.get(), [](QDialog& dialog) { return dialog.exec(); });
    const QString program = Messages::Text(u"MSG_PY_TITLE"_s);
    const struct
    {
        const char* kind;
        QString title;
        std::function<void()> open;
    } cases[] = {
        {"a warning", program, [&] { warningBox.ShowWarning(u"Not now."_s); }},
        {"an information", program, [&] { warningBox.ShowInformation(u"Done."_s); }},
        {"a question", program, [&] { m_frame->AskYesNo(u"Go on?"_s); }},
        {"the Abort, Retry and Ignore question", program, [&] { m_frame->AskOnError(u"Failed."_s, false); }},
        {"a dialog's question without a title",
         {},
         [&] { QMessageBox::question(m_frame.get(), {}, u"Delete?"_s, QMessageBox::Yes | QMessageBox::No); }},
        {"a script's box", u"Invoices of the northern office"_s,
         [&] { scriptDialogs.MessageBox(u"Hi"_s, 0, u"Invoices of the northern office"_s); }},
        {"a script's box without a title", {}, [&] { scriptDialogs.MessageBox(u"Hi"_s, 48, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CShownBoxes boxes;
        c.open();
        ASSERT_EQ(boxes.shown.size(), 1);
        const CShownBox& shown = boxes.shown[0];
        EXPECT_EQ(shown.title, c.title);
        EXPECT_GE(shown.narrowest, shown.needed) << qPrintable(shown.title);
    }
}
