#include "DesktopWindowTest.h"

#include "ImagesImport/ImageAdder.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Options/ExportOptions.h"
#include "Support/TestFiles.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>

#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{
// The main window scanning a folder of an image and a damaged image, which the pass puts to the operator in a
// box of its own: the box runs, and is drawn, on the desktop.
class FolderPassQuestionTest : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        m_frame->SetDialogRunner({});
        m_shell.scan = [this] { GetScanSupport().Scan(&Workspace(), m_frame.get(), ImageAdderMode::Append); };
        const QString folder = Path(u"in"_s);
        QDir().mkpath(folder);
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&png, "PNG"));
        WriteFile(QDir(folder).filePath(u"a.png"_s), png.data());
        m_damaged = QDir(folder).filePath(u"b.png"_s);
        WriteFile(m_damaged, png.data().left(png.data().size() / 2));
        CurrentType().ScanSource.SourceType = ScanSourceType::VirtualScan;
        CurrentType().ScanSource.SourceName = folder;
    }

    static QMessageBox* ShownBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() ? box : nullptr;
    }

    // The share of the box's pixels that the display shows as the box paints them.
    static double ShownAsPainted(QMessageBox& box)
    {
        const QImage painted = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = box.geometry();
        const QImage shown = box.screen()
                                 ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        if (shown.size() != painted.size() || painted.isNull())
            return 0;
        qsizetype alike = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                alike += painted.pixel(x, y) == shown.pixel(x, y);
        return double(alike) / (qsizetype(painted.width()) * painted.height());
    }

    // Starts the pass as start does; once the question is up, the operator looks at it until the display shows
    // it as it paints itself (or a generous bound passed), and answers Ignore. The share of the box seen as
    // painted, and the question.
    std::pair<double, QString> LookAtTheQuestion(const std::function<void(CDesktopOperator&)>& start)
    {
        CDesktopOperator op(m_frame.get());
        double seen = 0;
        QString question;
        op.Start([&](CDesktopOperator& op) {
            start(op);
            if (!op.WaitUntil([] { return ShownBox() != nullptr; }))
                return;
            const QDeadlineTimer bound(CVirtualDesktop::StepBound());
            while ((seen = op.OnWindow([] { return ShownBox() ? ShownAsPainted(*ShownBox()) : 0.0; })) < 0.97 &&
                   !bound.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const CWindowPoint ignore = op.OnWindow([&] {
                question = ShownBox()->text();
                return PointOf(*ShownBox()->button(QMessageBox::Ignore));
            });
            op.Input().Click(ignore);
            op.WaitUntil([this] { return !ScriptRuns() && !GetScanSupport().IsScanning(); });
        });
        EXPECT_TRUE(op.WaitDone()) << op.Failure();
        return {seen, question};
    }

    void ExpectTheQuestionDrawn(const std::function<void(CDesktopOperator&)>& start)
    {
        const auto [seen, question] = LookAtTheQuestion(start);
        EXPECT_GE(seen, 0.97);
        EXPECT_TRUE(question.contains(m_damaged)) << qPrintable(question);
        EXPECT_EQ(CWindowScanning::PageCount(Workspace()), 1);
        EXPECT_TRUE(QFile::exists(m_damaged));
        EXPECT_EQ(warnings.warnings, QStringList());
    }

    QString m_damaged;
};
} // namespace

// The question of a pass that the Scan command started.
TEST_F(FolderPassQuestionTest, AskedFromTheScanCommandItIsDrawn)
{
    ExpectTheQuestionDrawn([this](CDesktopOperator& op) { op.Post([this] { Run(Command::Scan); }); });
}

// The question of a pass that a script started once the Stop bar was up, over the bar.
TEST_F(FolderPassQuestionTest, AskedFromAScriptsScanItIsDrawn)
{
    AddButton(u"Scans"_s, u"Do Until ScriptProperties.Has(\"go\")\n  Wait 10\nLoop\nScan \""_s +
                              CurrentType().ScanSource.SourceName + u"\"\n"_s);
    SetScriptBusyAfter(std::chrono::milliseconds(50));
    ExpectTheQuestionDrawn([this](CDesktopOperator& op) {
        op.Post([this] { Run(Command::FirstScriptButton); });
        op.WaitUntil([this] { return Bar().isVisible(); });
        op.OnWindow([this] { SetScriptProperty(u"go"_s); });
    });
}

// The question of a pass whose page script ran long, with the Stop bar up, before the damaged file.
TEST_F(FolderPassQuestionTest, AskedAfterALongPageScriptItIsDrawn)
{
    SetEventScript(ScriptEvent::OnPageAdded, u"Do Until ScriptProperties.Has(\"go\")\n  Wait 10\nLoop\n"_s);
    SetScriptBusyAfter(std::chrono::milliseconds(50));
    ExpectTheQuestionDrawn([this](CDesktopOperator& op) {
        op.Post([this] { Run(Command::Scan); });
        op.WaitUntil([this] { return Bar().isVisible(); });
        op.OnWindow([this] { SetScriptProperty(u"go"_s); });
    });
}
