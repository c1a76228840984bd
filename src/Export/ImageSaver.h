#pragma once

#include "Platform/Image/ImageFileFormat.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

class CImageSavingOptions;

// Writes page images into image files for an export destination: one file open at a time, every page
// handed over while it is open goes into it. Pages are first brought into the form the options ask for
// (colour kind; a page without a resolution is written at the assumed one, whatever the format); the
// page's own stored image is never changed. Without options the saver writes TIFF, compressed by each
// page's own colour kind.
class CImageSaver
{
public:
    // The options are not owned and must outlive the saver; null writes TIFF.
    explicit CImageSaver(const CImageSavingOptions* options);
    CImageSaver(const CImageSaver&) = delete;
    CImageSaver& operator=(const CImageSaver&) = delete;
    ~CImageSaver();

    // Creates the file; a file already open is an internal error.
    void BeginFile(const CUnicodeString& path);
    // Appends the page to the open file and returns the number of pages it holds.
    int32_t SavePage(const Image::IImage& image);
    // Appends the page's compressed data as it is when the file would hold the page in just that form
    // (no change of colour kind or compression); false, with nothing written, when it must be decoded.
    bool SaveEncodedPage(const Image::CEncodedPage& page);
    // Completes and closes the file; without an open file an internal error.
    void EndFile();
    // Closes whatever is open; the file is left as it is.
    void Reset();
    bool IsFileOpen() const { return !m_writer.IsNull(); }

private:
    // A page without a resolution with the assumed one; null when the page has its own.
    static CPtr<Image::IImage> WithResolution(const Image::IImage& image);
    // The page in the colour kind of the options; null when it has it already.
    CPtr<Image::IImage> ConvertColor(const Image::IImage& image) const;

    const CImageSavingOptions* m_options;
    CPtr<Image::IImageFileFormat> m_format;
    CPtr<Image::IImageSaveParams> m_params;
    CPtr<Image::IPageWriter> m_writer;
};

class CPage;

// Saves a page of the workspace into the saver's open file: its compressed data as it is when the file can
// hold it, else its decoded image. A page without an image raises "ERR_PY_PAGE_FILE_DELETED".
void SaveWorkspacePage(CImageSaver& saver, CPage* page);
