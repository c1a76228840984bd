/*
 * Fills a read-only form with facts about one page when the dialog is constructed; nothing is
 * refreshed or written back afterwards. The rows from the page record come first, then those that
 * need its image, and last the stored note of the size check. The page and its batch are used
 * during construction and not kept.
 */
#include "Dialogs/PagePropertiesDlg.h"

#include "Dialogs/ItemPropertiesControls.h"
#include "Platform/Image/Image.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Shell/ItemProperties.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CPagePropertiesDlg::CPagePropertiesDlg(CPage* page, QWidget* parent) : QDialog(parent)
{
    PY_ASSERT(page);
    using namespace ItemPropertiesId;
    setWindowTitle(Messages::Text(u"MSG_PY_PAGE_PROPERTIES_STRING"_s));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    AddValueRow(form, u"MSG_PY_PROP_BATCH_LABEL"_s, BatchName)->setText(page->GetBatch()->GetName());
    // The index counts from 0 and the operator sees numbers from 1, so index 0 is shown as 1.
    AddValueRow(form, u"MSG_PY_PROP_PAGE_NUMBER_LABEL"_s, Number)
        ->setText(QString::number(page->GetIndexInBatch() + 1));
    const CPageSourceInfo& source = page->SourceInfo;
    // A file page index of -1 marks a source that is described by its details text; otherwise the
    // full path of the source file is put together from its folder and name.
    AddValueRow(form, u"MSG_PY_PROP_SOURCE_LABEL"_s, Source)
        ->setText(source.SourceFilePageIndex == -1 ? source.SourceDetails
                                                   : FileSystem::MergePath(source.SourcePath, source.SourceFile));
    const CPtr<Image::IImage> image = page->GetImage();
    // The rows below read the image's data, so a page without an image is refused here with an
    // error.
    if (!image)
        GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
    const Image::CImageInfo info = image->GetImageInfo();
    // The same effective resolutions serve the resolution row and the printed size, so the two
    // rows agree with each other.
    const int32_t xResolution = Image::EffectiveResolution(info.XResolution);
    const int32_t yResolution = Image::EffectiveResolution(info.YResolution);
    AddValueRow(form, u"MSG_PY_PROP_IMAGE_SIZE_LABEL"_s, ImageSize)
        ->setText(
            Messages::Format(u"MSG_PY_VALUE_DIMENSION"_s, {QString::number(info.Width), QString::number(info.Height)}));
    AddValueRow(form, u"MSG_PY_PROP_RESOLUTION_LABEL"_s, Resolution)
        ->setText(Messages::Format(u"MSG_PY_VALUE_RESOLUTION"_s,
                                   {QString::number(xResolution), QString::number(yResolution)}));
    // Printed size follows from pixels and resolution, axis by axis, as the two resolutions may
    // differ: 2550 pixels at 300 per inch make 8.5 inches.
    AddValueRow(form, u"MSG_PY_PROP_PRINTED_SIZE_LABEL"_s, PrintedSize)
        ->setText(Messages::Format(u"MSG_PY_VALUE_PRINTED_SIZE"_s,
                                   {FormatInches(info.Width, xResolution), FormatInches(info.Height, yResolution)}));
    QLabel* colorType = AddValueRow(form, u"MSG_PY_PROP_COLOR_TYPE_LABEL"_s, ColorType);
    // A colour type outside these three cases leaves the row without a text.
    switch (image->GetColorType()) {
    case Image::CT_BlackWhite:
        colorType->setText(Messages::Text(u"MSG_PY_VALUE_BLACK_WHITE"_s));
        break;
    case Image::CT_Gray:
        colorType->setText(Messages::Text(u"MSG_PY_VALUE_GRAYSCALE"_s));
        break;
    case Image::CT_Color:
        colorType->setText(Messages::Text(u"MSG_PY_VALUE_COLOR"_s));
        break;
    }
    AddValueRow(form, u"MSG_PY_PROP_SIZE_CHECK_LABEL"_s, SizeCheck)->setText(page->CheckWarnings);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
