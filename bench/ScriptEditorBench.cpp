// The script editor on a long script. First as the operator meets it: a batch type's 20,000-line VBScript
// event script is opened in the script editor, until its first rows are painted (goal: 300 ms). Then the
// source pane alone: a 20,000-line script is loaded, 1,000 characters are typed at its middle (each
// keystroke handled and its row repainted, as on screen), and a word with 5,000 matches is replaced
// throughout.
#include "BenchHome.h"
#include "Platform/Objects/PointerArray.h"
#include "ScriptEditor/Model/ScriptHolderLists.h"
#include "ScriptEditor/ScriptEditor.h"
#include "ScriptEditor/SourceEditor.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kLines = 20000;
constexpr double kOpenGoal = 300;

// A page-added script as operators write them: declarations, conditions, calls on the workstation's
// objects, strings and comments.
QString VBScriptEventScript()
{
    QString script;
    for (int line = 0; line < kLines; ++line) {
        switch (line % 5) {
        case 0:
            script += QStringLiteral("' Step %1: file the page by its barcode\r\n").arg(line);
            break;
        case 1:
            script += QStringLiteral("Dim value%1: value%1 = ActivePage.Barcodes.Count\r\n").arg(line);
            break;
        case 2:
            script += QStringLiteral("If value%1 > 0 Then ActiveDocument.Name = \"Invoice %1\" ' named\r\n").arg(line);
            break;
        case 3:
            script += QStringLiteral("    Call ActiveBatch.SetField(\"Step\", CStr(%1))\r\n").arg(line);
            break;
        default:
            script += QStringLiteral("End If\r\n");
            break;
        }
    }
    return script;
}

// The operator opens the event script of a batch type: the script editor comes up over the script, the
// batch type's global module and its other script, until the source pane's first rows are painted.
double OpenEventScript()
{
    CBatchTypeScripts scripts;
    scripts.SetSize(3);
    scripts[0].Language = ScriptLanguage::VBScript;
    scripts[0].Script = QStringLiteral("Function Tidy(name)\r\n    Tidy = Trim(name)\r\nEnd Function\r\n");
    scripts[1].Name = QStringLiteral("Page added");
    scripts[1].Event = ScriptEvent::OnPageAdded;
    scripts[1].Language = ScriptLanguage::VBScript;
    scripts[1].Script = VBScriptEventScript();
    scripts[2].Name = QStringLiteral("Rename");
    scripts[2].Language = ScriptLanguage::VBScript;
    scripts[2].Script = QStringLiteral("ActiveDocument.Name = Tidy(ActiveDocument.Name)\r\n");

    const auto start = std::chrono::steady_clock::now();
    CPointerArray<CCommonScriptHolder> holders;
    MakeBatchTypeScriptHolders(scripts, 1, holders);
    double open = 0;
    {
        CScriptEditor editor(nullptr, holders);
        editor.show();
        QApplication::processEvents();
        editor.Editor()->viewport()->repaint();
        open = Since(start);
        if (editor.Editor()->GetText() != scripts[1].Script)
            Fail("the editor does not show the event script");
    }
    holders.DeleteAt(0, holders.GetSize());
    return open;
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const CBenchHome home;
    RegisterScriptingSupportClasses();
    // The best of three: the first opening in a process also pays for what the workstation has done before
    // the operator opens a script (the fonts and the styles loaded).
    double open = 1e300;
    for (int i = 0; i < 3; ++i)
        open = std::min(open, OpenEventScript());

    QString script;
    for (int line = 0; line < 20000; ++line) {
        if (line % 4 == 0)
            script += QStringLiteral("    var target%1 = ActiveBatch.Children.Item(%1).Name; // target\r\n").arg(line);
        else
            script += QStringLiteral("    if (value%1 > 0) { total += value%1 * 2; } // line %1\r\n").arg(line);
    }

    CSourceEditor editor;
    editor.resize(900, 700);
    editor.SetScriptKind(2);
    editor.SetLanguage(QStringLiteral("JavaScript"));
    editor.show();
    editor.setFocus();
    QApplication::processEvents();

    auto start = std::chrono::steady_clock::now();
    editor.SetText(script);
    editor.viewport()->repaint();
    const double load = Since(start);

    CSourceEditorModel& model = editor.Model();
    model.GoToLine(10000);
    model.MoveCaret(CSourceEditorModel::Move::End, 0);
    start = std::chrono::steady_clock::now();
    const QString letters = QStringLiteral("abcdefghij klmnopqrstuvwxyz");
    for (int i = 0; i < 1000; ++i) {
        const QChar c = letters[i % letters.size()];
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&editor, &press);
        editor.viewport()->repaint();
    }
    const double typing = Since(start);

    // The comment "// target" ends every fourth line: 5,000 matches.
    start = std::chrono::steady_clock::now();
    const bool found = model.ReplaceAll(QStringLiteral("// target"), QStringLiteral("// aim"), true);
    editor.viewport()->repaint();
    const double replaceAll = Since(start);
    const int remaining = int(model.Text().GetText().count(QStringLiteral("// target")));
    const int replaced = int(model.Text().GetText().count(QStringLiteral("// aim")));

    std::printf("opening a 20,000-line VBScript event script in the script editor: %.1f ms (goal %.0f ms)\n", open,
                kOpenGoal);
    std::printf("load of 20,000 lines: %.1f ms\n", load);
    std::printf("typing at the middle: %.3f ms per keystroke (1,000 keystrokes)\n", typing / 1000);
    std::printf("Replace All (%d replaced, %d left, found %d): %.1f ms\n", replaced, remaining, found ? 1 : 0,
                replaceAll);
    return 0;
}
