// The script editor on a long script: a 20,000-line script is loaded, 1,000 characters are typed at its
// middle (each keystroke handled and its row repainted, as on screen), then a word with 5,000 matches is
// replaced throughout.
#include "ScriptEditor/SourceEditor.h"

#include <QApplication>
#include <QKeyEvent>

#include <chrono>
#include <cstdio>

namespace
{
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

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

    std::printf("load of 20,000 lines: %.1f ms\n", load);
    std::printf("typing at the middle: %.3f ms per keystroke (1,000 keystrokes)\n", typing / 1000);
    std::printf("Replace All (%d replaced, %d left, found %d): %.1f ms\n", replaced, remaining, found ? 1 : 0,
                replaceAll);
    return 0;
}
