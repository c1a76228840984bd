#include "Frame/MainFrame.h"

#include "WindowTest.h"

#include "../Dialogs/DialogControl.h"
#include "Dialogs/ChangeResolutionDlg.h"
#include "Dialogs/EmptyPageSettingsDialog.h"
#include "Export/ExportEngine.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageDocument.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SavedWorkspace.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// The main window over a workspace in a temporary home, with the operator's answers given by the test.
class MainWindowEditCommandsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        MakeFrame();
    }

    void MakeFrame()
    {
        WindowTest::MakeFrame();
        // The operator's answers: Yes or No in message boxes, the files in the open dialog, the resolution
        // typed in its dialog (none: Cancel); other dialogs are confirmed.
        m_frame->SetDialogRunner([this](QDialog& dialog) {
            m_titles << dialog.windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                m_asked << box->text();
                return int(m_answers.isEmpty() ? QMessageBox::No : m_answers.takeFirst());
            }
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                if (m_files.isEmpty())
                    return int(QDialog::Rejected);
                files->setDirectory(Path({}));
                QStringList names;
                for (const QString& file : m_files)
                    names << QFileInfo(file).fileName();
                files->selectFile(u"\""_s + names.join(u"\" \""_s) + u'"');
                QMetaObject::invokeMethod(files, "accept");
                return files->result();
            }
            if (auto* resolution = dynamic_cast<CChangeResolutionDlg*>(&dialog)) {
                m_proposals << resolution->GetResolutionList()->currentText();
                if (m_resolution.isEmpty())
                    return int(QDialog::Rejected);
                resolution->GetResolutionList()->setEditText(m_resolution);
                resolution->accept();
                return resolution->result();
            }
            if (auto* settings = dynamic_cast<CEmptyPageSettingsDialog*>(&dialog)) {
                auto* squares = DialogControl<QLineEdit>(settings, CEmptyPageSettingsDialog::BlackSquaresId);
                m_shownBlackSquares << squares->text().toInt();
                squares->setText(u"7"_s);
                settings->accept();
                return settings->result();
            }
            // Any other dialog (a destination's options) is confirmed as it stands.
            return int(QDialog::Accepted);
        });
        m_frame->UpdateCommands();
        if (!Workspace().GetActiveBatch())
            Run(Command::NewBatch);
    }

    CBatch* Batch() const { return Workspace().GetActiveBatch(); }

    void Select(const CWorkspaceItemArray& items)
    {
        for (int32_t i = 0; i < items.GetSize(); ++i)
            Workspace().SelectItem(items[i], i > 0, false);
    }

    // A white image with a black bar, width by height at the resolution.
    QString WriteImage(const QString& name, int width, int height, int dpi = 300)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, height / 2, qRgb(0, 0, 0));
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        const QString path = Path(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // A 200 by 200 page, full of small black squares or blank.
    QString WriteMarkedOrBlankImage(const QString& name, bool marked)
    {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 10; marked && y < 200; y += 20)
            for (int x = 10; x < 200; x += 20)
                for (int i = 0; i < 16; ++i)
                    image.setPixel(x + i % 4, y + i / 4, qRgb(0, 0, 0));
        const QString path = Path(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    static QSize SizeOf(CWorkspaceItem* page)
    {
        const Image::CImageInfo info = CheckedCast<CPage>(page)->GetImage()->GetImageInfo();
        return {info.Width, info.Height};
    }

    CWorkspaceItemArray Pages() const
    {
        CWorkspaceItemArray pages;
        for (CPage* page = Batch()->GetFirstPage(); page; page = Batch()->GetNextPage(page))
            pages.Add(page);
        return pages;
    }

    RecordingWarningSink m_warnings;
    QStringList m_asked;
    // The titles of the dialogs and boxes shown, in order.
    QStringList m_titles;
    QList<QMessageBox::StandardButton> m_answers;
    // Names of files in the temporary home.
    QStringList m_files;
    QStringList m_proposals;
    QString m_resolution;
    QList<int32_t> m_shownBlackSquares;
};
} // namespace

// The operator's day from the window: files added, a document made of two of them, the pages rotated and
// the rotation undone, the batch exported to a folder; the exported files and the workspace file show the
// document with its pages as they were.
TEST_F(MainWindowEditCommandsTest, AddNewDocumentRotateUndoExport)
{
    m_files = {WriteImage(u"c.png"_s, 60, 40), WriteImage(u"a.png"_s, 80, 40), WriteImage(u"b.png"_s, 70, 40)};
    Select({Batch()});
    ASSERT_TRUE(Run(Command::AddImageFiles));
    ASSERT_EQ(Batch()->GetPageCount(), 3);
    CWorkspaceItemArray pages = Pages();
    EXPECT_EQ(CheckedCast<CPage>(pages[0])->SourceInfo->SourceFile, u"a.png"_s);
    EXPECT_EQ(SizeOf(pages[2]), QSize(60, 40));

    Select({pages[0], pages[1]});
    ASSERT_TRUE(Run(Command::NewDocument));
    ASSERT_EQ(Batch()->GetDocumentCount(), 1);
    CDocument* document = Batch()->GetFirstDocument();
    EXPECT_EQ(document->First(), pages[0]);
    EXPECT_EQ(document->Last(), pages[1]);

    Select({pages[0], pages[1], pages[2]});
    ASSERT_TRUE(Run(Command::RotateRight));
    pages = Pages();
    EXPECT_EQ(SizeOf(pages[0]), QSize(40, 80));
    EXPECT_EQ(SizeOf(pages[2]), QSize(40, 60));
    ASSERT_TRUE(Run(Command::EditUndo));
    pages = Pages();
    EXPECT_EQ(SizeOf(pages[0]), QSize(80, 40));
    EXPECT_EQ(SizeOf(pages[2]), QSize(60, 40));
    EXPECT_EQ(Batch()->GetDocumentCount(), 1);

    const QString folder = Path(u"out"_s);
    QDir().mkpath(folder);
    CBatchType& unsorted = *Workspace().BatchTypes.Types[0];
    unsorted.ExportOptions.ToFolder.Path = folder;
    // In place, by the window itself.
    CSetup<bool>(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, false).Set(false);
    CBatch* batch = Batch();
    Select({batch});
    ASSERT_TRUE(Run(Command::ExportToFolder));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete) << m_warnings.warnings.join(u'\n').toStdString();

    QStringList images;
    QStringList descriptions;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (file.endsWith(u".xml"_s, Qt::CaseInsensitive))
            descriptions << file;
        else
            images << file;
    }
    // The document's pages in one file, the loose page in its own.
    ASSERT_EQ(images.size(), 2) << images.join(u' ').toStdString();
    ASSERT_EQ(descriptions.size(), 1);
    QList<QSize> sizes;
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    for (const QString& image : images) {
        const CPtr<Image::IImageDocument> file = services->OpenImageFile(image, 0);
        for (int32_t i = 0; i < file->GetPageCount(); ++i)
            sizes << QSize(file->GetPageInfo(i).Width, file->GetPageInfo(i).Height);
    }
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{60, 40}, {70, 40}, {80, 40}}));
    QFile description(descriptions[0]);
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    EXPECT_TRUE(description.readAll().contains(document->GetName().toUtf8()));

    const QString saved = SavedWorkspaceText();
    EXPECT_EQ(saved.count(u"<Document"_s), 1);
    EXPECT_EQ(saved.count(u"<Page"_s), 3);
    EXPECT_TRUE(saved.contains(document->GetName()));
}

// Whichever way the operator adds a list of files (the open dialog, a drop on the window, Paste), the pages
// come in the natural order of the names: digits by their value, letters without regard to case.
TEST_F(MainWindowEditCommandsTest, AddedFilesComeInTheNaturalOrderOfTheirNames)
{
    const QStringList files = {WriteImage(u"page10.png"_s, 20, 20), WriteImage(u"page2.png"_s, 20, 20),
                               WriteImage(u"Page3.png"_s, 20, 20), WriteImage(u"page1.png"_s, 20, 20)};
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    const struct
    {
        const char* road;
        std::function<void()> add;
    } roads[] = {
        {"open dialog",
         [&] {
             m_files = files;
             ASSERT_TRUE(Run(Command::AddImageFiles));
         }},
        {"drop on the window",
         [&] {
             QMimeData data;
             data.setUrls(urls);
             QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(m_frame.get(), &enter);
             QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(m_frame.get(), &drop);
         }},
        {"paste",
         [&] {
             auto* data = new QMimeData;
             data->setUrls(urls);
             QGuiApplication::clipboard()->setMimeData(data);
             ASSERT_TRUE(Run(Command::EditPaste));
             QGuiApplication::clipboard()->clear();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_TRUE(Run(Command::NewBatch));
        Select({Batch()});
        road.add();
        QStringList order;
        for (CWorkspaceItem* page : Pages())
            order << CheckedCast<CPage>(page)->SourceInfo->SourceFile;
        EXPECT_EQ(order, (QStringList{u"page1.png"_s, u"page2.png"_s, u"Page3.png"_s, u"page10.png"_s}));
    }
}

namespace
{
// Sends itself an event until the condition holds, then presses the key on the target: the key arrives
// while the window looks at the operator's input.
class KeyWhen : public QObject
{
public:
    KeyWhen(std::function<bool()> condition, QObject* target, int key, const QString& text = {})
        : m_condition(std::move(condition)), m_target(target), m_key(key), m_text(text)
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (m_condition()) {
            QKeyEvent press(QEvent::KeyPress, m_key, Qt::NoModifier, m_text);
            QCoreApplication::sendEvent(m_target, &press);
        } else {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return true;
    }

private:
    std::function<bool()> m_condition;
    QObject* m_target;
    int m_key;
    QString m_text;
};
} // namespace

// Esc pressed while image files are added asks whether to stop: Yes stops before the next file and keeps
// the pages added (one undo step), No goes on. Other keys pressed meanwhile are thrown away.
TEST_F(MainWindowEditCommandsTest, EscapeStopsAnImportBetweenFiles)
{
    m_files = {WriteImage(u"a.png"_s, 20, 20), WriteImage(u"b.png"_s, 20, 20), WriteImage(u"c.png"_s, 20, 20)};
    const struct
    {
        QMessageBox::StandardButton answer;
        int32_t pages;
    } cases[] = {{QMessageBox::No, 3}, {QMessageBox::Yes, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        ASSERT_TRUE(Run(Command::NewBatch));
        Select({Batch()});
        m_asked.clear();
        m_answers = {c.answer};
        QLineEdit typing;
        const KeyWhen escape([this] { return Batch()->GetPageCount() > 0; }, m_frame.get(), Qt::Key_Escape);
        const KeyWhen letter([this] { return Batch()->GetPageCount() > 0; }, &typing, Qt::Key_A, u"a"_s);
        const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();

        ASSERT_TRUE(Run(Command::AddImageFiles));

        EXPECT_EQ(m_asked, QStringList{Messages::Text(u"MSG_PY_CANCEL_IMAGE_LOADING_PROMPT"_s)});
        EXPECT_EQ(Batch()->GetPageCount(), c.pages);
        EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(typing.text().isEmpty());
        // A key pressed after the import reaches its window.
        QCoreApplication::postEvent(&typing, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s));
        QCoreApplication::processEvents();
        EXPECT_EQ(typing.text(), u"a"_s);
    }
}

// Delete asks first; No keeps the pages.
TEST_F(MainWindowEditCommandsTest, DeleteAsksTheOperator)
{
    m_files = {WriteImage(u"a.png"_s, 20, 20), WriteImage(u"b.png"_s, 20, 20)};
    Select({Batch()});
    ASSERT_TRUE(Run(Command::AddImageFiles));
    Select({Pages()[0]});
    m_answers = {QMessageBox::No};
    ASSERT_TRUE(Run(Command::EditDelete));
    EXPECT_EQ(m_asked, QStringList{Messages::Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT"_s)});
    EXPECT_EQ(Batch()->GetPageCount(), 2);
    Select({Pages()[0]});
    m_answers = {QMessageBox::Yes};
    ASSERT_TRUE(Run(Command::EditDelete));
    EXPECT_EQ(Batch()->GetPageCount(), 1);
}

// Cut marks go when another program puts something on the clipboard; files it puts there can be pasted.
TEST_F(MainWindowEditCommandsTest, TheClipboardOfOtherProgramsClearsMarksAndGivesFiles)
{
    m_files = {WriteImage(u"a.png"_s, 20, 20), WriteImage(u"b.png"_s, 20, 20)};
    Select({Batch()});
    ASSERT_TRUE(Run(Command::AddImageFiles));
    Select({Pages()[0]});
    ASSERT_TRUE(Run(Command::EditCut));
    EXPECT_EQ(Workspace().GetClipboardMarkCount(), 1);
    EXPECT_TRUE(Enabled(Command::EditPaste));
    QGuiApplication::clipboard()->setText(u"text of another program"_s);
    EXPECT_EQ(Workspace().GetClipboardMarkCount(), 0);
    Select({Pages()[1]});
    EXPECT_FALSE(Enabled(Command::EditPaste));

    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(WriteImage(u"c.png"_s, 30, 20))});
    QGuiApplication::clipboard()->setMimeData(data);
    Select({Batch()});
    ASSERT_TRUE(Run(Command::EditPaste));
    EXPECT_EQ(Batch()->GetPageCount(), 3);
    QGuiApplication::clipboard()->clear();
}

// The change-resolution dialog proposes the pages' common resolution; Cancel changes nothing, OK gives
// every page the one chosen as one undo step.
TEST_F(MainWindowEditCommandsTest, ResolutionIsProposedAndChanged)
{
    m_files = {WriteImage(u"a.png"_s, 20, 20, 300), WriteImage(u"b.png"_s, 20, 20, 300),
               WriteImage(u"c.png"_s, 20, 20, 200)};
    Select({Batch()});
    ASSERT_TRUE(Run(Command::AddImageFiles));
    CWorkspaceItemArray pages = Pages();
    Select({pages[0], pages[1], pages[2]});
    m_resolution.clear();
    ASSERT_TRUE(Run(Command::ChangeResolution));
    Select({pages[0], pages[1]});
    const int32_t groups = Workspace().UndoStack.GetUndoGroupCount();
    m_resolution = u"150"_s;
    ASSERT_TRUE(Run(Command::ChangeResolution));
    EXPECT_EQ(m_proposals, (QStringList{QString(), u"300"_s}));
    EXPECT_EQ(Workspace().UndoStack.GetUndoGroupCount(), groups + 1);
    pages = Pages();
    EXPECT_EQ(CheckedCast<CPage>(pages[0])->GetImage()->GetImageInfo().XResolution, 150);
    EXPECT_EQ(CheckedCast<CPage>(pages[1])->GetImage()->GetImageInfo().YResolution, 150);
}

// The crop tool goes on and off again; its button shows checked only while it is on.
TEST_F(MainWindowEditCommandsTest, CropToolSwitchesOnAndOff)
{
    m_files = {WriteImage(u"a.png"_s, 40, 40)};
    Select({Batch()});
    ASSERT_TRUE(Run(Command::AddImageFiles));
    Select({Pages()[0]});
    QAction* crop = m_frame->GetCommands().Action(Command::CropTool);
    ASSERT_TRUE(Enabled(Command::CropTool));
    EXPECT_FALSE(crop->isChecked());
    ASSERT_TRUE(Run(Command::CropTool));
    CPageView* view = m_frame->GetPageViewFrame()->GetPageView();
    ASSERT_TRUE(view->GetDragTool());
    EXPECT_TRUE(crop->isChecked());
    EXPECT_FALSE(m_frame->GetCommands().Action(Command::EraseTool)->isChecked());
    ASSERT_TRUE(Run(Command::CropTool));
    EXPECT_FALSE(view->GetDragTool());
    EXPECT_FALSE(crop->isChecked());
}

// The empty-page settings start from the unsorted batch type's, keep what the operator confirmed for the
// rest of the run, and start again from the type's after a restart.
TEST_F(MainWindowEditCommandsTest, EmptyPageSettingsLastForTheRun)
{
    FormAnalyzer::RegisterFormsClasses();
    Workspace().BatchTypes.Types[0]->Separation.EmptyPageDetection.MaxBlackSquaresCount = 3;
    // A page full of marks and a blank one, which goes.
    m_files = {WriteMarkedOrBlankImage(u"a.png"_s, true), WriteMarkedOrBlankImage(u"b.png"_s, false)};
    Select({Batch()});
    ASSERT_TRUE(Run(Command::AddImageFiles));
    ASSERT_TRUE(Run(Command::DeleteEmptyPages));
    EXPECT_EQ(Batch()->GetPageCount(), 1);
    ASSERT_TRUE(Run(Command::DeleteEmptyPages));
    EXPECT_EQ(m_shownBlackSquares, (QList<int32_t>{3, 7}));
    EXPECT_EQ(Batch()->GetPageCount(), 1);
    EXPECT_EQ(m_asked, QStringList{Messages::Text(u"MSG_PY_NO_EMPTY_PAGES_FOUND"_s)});
    MakeFrame();
    Workspace().BatchTypes.Types[0]->Separation.EmptyPageDetection.MaxBlackSquaresCount = 3;
    Select({Workspace().First()});
    ASSERT_TRUE(Run(Command::DeleteEmptyPages));
    EXPECT_EQ(m_shownBlackSquares, (QList<int32_t>{3, 7, 3}));
}

TEST_F(MainWindowEditCommandsTest, DeleteEmptyPagesTitledByTheCommandAndTellsWhenNoneWent)
{
    FormAnalyzer::RegisterFormsClasses();
    struct Case
    {
        std::vector<bool> marked;
        int32_t pagesLeft;
        QStringList told;
    };
    const QString none = Messages::Text(u"MSG_PY_NO_EMPTY_PAGES_FOUND"_s);
    const Case cases[] = {
        {{true, false}, 1, {}},
        {{true}, 1, {none}},
        {{true, true}, 2, {none}},
    };
    const QString title = u"Delete Empty Pages"_s;
    int files = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(Command::NewBatch));
        m_files.clear();
        for (bool marked : c.marked)
            m_files << WriteMarkedOrBlankImage(u"p%1.png"_s.arg(files++), marked);
        Select({Batch()});
        ASSERT_TRUE(Run(Command::AddImageFiles));
        m_asked.clear();
        m_titles.clear();
        ASSERT_TRUE(Run(Command::DeleteEmptyPages));
        EXPECT_EQ(Batch()->GetPageCount(), c.pagesLeft);
        EXPECT_EQ(m_asked, c.told);
        EXPECT_EQ(m_titles, QStringList(c.told.size() + 1, title)) << m_titles.join(u'|').toStdString();
    }
}
