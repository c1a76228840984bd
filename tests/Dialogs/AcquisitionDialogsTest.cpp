/*
 * Tests three parts of the acquisition interface: the progress display in the status bar, the
 * image file dialog with its filters and remembered folder, and the batch type chooser. The tests
 * neither show nor exec a dialog; they call its methods directly and then read its widgets or the
 * stored result. The progress and chooser tests run through tables of rows. The progress rows
 * share one object, so their order matters, while each chooser row gets a dialog of its own.
 */
#include "Dialogs/OpenImageDialog.h"
#include "Dialogs/PageProcessProgress.h"
#include "Dialogs/SelectBatchTypeDlg.h"
#include "ImagesImport/ImageFileFilters.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SetupBase.h"
#include "ProfileHost.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypes.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace
{
class AcquisitionDialogsTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Image::RegisterImageClasses();
    }
};
} // namespace

TEST_F(AcquisitionDialogsTest, ProgressShowsTextAndBarInTheStatusBar)
{
    QMainWindow window;
    CPageProcessProgress progress(window.statusBar());
    struct Step
    {
        std::function<void()> action;
        const char* name;
        bool text;
        bool bar;
        int value;
    };
    // The two numbers are the done and the remaining counts, so the bar shows done / (done +
    // remaining): 3 and 1 give 3 of 4, or 75. Each row starts from the state the one before it
    // left: "new bar" needs a bar again after plain text removed it, and "done" needs both widgets
    // back after Hide. The value is not checked in rows without a bar.
    const Step steps[] = {
        {[&] { progress.ShowProgress(3, 1); }, "3 of 4", true, true, 75},
        {[&] { progress.ShowProgress(1, 2); }, "1 of 3", true, true, 33},
        {[&] { progress.ShowText(u"Saving"_s); }, "text", true, false, 0},
        {[&] { progress.ShowProgress(0, 5); }, "new bar", true, true, 0},
        {[&] { progress.Hide(); }, "hidden", false, false, 0},
        {[&] { progress.ShowProgress(2, 0); }, "done", true, true, 100},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(progress.TextPane() != nullptr, step.text) << step.name;
        EXPECT_EQ(progress.ProgressBar() != nullptr, step.bar) << step.name;
        if (step.bar) {
            EXPECT_EQ(progress.ProgressBar()->value(), step.value) << step.name;
            EXPECT_EQ(progress.ProgressBar()->parentWidget(), window.statusBar());
        }
    }
    // The state is still that of the last row, ShowProgress(2, 0): the message takes both counts
    // as given, not the total.
    EXPECT_EQ(progress.TextPane()->text(), Messages::Format(u"MSG_PY_PAGE_PROCESS_PROGRESS"_s, {u"2"_s, u"0"_s}));
    progress.ShowText(u"Saving"_s);
    EXPECT_EQ(progress.TextPane()->text(), u"Saving"_s);
}

TEST_F(AcquisitionDialogsTest, OpenImageDialogOffersEveryReadableFormatAndRemembersTheFolder)
{
    const QList<COpenImageFormat>& formats = GetOpenImageFormats();
    ASSERT_FALSE(formats.isEmpty());
    const QStringList filters = BuildImageFileFilters(formats);
    // One filter for each format, plus the combined one in front and the all-files one at the end.
    ASSERT_EQ(filters.size(), formats.size() + 2);
    EXPECT_TRUE(filters.first().startsWith(Messages::Text(u"MSG_PY_COMMON_IMAGE_FILES_FILTER"_s)));
    for (const COpenImageFormat& format : formats) {
        // The character after the extension belongs to the match: a bare "*.tif" would also be
        // found inside "*.tiff" and hide a missing entry.
        for (const QString& extension : format.Extensions)
            EXPECT_TRUE(filters.first().contains(u"*."_s + extension + u" "_s) ||
                        filters.first().contains(u"*."_s + extension + u")"_s))
                << extension.toStdString();
    }
    EXPECT_EQ(filters.last(), Messages::Text(u"MSG_PY_ALL_FILES_FILTER"_s) + u" (*)"_s);
    EXPECT_EQ(BuildImageFileFilters({{u"TIFF"_s, {u"tif"_s, u"tiff"_s}}, {u"JPEG"_s, {u"jpg"_s}}}),
              (QStringList{Messages::Text(u"MSG_PY_COMMON_IMAGE_FILES_FILTER"_s) + u" (*.tif *.tiff *.jpg)"_s,
                           u"TIFF (*.tif *.tiff)"_s, u"JPEG (*.jpg)"_s,
                           Messages::Text(u"MSG_PY_ALL_FILES_FILTER"_s) + u" (*)"_s}));

    const QString folder = Path(u"Scans"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        COpenImageDialog dialog(nullptr);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(dialog.nameFilters(), filters);
        dialog.setDirectory(folder);
        dialog.done(QDialog::Rejected);
    }
    EXPECT_TRUE(CSetupBase(u"Shell/Dialogs"_s, u"DefaultLoadImageDirectory"_s).GetString().isEmpty())
        << "Cancel remembers nothing";
    {
        // Calling done() directly needs no selected file; accepting is enough to store the folder.
        COpenImageDialog dialog(nullptr);
        dialog.setDirectory(folder);
        dialog.done(QDialog::Accepted);
    }
    // This dialog is given no directory, so its folder has to come from the accepted one.
    COpenImageDialog next(nullptr);
    EXPECT_EQ(next.directory().absolutePath(), QDir(folder).absolutePath());
}

TEST_F(AcquisitionDialogsTest, BatchTypeChoiceHidesTheUnsortedTypeWhileLocked)
{
    CProfileHost host;
    CBatchTypes types(host);
    types.Types.Add(NewType(GetUnsortedBatchTypeName(), {}));
    types.Types.Add(NewType(u"Invoices"_s, u"{1}"_s));
    types.Types.Add(NewType(u"Letters"_s, u"{2}"_s));
    struct Case
    {
        bool locked;
        QString uid;
        int row;
        QString chosen;
    };
    // Unlocked, the rows are unsorted, Invoices, Letters, so "{2}" is row 2; locked, the unsorted
    // type is gone and "{2}" moves to row 1. A UID that matches no listed type selects row 0:
    // "{9}" unlocked ends on the unsorted type with its empty UID, and an empty UID while locked
    // ends on Invoices, "{1}".
    const Case cases[] = {
        {false, u"{2}"_s, 2, u"{2}"_s}, {true, u"{2}"_s, 1, u"{2}"_s},    {false, u"{9}"_s, 0, QString()},
        {true, QString(), 0, u"{1}"_s}, {false, QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        CSelectBatchTypeDlg dialog(types, c.locked, c.uid, nullptr);
        EXPECT_EQ(dialog.TypeList()->count(), c.locked ? 2 : 3);
        EXPECT_EQ(dialog.TypeList()->currentIndex(), c.row) << c.uid.toStdString();
        // Reject has to come first: accept replaces the dialog's UID with that of the current row,
        // after which the initial one could no longer be checked.
        dialog.reject();
        EXPECT_EQ(dialog.GetUID(), c.uid) << "Cancel keeps the type";
        dialog.accept();
        EXPECT_EQ(dialog.GetUID(), c.chosen) << c.uid.toStdString();
    }
}
