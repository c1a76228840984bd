#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Support/TempHomeTest.h"

#include <leptonica/allheaders.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>

// Small generated images and pixel comparisons for the image library's tests.
namespace ImageTest
{
using Image::CPixPtr;

// A pattern that tells rotations, flips and shifts apart: an uneven gradient and a block near the top left.
inline CPixPtr MakePix(Image::TColorType type, int width, int height, int xResolution = 300, int yResolution = 300)
{
    const int depth = type == Image::CT_BlackWhite ? 1 : type == Image::CT_Gray ? 8 : 32;
    CPixPtr pix(pixCreate(width, height, depth));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool block = x < width / 3 && y < height / 4;
            const int level = block ? 20 : (x * 7 + y * 3) % 256;
            l_uint32 value = 0;
            if (depth == 1)
                value = block || (x / 3 + y / 5) % 4 == 0 ? 1 : 0;
            else if (depth == 8)
                value = l_uint32(level);
            else
                composeRGBPixel(level, (x * 255) / std::max(1, width - 1),
                                block ? 200 : (y * 255) / std::max(1, height - 1), &value);
            pixSetPixel(pix.get(), x, y, value);
        }
    if (depth == 32)
        pixSetSpp(pix.get(), 3);
    pixSetResolution(pix.get(), xResolution, yResolution);
    return pix;
}

inline CPtr<Image::IImage> MakeImage(Image::TColorType type, int width, int height, int xResolution = 300,
                                     int yResolution = 300)
{
    return Image::CreateImage(MakePix(type, width, height, xResolution, yResolution));
}

// Calls `visit` with the difference of each channel of each pixel (black and white counting 255), for two
// images of the same size and form.
template <class Visit>
void VisitChannelDifferences(Pix* a, Pix* b, Visit visit)
{
    for (int y = 0; y < pixGetHeight(a); ++y)
        for (int x = 0; x < pixGetWidth(a); ++x) {
            l_uint32 va = 0;
            l_uint32 vb = 0;
            pixGetPixel(a, x, y, &va);
            pixGetPixel(b, x, y, &vb);
            if (pixGetDepth(a) == 32) {
                for (int shift : {24, 16, 8})
                    visit(std::abs(int((va >> shift) & 0xff) - int((vb >> shift) & 0xff)));
            } else {
                visit(std::abs(int(va) - int(vb)) * (pixGetDepth(a) == 1 ? 255 : 1));
            }
        }
}

// The largest difference of one channel between two images of the same size and form; -1 when the size
// or form differs.
inline int MaxDifference(Pix* a, Pix* b)
{
    if (pixGetWidth(a) != pixGetWidth(b) || pixGetHeight(a) != pixGetHeight(b) || pixGetDepth(a) != pixGetDepth(b))
        return -1;
    int worst = 0;
    VisitChannelDifferences(a, b, [&](int difference) { worst = std::max(worst, difference); });
    return worst;
}

// The mean difference per channel, for lossy formats.
inline double MeanDifference(Pix* a, Pix* b)
{
    double total = 0;
    long count = 0;
    VisitChannelDifferences(a, b, [&](int difference) {
        total += difference;
        ++count;
    });
    return count ? total / count : 0;
}

inline l_uint32 PixelAt(const Image::IImage& image, int x, int y)
{
    l_uint32 value = 0;
    pixGetPixel(image.GetPix(), x, y, &value);
    return value;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Numbers written into hand-made or altered files, least or most significant byte first.
inline void PutLe(QByteArray& bytes, qsizetype at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

inline void PutBe(QByteArray& bytes, qsizetype at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * (size - 1 - i))) & 0xff);
}

// Leptonica's own encoding of an image, for the formats that are read but not written here.
inline QByteArray Encode(Pix* pix, int format)
{
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMem(&data, &size, pix, format) != 0)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    return bytes;
}
// A test with a temporary home and the image library's services.
class ImageServicesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Image::RegisterImageClasses();
        services = CreateObject<Image::IImageServices>(QStringLiteral("Image.ImageServices"));
        ASSERT_TRUE(services);
    }

    CPtr<Image::IImageServices> services;
};
} // namespace ImageTest
