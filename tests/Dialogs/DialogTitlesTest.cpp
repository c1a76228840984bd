#include "Dialogs/ChangeResolutionDlg.h"
#include "Dialogs/ScriptDialogs.h"
#include "Dialogs/SelectScriptDlg.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Window/DialogDismisser.h"
#include "Platform/Window/MessageBoxWidths.h"
#include "ScriptEditor/ScriptEditor.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/AppSettings.h"
#include "Support/TempHomeTest.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// The title of a dialog that showed as the window system shows it, after the program's name, and its width in a
// bold title bar font; the dialog's width less an icon and minimize, maximize and close buttons as wide as the
// style's title bar is tall.
struct CShownTitle
{
    QString title;
    int width = 0;
    int room = 0;
};

CShownTitle MeasureTitle(const QDialog& dialog)
{
    const QString program = QGuiApplication::applicationDisplayName();
    const QString title = dialog.windowTitle().isEmpty() ? program : dialog.windowTitle() + u" \u2014 "_s + program;
    QFont font = QApplication::font("QTitleBar");
    font.setBold(true);
    QStyleOptionTitleBar bar;
    bar.initFrom(&dialog);
    bar.titleBarFlags = dialog.windowFlags();
    const int barHeight = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &dialog);
    return {title, QFontMetrics(font).horizontalAdvance(title), dialog.width() - 4 * barHeight};
}

// Records each dialog that shows while it lives; the dismisser then closes it unanswered.
class CTitleRecorder : public QObject
{
public:
    CTitleRecorder() { qApp->installEventFilter(this); }
    ~CTitleRecorder() override { qApp->removeEventFilter(this); }

    QList<CShownTitle> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && event->type() == QEvent::Show)
            shown << MeasureTitle(*dialog);
        return false;
    }
};

// The program's name after the titles, as the workstation sets it, and the message box widths it keeps.
class DialogTitlesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        RegisterScriptingSupportClasses();
        SetAppSettings(&settings);
        m_programName = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName(Messages::Text(u"MSG_PY_TITLE"_s));
    }
    void TearDown() override
    {
        QGuiApplication::setApplicationDisplayName(m_programName);
        SetAppSettings(nullptr);
        TempHomeTest::TearDown();
    }

    // The script editor over one script, checked as the operator's Check does.
    static void CheckScript(const QString& text)
    {
        CPtr<IScript> script = CreateObject<IScript>(ScriptHostClass::Script);
        script->SetLanguage(u"JavaScript"_s);
        script->SetText(text);
        CPointerArray<CCommonScriptHolder> holders;
        holders.Add(new CScriptHolder(script, u"Checked"_s, 2, false));
        {
            CScriptEditor editor(nullptr, holders);
            editor.CheckCurrentScript();
        }
        holders.DeleteAt(0, holders.GetSize());
    }

    CAppSettings settings;
    CMessageBoxWidths boxWidths;

private:
    QString m_programName;
};
} // namespace

// The short dialogs are wide enough for their titles, so that the operator reads them whole.
TEST_F(DialogTitlesTest, ShortDialogsShowTheirTitlesWhole)
{
    CArray<CUnicodeString> names;
    names.Add(u"S1"_s);
    const struct
    {
        QString title;
        std::function<void()> open;
    } cases[] = {
        {Messages::Text(u"MSG_PY_RUN_SCRIPT_TITLE"_s), [&] { CSelectScriptDlg(nullptr, names, 0).exec(); }},
        {Messages::Text(u"MSG_PY_ADD_SCRIPT_BUTTON_TITLE"_s),
         [&] { CSelectScriptDlg(nullptr, names, 0, u"MSG_PY_ADD_SCRIPT_BUTTON_TITLE"_s).exec(); }},
        {Messages::Text(u"MSG_PY_CHECK_CODE_TITLE"_s), [] { CheckScript(u"var a = 1;"_s); }},
        {Messages::Text(u"MSG_PY_CHECK_CODE_FAILED_TITLE"_s), [] { CheckScript(u"var = ;"_s); }},
        {Messages::Text(u"MSG_PY_CHANGE_RESOLUTION_TITLE"_s),
         [] {
             int32_t resolution = 300;
             CChangeResolutionDlg(nullptr, &resolution).exec();
         }},
    };
    CDialogDismisser dismisser;
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.title));
        CTitleRecorder recorder;
        c.open();
        ASSERT_EQ(recorder.shown.size(), 1);
        const CShownTitle& shown = recorder.shown[0];
        EXPECT_TRUE(shown.title.startsWith(c.title + u' ')) << qPrintable(shown.title);
        EXPECT_GE(shown.room, shown.width) << qPrintable(shown.title);
    }
}

// A script's MsgBox and InputBox are wide enough for their titles, the program's name when the script gives
// none, however short their text: the message box, which sets its own width as it shows, included.
TEST_F(DialogTitlesTest, ScriptBoxesShowTheirTitlesWhole)
{
    QList<CShownTitle> shown;
    CScriptDialogs dialogs(nullptr, [&](QDialog& dialog) {
        dialog.show();
        shown << MeasureTitle(dialog);
        dialog.hide();
        return int(QDialog::Rejected);
    });
    const struct
    {
        const char* what;
        QString title;
        std::function<void()> open;
    } cases[] = {
        {"MsgBox without a title", Messages::Text(u"MSG_PY_TITLE"_s), [&] { dialogs.MessageBox(u"Hi"_s, 0, {}); }},
        {"MsgBox with a title", u"Invoices of the northern office"_s,
         [&] { dialogs.MessageBox(u"Done"_s, 64, u"Invoices of the northern office"_s); }},
        {"MsgBox with Yes and No", u"Scanned pages to be checked again"_s,
         [&] { dialogs.MessageBox(u"Again?"_s, 4, u"Scanned pages to be checked again"_s); }},
        {"InputBox with a title", u"Customer number of the first batch"_s,
         [&] { dialogs.InputBox(u"No."_s, u"Customer number of the first batch"_s, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        c.open();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].title.startsWith(c.title)) << qPrintable(shown[0].title);
        EXPECT_GE(shown[0].room, shown[0].width) << qPrintable(shown[0].title);
    }
}
