#pragma once

#include <QFileDialog>

// The file dialog in which the operator picks image files to import: every readable image format, and the
// folder used last ("DefaultLoadImageDirectory"), which OK remembers.
class COpenImageDialog : public QFileDialog
{
public:
    // The main window's import asks for several existing files.
    explicit COpenImageDialog(QWidget* parent, QFileDialog::FileMode mode = QFileDialog::ExistingFiles);

    void done(int result) override;
};
