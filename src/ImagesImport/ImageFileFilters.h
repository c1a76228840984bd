#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QList>
#include <QStringList>

// What the open-image dialog offers: every format the image library reads, behind a filter that joins
// them all, and a filter for every file.

// A readable format: its name as the image library gives it and its extensions (at least one).
struct COpenImageFormat
{
    CUnicodeString Name;
    QStringList Extensions;
};

// The readable formats in the library's order; built once for the process. A readable format without
// extensions is an internal error.
const QList<COpenImageFormat>& GetOpenImageFormats();

// The file dialog's filters: "All image files (*.tif *.tiff *.jpg …)", then one per format
// ("TIFF (*.tif *.tiff)"), then "All files (*)".
QStringList BuildImageFileFilters(const QList<COpenImageFormat>& formats);
