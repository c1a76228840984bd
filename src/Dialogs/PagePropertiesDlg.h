#pragma once

#include <QDialog>

class CPage;

// Facts about a page and its image: batch, number, source, size, resolution, printed size, colour and the
// size-check note. Shows only; a page whose image is gone cannot show it ("ERR_PY_PAGE_FILE_DELETED").
class CPagePropertiesDlg : public QDialog
{
public:
    CPagePropertiesDlg(CPage* page, QWidget* parent);
};
