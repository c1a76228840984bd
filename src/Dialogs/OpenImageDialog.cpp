/*
 * Sets up a file dialog for opening images and keeps its folder in a setting, which the
 * constructor reads and done writes after acceptance.
 */
#include "Dialogs/OpenImageDialog.h"

#include "ImagesImport/ImageFileFilters.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/SetupBase.h"
#include "Platform/Objects/Warning.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace
{
CSetupBase LoadImageDirectorySetting()
{
    return CSetupBase(u"Shell/Dialogs"_s, u"DefaultLoadImageDirectory"_s);
}
} // namespace

COpenImageDialog::COpenImageDialog(QWidget* parent, QFileDialog::FileMode mode) : QFileDialog(parent)
{
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(mode);
    setOption(QFileDialog::ReadOnly, false);
    setNameFilters(BuildImageFileFilters(GetOpenImageFormats()));
    QString folder = LoadImageDirectorySetting().GetString();
    // Without a stored folder the user's pictures folder is used; if that is empty too, Qt's own
    // starting folder stays.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!folder.isEmpty())
        setDirectory(folder);
}

void COpenImageDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        try {
            // A CException from storing the folder becomes a warning, so the dialog still closes
            // through the base done below.
            LoadImageDirectorySetting().SetString(directory().absolutePath());
        } catch (const CException& error) {
            Warning(error);
        }
    }
    QFileDialog::done(result);
}
