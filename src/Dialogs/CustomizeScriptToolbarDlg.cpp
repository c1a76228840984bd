/*
 * Edits a script toolbar in a two-column tree: column 0 holds the script name or separator mark,
 * column 1 the image number. The tree is the working state: the constructor fills it from the
 * caller's buttons, the commands change it, and DoDataExchange rebuilds the array from it on
 * saving. The images come from a bitmap under a working identifier, which changes places with the
 * caller's on saving, and the destructor frees whichever one the page is left with. The dialog
 * class forwards its calls to the page.
 */
#include "Dialogs/CustomizeScriptToolbarDlg.h"

#include "Dialogs/SelectScriptDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using Id = CCustomizeScriptToolbarDlg;

namespace
{
constexpr int kImageSize = 24;
constexpr int kMaximumScriptButtons = 30;
// With several rows or a separator selected, the images list shows only the first few.
constexpr int kImagesShownUnchosen = 4;

QString Text(const char16_t* id)
{
    return Messages::Text(QString::fromUtf16(id));
}

bool IsSeparator(const QTreeWidgetItem* row)
{
    return row->text(0) == ScriptToolbarSeparator;
}

class CCustomizePage : public CPropertyPage
{
public:
    // buttons and bitmapId are kept as references and written on saving, so both have to outlive
    // the page. The working identifier is allocated before the body runs, and the destructor gives
    // it back.
    CCustomizePage(CArray<CScriptToolbarButton>& buttons, int32_t& bitmapId, const QStringList& scriptNames,
                   IBatchTypesHost& host, Id::TRunChooser runChooser, Id::TConfirm confirm)
        : CPropertyPage(Text(u"MSG_PY_TOOLBAR_CUSTOMIZE_TITLE")), m_buttons(buttons), m_bitmapId(bitmapId),
          m_scriptNames(scriptNames), m_host(host), m_workingId(host.AllocateToolbarBitmapID()),
          m_runChooser(std::move(runChooser)), m_confirm(std::move(confirm)), m_rows(new QTreeWidget(this)),
          m_imageList(new QListWidget(this))
    {
        const CUnicodeString bitmap = GetScriptToolbarBitmapPath(bitmapId);
        // An identifier of -1 has no file to copy. Otherwise the copy lets LoadBitmap overwrite
        // the working file and leave the caller's as it was.
        if (bitmapId != -1 && FileSystem::Exists(bitmap))
            CopyFileKeepWritable(GetScriptToolbarBitmapPath(m_workingId), bitmap);
        SetControlId(m_rows, Id::ButtonsId);
        SetControlId(m_imageList, Id::ImagesId);
        m_rows->setColumnCount(2);
        m_rows->setHeaderLabels({Text(u"MSG_PY_COL_SCRIPT"), Text(u"MSG_PY_COL_IMAGE")});
        m_rows->setRootIsDecorated(false);
        m_rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_rows->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_imageList->setViewMode(QListView::IconMode);
        m_imageList->setIconSize(QSize(kImageSize, kImageSize));
        m_imageList->setFlow(QListView::LeftToRight);
        m_imageList->setMaximumHeight(80);

        auto* layout = new QGridLayout(this);
        // The tree spans grid rows 0 to 6 beside the commands, which leaves row 7 for the images
        // below both.
        layout->addWidget(m_rows, 0, 0, 7, 1);
        // The order matters beyond the layout: UpdateControls addresses these buttons by position,
        // 0 for adding a script, 2 and 3 for moving and 4 for deleting.
        const struct
        {
            int id;
            QString caption;
            std::function<void()> run;
        } commands[] = {
            {Id::AddScriptId, tr("Add script…"), [this] { AddScriptButton(); }},
            {Id::AddSeparatorId, tr("Add separator"), [this] { AddSeparator(); }},
            {Id::MoveUpId, tr("Up"), [this] { MoveSelected(-1); }},
            {Id::MoveDownId, tr("Down"), [this] { MoveSelected(1); }},
            {Id::DeleteId, tr("Delete"), [this] { DeleteSelected(); }},
            {Id::LoadBitmapId, tr("Load bitmap…"), [this] { ChooseBitmap(); }},
        };
        int row = 0;
        for (const auto& c : commands) {
            auto* button = new QPushButton(c.caption, this);
            SetControlId(button, c.id);
            layout->addWidget(button, row++, 1);
            // The function is copied into the handler because the commands array is gone once the
            // constructor returns. A CException ends here as a warning, since exceptions must not
            // pass through Qt's event handling, and the controls are refreshed after it too.
            connect(button, &QPushButton::clicked, this, [this, run = c.run] {
                try {
                    run();
                } catch (const CException& failure) {
                    Warning(failure);
                }
                UpdateControls();
            });
            m_commandButtons.push_back(button);
        }
        layout->addWidget(m_imageList, 7, 0, 1, 2);

        // Icon counts from 0 and the column from 1: icon 2 is shown as 3, and a negative icon as
        // an empty cell.
        for (const CScriptToolbarButton& button : buttons)
            AddRow(button.Script, button.Icon >= 0 ? QString::number(button.Icon + 1) : QString(),
                   m_rows->topLevelItemCount());
        try {
            if (FileSystem::Exists(GetScriptToolbarBitmapPath(m_workingId)))
                m_images = LoadScriptToolbarImages(GetScriptToolbarBitmapPath(m_workingId));
        } catch (const CException&) {
            // A bitmap that cannot be read leaves the dialog without images.
        }
        FillImages();
        connect(m_rows, &QTreeWidget::itemSelectionChanged, this, [this] {
            FillImages();
            UpdateControls();
        });
        connect(m_imageList, &QListWidget::itemSelectionChanged, this, [this] { OnImageChosen(); });
    }

    ~CCustomizePage() override
    {
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        try {
            m_host.FreeToolbarBitmapID(m_workingId);
        } catch (const CException& failure) {
            Warning(failure);
        }
    }

    QTreeWidget* Rows() const { return m_rows; }

    void DoDataExchange(CDataExchange& exchange) override
    {
        if (exchange.GetStatus() != CDataExchange::SaveControls)
            return;
        // The caller receives the edited bitmap, and its former identifier moves into m_workingId
        // for the destructor to free.
        std::swap(m_workingId, m_bitmapId);
        m_buttons.SetSize(0);
        for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
            CScriptToolbarButton button;
            button.Script = m_rows->topLevelItem(i)->text(0);
            const QString image = m_rows->topLevelItem(i)->text(1);
            // The reverse of the constructor's step: an empty cell becomes -1, and 3 goes back to
            // icon 2.
            button.Icon = image.isEmpty() ? -1 : image.toInt() - 1;
            m_buttons.Add(button);
        }
    }

    void UpdateControls() override
    {
        const std::vector<int> selected = SelectedRows();
        const int count = m_rows->topLevelItemCount();
        m_commandButtons[0]->setEnabled(m_scriptNames.size() > ScriptButtonCount());
        // Moving needs exactly one selected row; the first cannot go up and the last cannot go
        // down.
        m_commandButtons[2]->setEnabled(selected.size() == 1 && selected[0] > 0);
        m_commandButtons[3]->setEnabled(selected.size() == 1 && selected[0] + 1 < count);
        m_commandButtons[4]->setEnabled(!selected.empty());
    }

    void AddScriptButton()
    {
        // Stops the command by an exception: a click on the button turns it into a warning, while
        // a call through the dialog passes it on to the caller.
        if (ScriptButtonCount() >= kMaximumScriptButtons)
            GenerateCheck(u"ERR_PY_TOO_MANY_BUTTONS"_s);
        QSet<QString> used;
        for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
            used.insert(m_rows->topLevelItem(i)->text(0));
        // The chosen index refers to this filtered list and not to m_scriptNames: with names A, B
        // and C and a row for A, index 0 means B.
        QStringList candidates;
        for (const QString& name : m_scriptNames) {
            if (!used.contains(name))
                candidates << name;
        }
        if (candidates.isEmpty())
            return;
        int chosen = 0;
        if (!Select(candidates, chosen))
            return;
        SelectOnly(AddRow(candidates.value(chosen), QString(), InsertPosition()));
    }

    void AddSeparator() { SelectOnly(AddRow(QString(ScriptToolbarSeparator), QString(), InsertPosition())); }

    void MoveSelected(int step)
    {
        const std::vector<int> selected = SelectedRows();
        if (selected.empty())
            return;
        // With several rows selected the first one moves, and a step past either end is ignored.
        const int row = selected[0];
        if (row + step < 0 || row + step >= m_rows->topLevelItemCount())
            return;
        // Between taking and inserting, the item belongs to no tree, so nothing may return in
        // between.
        QTreeWidgetItem* item = m_rows->takeTopLevelItem(row);
        m_rows->insertTopLevelItem(row + step, item);
        SelectOnly(item);
    }

    void DeleteSelected()
    {
        const std::vector<int> selected = SelectedRows();
        if (selected.empty() || !Confirm(Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT")))
            return;
        // Goes from the bottom up so that the remaining indexes stay valid: with rows 1 and 3
        // selected, taking 1 first would turn 3 into 2. The tree no longer owns a taken item,
        // hence the delete.
        for (auto row = selected.rbegin(); row != selected.rend(); ++row)
            delete m_rows->takeTopLevelItem(*row);
    }

    void LoadBitmap(const CUnicodeString& path)
    {
        try {
            // Loading comes first because it is also the check: a file that cannot be read or has
            // the wrong dimensions throws before the working copy or m_images is touched.
            std::vector<QImage> images = LoadScriptToolbarImages(path);
            CopyFileKeepWritable(GetScriptToolbarBitmapPath(m_workingId), path);
            m_images = std::move(images);
        } catch (const CException& failure) {
            Warning(failure);
            return;
        }
        // The old numbers refer to images that are gone and would pick unrelated pictures from the
        // new bitmap.
        for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
            m_rows->topLevelItem(i)->setText(1, QString());
        FillImages();
    }

private:
    int ScriptButtonCount() const
    {
        int count = 0;
        for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
            count += IsSeparator(m_rows->topLevelItem(i)) ? 0 : 1;
        return count;
    }

    // The indexes come in ascending order, which DeleteSelected and InsertPosition rely on.
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
            if (m_rows->topLevelItem(i)->isSelected())
                rows.push_back(i);
        }
        return rows;
    }

    int InsertPosition() const
    {
        const std::vector<int> selected = SelectedRows();
        // New rows go below the last selected one: with rows 1 and 3 selected the position is 4.
        // Without a selection they go to the end.
        return selected.empty() ? m_rows->topLevelItemCount() : selected.back() + 1;
    }

    QTreeWidgetItem* AddRow(const QString& script, const QString& image, int position)
    {
        auto* item = new QTreeWidgetItem({script, image});
        item->setTextAlignment(1, Qt::AlignCenter);
        m_rows->insertTopLevelItem(position, item);
        return item;
    }

    void SelectOnly(QTreeWidgetItem* item)
    {
        m_rows->clearSelection();
        item->setSelected(true);
        // NoUpdate moves the current item without touching the selection just set.
        m_rows->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        m_rows->scrollToItem(item);
    }

    bool Select(const QStringList& names, int& chosen)
    {
        CArray<CUnicodeString> choices;
        for (const QString& name : names)
            choices.Add(name);
        CSelectScriptDlg dialog(this, choices, chosen, u"MSG_PY_ADD_SCRIPT_BUTTON_TITLE"_s);
        // A negative index counts as no choice even when the chooser was accepted.
        if ((m_runChooser ? m_runChooser(dialog) : dialog.exec()) != QDialog::Accepted || dialog.GetSelectedIndex() < 0)
            return false;
        chosen = dialog.GetSelectedIndex();
        return true;
    }

    bool Confirm(const CUnicodeString& text)
    {
        if (m_confirm)
            return m_confirm(text);
        return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

    void ChooseBitmap()
    {
        const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          Text(u"MSG_PY_BMP_FILES") + u" (*.bmp);;"_s +
                                                              Text(u"MSG_PY_ALL_FILES_FILTER") + u" (*)"_s);
        if (!path.isEmpty())
            LoadBitmap(path);
    }

    void FillImages()
    {
        // Clearing and refilling would otherwise emit itemSelectionChanged, and OnImageChosen
        // would then wipe the image number of the selected row.
        const QSignalBlocker quiet(m_imageList);
        m_imageList->clear();
        const std::vector<int> selected = SelectedRows();
        const bool choosable =
            selected.empty() || (selected.size() == 1 && !IsSeparator(m_rows->topLevelItem(selected[0])));
        const int shown = choosable ? int(m_images.size()) : std::min(int(m_images.size()), kImagesShownUnchosen);
        for (int i = 0; i < shown; ++i)
            new QListWidgetItem(QIcon(QPixmap::fromImage(m_images[size_t(i)])), QString::number(i + 1), m_imageList);
        m_imageList->setEnabled(choosable);
        if (selected.size() == 1) {
            // An empty cell gives 0 and selects nothing, while number 3 selects list row 2. The
            // upper bound skips a number beyond the images shown.
            const int image = m_rows->topLevelItem(selected[0])->text(1).toInt();
            if (image >= 1 && image <= m_imageList->count())
                m_imageList->setCurrentRow(image - 1);
        }
    }

    void OnImageChosen()
    {
        const std::vector<int> selected = SelectedRows();
        if (selected.empty())
            return;
        // An item can stay current after it is deselected, so its selected state is checked too;
        // deselecting the image clears the number.
        const int chosen = m_imageList->currentRow();
        const QString number =
            chosen >= 0 && m_imageList->currentItem()->isSelected() ? QString::number(chosen + 1) : QString();
        m_rows->topLevelItem(selected[0])->setText(1, number);
        // An image belongs to one button at most.
        if (!number.isEmpty()) {
            // If row 0 has image 2 and row 3 takes it, row 0 ends up with an empty cell.
            for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
                if (i != selected[0] && m_rows->topLevelItem(i)->text(1) == number)
                    m_rows->topLevelItem(i)->setText(1, QString());
            }
        }
    }

    CArray<CScriptToolbarButton>& m_buttons;
    int32_t& m_bitmapId;
    QStringList m_scriptNames;
    IBatchTypesHost& m_host;
    int32_t m_workingId;
    Id::TRunChooser m_runChooser;
    Id::TConfirm m_confirm;
    QTreeWidget* m_rows;
    QListWidget* m_imageList;
    std::vector<QPushButton*> m_commandButtons;
    // The image at index i is the one numbered i + 1 in the tree and in the images list.
    std::vector<QImage> m_images;
};

CCustomizePage* PageOf(const CPropertySheet& sheet)
{
    // The cast is unchecked and relies on the dialog being built with a CCustomizePage as its
    // first page.
    return static_cast<CCustomizePage*>(sheet.GetPages()[0]);
}

} // namespace

std::vector<QImage> LoadScriptToolbarImages(const CUnicodeString& path)
{
    const QImage bitmap(path);
    if (bitmap.isNull())
        GenerateCheck(u"ERR_PY_LOADING_BITMAP_FAILED"_s);
    // A bitmap of 72 by 24 passes and is cut into three images at x 0, 24 and 48; one of 60 by 24
    // fails, because 12 pixels would be left over.
    if (bitmap.height() != kImageSize || bitmap.width() <= 0 || bitmap.width() % kImageSize != 0)
        GenerateCheck(u"ERR_PY_WRONG_BITMAP_DIMENSIONS"_s);
    std::vector<QImage> images;
    for (int x = 0; x < bitmap.width(); x += kImageSize)
        images.push_back(bitmap.copy(x, 0, kImageSize, kImageSize));
    return images;
}

CCustomizeScriptToolbarDlg::CCustomizeScriptToolbarDlg(QWidget* parent, CArray<CScriptToolbarButton>& buttons,
                                                       int32_t& bitmapId, const QStringList& scriptNames,
                                                       IBatchTypesHost& host, TRunChooser runChooser, TConfirm confirm)
    : CPageDialog(new CCustomizePage(buttons, bitmapId, scriptNames, host, std::move(runChooser), std::move(confirm)),
                  parent)
{
}

void CCustomizeScriptToolbarDlg::AddScriptButton()
{
    PageOf(*this)->AddScriptButton();
    // The page's button handler refreshes after each command, so calls that bypass it have to do
    // the same here.
    PageOf(*this)->UpdateControls();
}

void CCustomizeScriptToolbarDlg::AddSeparator()
{
    PageOf(*this)->AddSeparator();
    PageOf(*this)->UpdateControls();
}

void CCustomizeScriptToolbarDlg::MoveSelected(int step)
{
    PageOf(*this)->MoveSelected(step);
    PageOf(*this)->UpdateControls();
}

void CCustomizeScriptToolbarDlg::DeleteSelected()
{
    PageOf(*this)->DeleteSelected();
    PageOf(*this)->UpdateControls();
}

void CCustomizeScriptToolbarDlg::LoadBitmap(const CUnicodeString& path)
{
    PageOf(*this)->LoadBitmap(path);
}
