#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// A page made from an image file, ready to go into the workspace: a page of a raw file (RawId and
// RawIndex), or a page with its own image (RawId -1, RawIndex 0) in the page image file or the processed
// image file of PageId. SourcePath and SourceIndex say where it came from. Processed is the image just
// written to the processed image file, if one was; that file holds exactly its pixels. Decoded is the page as
// decoded from its file, when its pixels were wanted (IImageFilePageSink::NeedsPagePixels) and it was not
// processed: it stands for the page's file, which need not be read again.
struct CImageFilePage
{
    int32_t RawId = -1;
    int32_t RawIndex = 0;
    int32_t PageId = -1;
    CUnicodeString SourcePath;
    int32_t SourceIndex = 0;
    CPtr<Image::IImage> Processed;
    CPtr<Image::IImage> Decoded;
};

namespace ImageFilePage
{
// What became of a page handed to the sink.
enum TDelivery : int32_t
{
    // The page is in the workspace; its identifiers are the workspace's.
    Added,
    // The page is in the workspace, and no further page is wanted.
    AddedAndStop,
    // The page was not added: its identifiers are given back.
    Dropped
};

// How the pipeline goes on after a failure, as the caller's rules decide.
enum TFailure : int32_t
{
    // The same page (or file) again; the file is read again.
    Retry,
    // On with the next page; a file that cannot be read or placed is left.
    SkipPage,
    // On with the next file.
    SkipFile,
    // No further file.
    Stop,
    // The failure goes to the caller.
    Raise
};
} // namespace ImageFilePage

// Where the pages of the image file pipeline go, and what decides for it: the workspace's adding of image
// files and the image adder of a scan.
class IImageFilePageSink
{
public:
    virtual ~IImageFilePageSink() = default;

    // Puts the page into the workspace.
    virtual ImageFilePage::TDelivery DeliverPage(const CImageFilePage& page) = 0;
    // After every page delivered (each half of a split page counts); false stops the pipeline before the
    // next page.
    virtual bool AfterPage() = 0;
    // The failure of a file or one of its pages with the failure's text.
    virtual ImageFilePage::TFailure OnFailure(const CUnicodeString& path, const CUnicodeString& failure) = 0;
    // Whether each page's image is cleaned up before it is stored (ProcessPage), or pages are added as read.
    virtual bool ProcessesPages() const = 0;
    // Whether each page's pixels are looked at as it is delivered (CImageFilePage::Decoded).
    virtual bool NeedsPagePixels() const { return false; }
    // The page's image as it is to be stored.
    virtual CPtr<Image::IImage> ProcessPage(const Image::IImage& image) = 0;
};
