#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstdint>

// What the image-saving options offer for each other: the colours of a format, the qualities and codecs
// of a format and colour, and the choices the options dialogs make by themselves. Lists are in the order
// the dialogs show them.
namespace ImageSavingChoices
{
// The formats, each with the message identifier of its caption.
struct CChoice
{
    int32_t Value;
    const char* MessageId;
};
const QList<CChoice>& GetFormats();
const QList<CChoice>& GetAllColors();
const QList<CChoice>& GetAllQualities();
const QList<CChoice>& GetAllCodecs();

QList<int32_t> GetColors(int32_t format);
QList<int32_t> GetQualities(int32_t format, int32_t color);
QList<int32_t> GetCodecs(int32_t format, int32_t color);
// The previous value when the list offers it, else the fallback when offered, else the first entry.
int32_t KeepOrChoose(const QList<int32_t>& offered, int32_t previous, int32_t fallback);

// The codec that a quality other than Custom stands for with TIFF and PDF; -1 for other formats and for
// Custom.
int32_t GetAutomaticCodec(int32_t format, int32_t color, int32_t quality);
// Whether the JPEG quality applies: Custom quality, a format other than PDF and a JPEG or JPEG 2000 codec.
bool IsJpegQualityShown(int32_t format, int32_t quality, int32_t codec);
// Whether a document can become one file of the format (TIFF, DCX, PDF).
bool IsMultipageFormat(int32_t format);
// Whether sending to the data-capture server in the format at the quality loses image quality.
bool LosesImageQuality(int32_t format, int32_t quality);
} // namespace ImageSavingChoices
