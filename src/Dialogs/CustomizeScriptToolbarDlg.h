#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

#include <QImage>

#include <functional>
#include <vector>

class CSelectScriptDlg;
class IBatchTypesHost;

// The images of a script toolbar bitmap: 24 pixels high, a positive multiple of 24 wide, one image per
// 24-pixel slice from the left. Raises "ERR_PY_LOADING_BITMAP_FAILED" or "ERR_PY_WRONG_BITMAP_DIMENSIONS".
std::vector<QImage> LoadScriptToolbarImages(const CUnicodeString& path);

// The buttons of a script toolbar: buttons for scripts that have none, separators, their order and their
// images, from a bitmap that a ".bmp" file can replace. The bitmap is edited as a copy under an identifier
// of its own; OK hands it to the caller's identifier and rebuilds the buttons; Cancel changes neither.
class CCustomizeScriptToolbarDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        ButtonsId = 1286,
        ImagesId = 1288,
        AddScriptId = 1222,
        AddSeparatorId = 1287,
        MoveUpId = 1223,
        MoveDownId = 1224,
        DeleteId = 1174,
        LoadBitmapId = 1226,
    };
    // Runs the chooser of the script to add, which offers the scripts without a button, and gives its result.
    using TRunChooser = std::function<int(CSelectScriptDlg& chooser)>;
    // A question with Yes and No; true for Yes.
    using TConfirm = std::function<bool(const CUnicodeString& text)>;

    // Without functions the dialog runs the chooser modally and asks in a message box.
    CCustomizeScriptToolbarDlg(QWidget* parent, CArray<CScriptToolbarButton>& buttons, int32_t& bitmapId,
                               const QStringList& scriptNames, IBatchTypesHost& host, TRunChooser runChooser = {},
                               TConfirm confirm = {});

    void AddScriptButton();
    void AddSeparator();
    void MoveSelected(int step);
    void DeleteSelected();
    // The images of the bitmap file replace the toolbar's; no button keeps an image. A bad file is shown.
    void LoadBitmap(const CUnicodeString& path);
};
