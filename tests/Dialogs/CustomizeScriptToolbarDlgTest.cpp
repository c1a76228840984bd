/*
 * Edits a script toolbar through its dialog and checks that buttons and bitmap change together on
 * OK and not at all otherwise. The fixture owns the button array and the bitmap identifier that
 * the dialog works from, and a host that hands out identifiers for bitmap copies. Dialog() answers
 * the script chooser by itself and points m_rows and m_images at the newest dialog, so Rows() and
 * SelectRow() act on that one. The tests compare rows as text of the form "script|image number".
 */
#include "Dialogs/CustomizeScriptToolbarDlg.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/SelectScriptDlg.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;
using D = CCustomizeScriptToolbarDlg;

namespace
{
// Toolbar-bitmap identifiers handed out and freed; freeing deletes the bitmap file.
class CBitmapHost : public IBatchTypesHost
{
public:
    int32_t AllocateScanProfileID() override { return -1; }
    void FreeScanProfileID(int32_t) override {}
    int32_t AllocateToolbarBitmapID() override
    {
        // Numbering starts at 50, clear of the identifiers 1 and 7 used by the fixture, so a newly
        // allocated bitmap can be told from the original.
        allocated.insert(m_next);
        return m_next++;
    }
    void FreeToolbarBitmapID(int32_t id) override
    {
        allocated.erase(id);
        QFile::remove(GetScriptToolbarBitmapPath(id));
    }
    bool AreBatchTypesWriteLocked() const override { return false; }

    // Identifiers not yet given back; an empty set after a cancelled dialog proves that its
    // working copy was freed.
    std::set<int32_t> allocated;

private:
    int32_t m_next = 50;
};

class CustomizeScriptToolbarDlgTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Identifier 1 serves only to find the folder of the bitmaps, which must exist before the
        // first one is saved.
        QDir().mkpath(QFileInfo(GetScriptToolbarBitmapPath(1)).absolutePath());
        for (const QString& script : {u"Stamp"_s, QString(ScriptToolbarSeparator), u"Check"_s}) {
            CScriptToolbarButton button;
            button.Script = script;
            m_buttons.Add(button);
        }
        // Icons count from 0 while the rows show them from 1, so Check appears as "Check|2".
        m_buttons[2].Icon = 1;
        // Images are 24 pixels wide, so 72 by 24 gives three of them.
        WriteBitmap(GetScriptToolbarBitmapPath(m_bitmapId), 72, 24);
    }

    // Returns the path so that a call can be passed straight to LoadBitmap(). The save is checked
    // with EXPECT because gtest's fatal assertions need a function returning void.
    QString WriteBitmap(const QString& path, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }

    std::unique_ptr<D> Dialog()
    {
        auto dialog = std::make_unique<D>(
            nullptr, m_buttons, m_bitmapId, m_names, m_host,
            [this](CSelectScriptDlg& chooser) {
                // Stands in for the operator: notes the scripts on offer and the window title,
                // then takes the last script. The offers are replaced at each call, while the
                // titles pile up, so tests read the last title.
                QComboBox* list = chooser.ScriptList();
                m_offered.clear();
                for (int i = 0; i < list->count(); ++i)
                    m_offered << list->itemText(i);
                m_chooserTitles << chooser.windowTitle();
                list->setCurrentIndex(list->count() - 1);
                chooser.accept();
                return chooser.result();
            },
            [](const CUnicodeString&) { return true; });
        m_rows = DialogControl<QTreeWidget>(dialog.get(), D::ButtonsId);
        m_images = DialogControl<QListWidget>(dialog.get(), D::ImagesId);
        return dialog;
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
            rows << m_rows->topLevelItem(i)->text(0) + u'|' + m_rows->topLevelItem(i)->text(1);
        return rows;
    }
    void SelectRow(int row)
    {
        // Cleared first so that exactly one row is selected, whatever the test or the dialog
        // selected before.
        m_rows->clearSelection();
        m_rows->topLevelItem(row)->setSelected(true);
    }

    CBitmapHost m_host;
    CArray<CScriptToolbarButton> m_buttons;
    int32_t m_bitmapId = 7;
    QStringList m_names{u"Stamp"_s, u"Check"_s, u"Mail"_s, u"Seal"_s};
    QStringList m_offered;
    QStringList m_chooserTitles;
    QTreeWidget* m_rows = nullptr;
    QListWidget* m_images = nullptr;
    RecordingWarningSink m_warnings;
};
} // namespace

TEST_F(CustomizeScriptToolbarDlgTest, ButtonsAreEditedAndTakenOnlyOnOk)
{
    const QString separator = ScriptToolbarSeparator;
    // The cancelled round goes first: it must leave the members as they were, so the accepted
    // round starts from the same three buttons.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        {
            auto dialog = Dialog();
            EXPECT_EQ(Rows(), (QStringList{u"Stamp|"_s, separator + u'|', u"Check|2"_s}));
            EXPECT_EQ(m_images->count(), 3);
            SelectRow(0);
            dialog->AddScriptButton();
            // Stamp and Check are already on the toolbar and are not offered again. The last name
            // left, Seal, goes in below the selected Stamp.
            EXPECT_EQ(m_offered, (QStringList{u"Mail"_s, u"Seal"_s}));
            // The chooser says what the choice is for: a new button, not a run.
            EXPECT_EQ(m_chooserTitles.value(m_chooserTitles.size() - 1),
                      Messages::Text(u"MSG_PY_ADD_SCRIPT_BUTTON_TITLE"_s));
            dialog->AddSeparator();
            EXPECT_EQ(Rows(), (QStringList{u"Stamp|"_s, u"Seal|"_s, separator + u'|', separator + u'|', u"Check|2"_s}));
            // Adding selects the new row, so the separator at row 2 is the one moved, and it
            // trades places with the identical one at row 3. Check then moves from row 4 to row 3,
            // between the two separators, and deleting row 0 removes Stamp.
            dialog->MoveSelected(1);
            SelectRow(4);
            dialog->MoveSelected(-1);
            SelectRow(0);
            dialog->DeleteSelected();
            EXPECT_EQ(Rows(), (QStringList{u"Seal|"_s, separator + u'|', u"Check|2"_s, separator + u'|'}));
            // Image 2 goes to the selected button and leaves the one that had it.
            SelectRow(0);
            m_images->setCurrentRow(1);
            EXPECT_EQ(Rows(), (QStringList{u"Seal|2"_s, separator + u'|', u"Check|"_s, separator + u'|'}));
            if (ok) {
                dialog->accept();
                ASSERT_EQ(dialog->result(), QDialog::Accepted);
            }
        }
        // The dialog is gone by now, so whatever its destructor frees is already reflected in the
        // host.
        if (!ok) {
            EXPECT_EQ(m_buttons.GetSize(), 3);
            EXPECT_EQ(m_bitmapId, 7);
            EXPECT_EQ(m_host.allocated, std::set<int32_t>()) << "the copy is deleted";
        } else {
            ASSERT_EQ(m_buttons.GetSize(), 4);
            EXPECT_EQ(m_buttons[0].Script, u"Seal"_s);
            EXPECT_EQ(m_buttons[0].Icon, 1);
            // Check lost its image to Seal, and -1 is how a button without an image is stored.
            EXPECT_EQ(m_buttons[2].Icon, -1);
            EXPECT_NE(m_bitmapId, 7);
            EXPECT_TRUE(QFile::exists(GetScriptToolbarBitmapPath(m_bitmapId)));
        }
    }
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
}

TEST_F(CustomizeScriptToolbarDlgTest, BitmapsAndButtonLimits)
{
    auto dialog = Dialog();
    // Width must be a multiple of 24 and height exactly 24: 50 fails the first, 23 the second.
    // After a refusal the three old images stay; 48 by 24 replaces them with 48 / 24 = 2.
    const struct
    {
        int width;
        int height;
        QString warning;
        int images;
    } bitmaps[] = {
        {50, 24, Messages::Text(u"ERR_PY_WRONG_BITMAP_DIMENSIONS"_s), 3},
        {48, 23, Messages::Text(u"ERR_PY_WRONG_BITMAP_DIMENSIONS"_s), 3},
        {48, 24, QString(), 2},
    };
    for (const auto& b : bitmaps) {
        SCOPED_TRACE(b.width);
        m_warnings.warnings.clear();
        m_rows->clearSelection();
        dialog->LoadBitmap(WriteBitmap(Path(u"new.bmp"_s), b.width, b.height));
        EXPECT_EQ(m_warnings.warnings, b.warning.isEmpty() ? QStringList() : QStringList{b.warning});
        EXPECT_EQ(m_images->count(), b.images);
    }
    // A new bitmap leaves no button with an image.
    EXPECT_EQ(m_rows->topLevelItem(2)->text(1), QString());
    // With a separator selected the images cannot be chosen.
    SelectRow(1);
    EXPECT_FALSE(m_images->isEnabled());

    // At most thirty script buttons; separators still come.
    m_names.clear();
    for (int i = 0; i < 40; ++i)
        m_names << u"S%1"_s.arg(i);
    // The first dialog was never accepted, so m_buttons still holds two scripts and a separator.
    // From here on m_rows belongs to the new dialog.
    auto many = Dialog();
    // 2 + 28 = 30 scripts fills the toolbar exactly, so the next one is refused.
    for (int i = 0; i < 28; ++i)
        many->AddScriptButton();
    m_warnings.warnings.clear();
    // click() does nothing on a disabled button, so the warning also shows that the button stays
    // enabled at the limit.
    DialogControl<QPushButton>(many.get(), D::AddScriptId)->click();
    EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Text(u"ERR_PY_TOO_MANY_BUTTONS"_s)});
    const int rows = m_rows->topLevelItemCount();
    many->AddSeparator();
    EXPECT_EQ(m_rows->topLevelItemCount(), rows + 1);
}
