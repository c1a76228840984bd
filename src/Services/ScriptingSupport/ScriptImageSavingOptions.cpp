/*
 * Holds the settings for saving page images and keeps format, colour type, codec and quality in
 * step as a script changes them. Three tables turn script names into stored numbers and back. A
 * setter first resolves and checks its input, then writes to m_options and adjusts the fields that
 * depend on it. Order matters to a script: setting the format resets the codec, so the format
 * comes first, then the colour type, the codec and the compression ratio.
 */
#include "Services/ScriptingSupport/ScriptImageSavingOptions.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/HResult.h"

#include <initializer_list>
#include <optional>
#include <span>

using namespace Qt::StringLiterals;

namespace
{
// The names are plain char16_t literals so that the tables can be constexpr; a QString is made
// from them only at lookup.
struct CNamedValue
{
    int32_t value;
    const char16_t* name;
};

// Looked up in this order; the first match counts.
constexpr CNamedValue kFormats[] = {
    {ImageFormat::Bmp, u"bmp"}, {ImageFormat::Dcx, u"dcx"}, {ImageFormat::Jpg, u"jpg"}, {ImageFormat::J2k, u"jpg2000"},
    {ImageFormat::Pcx, u"pcx"}, {ImageFormat::Pdf, u"pdf"}, {ImageFormat::Png, u"png"}, {ImageFormat::Tif, u"tif"},
};
constexpr CNamedValue kColors[] = {
    {ImageColor::BlackWhite, u"BlackAndWhite"},
    {ImageColor::Gray, u"GrayScale"},
    {ImageColor::Color, u"FullColor"},
};
constexpr CNamedValue kCodecs[] = {
    {ImageCodec::Uncompressed, u"None"}, {ImageCodec::Zip, u"Zip"},
    {ImageCodec::Lzw, u"Lzw"},           {ImageCodec::CCITT4Fax, u"CCITT4Fax"},
    {ImageCodec::Packbits, u"Packbits"}, {ImageCodec::Jpeg, u"Jpg"},
    {ImageCodec::J2k, u"J2k"},
};

// Gives the name of the first entry with the value. GenerateCheck doesn't return, which is why
// nothing follows it; a number that the table lacks raises the caller's error.
CUnicodeString NameOf(std::span<const CNamedValue> table, int32_t value, const CUnicodeString& error)
{
    for (const CNamedValue& entry : table) {
        if (entry.value == value)
            return QString::fromUtf16(entry.name);
    }
    GenerateCheck(error);
}

// The reverse of NameOf: "PNG" and "png" both give ImageFormat::Png. A name that isn't in the
// table raises the error before the calling setter has changed anything.
int32_t ValueOf(std::span<const CNamedValue> table, const CUnicodeString& name, const CUnicodeString& error)
{
    for (const CNamedValue& entry : table) {
        if (name.compare(QString::fromUtf16(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    GenerateCheck(error);
}

bool IsOneOf(int32_t value, std::initializer_list<int32_t> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

const CUnicodeString kBadFormat = u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s;
const CUnicodeString kBadColor = u"ERR_PY_SCRIPT_BAD_IMAGE_COLOR_TYPE"_s;
const CUnicodeString kBadCodec = u"ERR_PY_SCRIPT_BAD_IMAGE_CODEC"_s;
} // namespace

// The rectangle object is made once and never replaced, so GetRect can dereference it without a
// test.
CScriptImageSavingOptions::CScriptImageSavingOptions() : m_rect(MakeObject<CScriptPageRect>())
{
}

CUnicodeString CScriptImageSavingOptions::GetFormat() const
{
    return NameOf(kFormats, m_options.Format, kBadFormat);
}

CUnicodeString CScriptImageSavingOptions::GetColorType() const
{
    return NameOf(kColors, m_options.Color, kBadColor);
}

CUnicodeString CScriptImageSavingOptions::GetCodec() const
{
    return NameOf(kCodecs, m_options.Codec, kBadCodec);
}

// Choosing a format also resets quality and codec, so a codec set earlier is lost; JpgQuality
// stays as it was.
void CScriptImageSavingOptions::SetFormat(const CUnicodeString& name)
{
    const int32_t format = ValueOf(kFormats, name, kBadFormat);
    m_options.Format = format;
    // Black-and-white isn't allowed with these two formats, so it becomes gray, and it doesn't
    // come back later: black-and-white, then "jpg", then "tif" ends with Gray and Zip, not with
    // CCITT4Fax.
    if (format == ImageFormat::Jpg || format == ImageFormat::J2k) {
        if (m_options.Color == ImageColor::BlackWhite)
            m_options.Color = ImageColor::Gray;
        m_options.Quality = ImageQuality::Custom;
        m_options.Codec = format == ImageFormat::Jpg ? ImageCodec::Jpeg : ImageCodec::J2k;
    } else if (format == ImageFormat::Tif || format == ImageFormat::Pdf) {
        m_options.Quality = ImageQuality::Custom;
        m_options.Codec = m_options.Color != ImageColor::BlackWhite ? ImageCodec::Zip : ImageCodec::CCITT4Fax;
    } else {
        m_options.Quality = ImageQuality::Best;
        m_options.Codec = ImageCodec::Uncompressed;
    }
}

void CScriptImageSavingOptions::SetColorType(const CUnicodeString& name)
{
    const int32_t color = ValueOf(kColors, name, kBadColor);
    const bool jpeg = IsOneOf(m_options.Format, {ImageFormat::Jpg, ImageFormat::J2k});
    // Refused here, whereas SetFormat settles the same conflict by switching to gray.
    if (color == ImageColor::BlackWhite && jpeg)
        GenerateCheck(kBadColor);
    m_options.Color = color;
    if (IsOneOf(m_options.Format, {ImageFormat::Tif, ImageFormat::Pdf})) {
        m_options.Quality = ImageQuality::Custom;
        if (color == ImageColor::BlackWhite) {
            // A black-and-white Pdf takes CCITT4Fax whatever its codec was, and SetCodec refuses
            // to change it. A Tif gives up only Jpeg: Lzw stays Lzw.
            if (m_options.Format == ImageFormat::Pdf || m_options.Codec == ImageCodec::Jpeg)
                m_options.Codec = ImageCodec::CCITT4Fax;
        } else if (m_options.Codec == ImageCodec::CCITT4Fax) {
            m_options.Codec = ImageCodec::Zip;
        }
    }
}

void CScriptImageSavingOptions::SetCodec(const CUnicodeString& name)
{
    const int32_t codec = ValueOf(kCodecs, name, kBadCodec);
    const bool blackWhite = m_options.Color == ImageColor::BlackWhite;
    const bool tif = m_options.Format == ImageFormat::Tif;
    // The codec is open to choice only for a Tif and for a Pdf in gray or colour. The name was
    // resolved first, so an unknown one raises the codec error even for Bmp.
    if (!tif && !(m_options.Format == ImageFormat::Pdf && !blackWhite))
        GenerateCheck(u"ERR_PY_CODEC_CHANGING_FORBIDDEN"_s);
    using namespace ImageCodec;
    // Past the check above, "not Tif" means a Pdf that isn't black-and-white. J2k therefore passes
    // for such a Pdf but fails for a Tif, and CCITT4Fax passes only for a black-and-white Tif.
    const bool allowed = !tif         ? IsOneOf(codec, {Lzw, Zip, Jpeg, J2k})
                         : blackWhite ? IsOneOf(codec, {Uncompressed, Packbits, CCITT4Fax, Lzw, Zip})
                                      : IsOneOf(codec, {Uncompressed, Packbits, Lzw, Zip, Jpeg});
    if (!allowed)
        GenerateCheck(kBadCodec);
    m_options.Quality = ImageQuality::Custom;
    m_options.Codec = codec;
}

void CScriptImageSavingOptions::SetQuality(int32_t ratio)
{
    if (ratio < 1 || ratio > 100)
        GenerateCheck(u"ERR_PY_COMPRESSION_RATIO_OUT_OF_THE_RANGE"_s, u"1"_s, u"100"_s, u"0"_s);
    // Apart from Pdf, which is refused with any codec, the codec decides: a Tif with Jpeg takes a
    // ratio, a Tif with Zip doesn't.
    if (m_options.Format == ImageFormat::Pdf || !IsOneOf(m_options.Codec, {ImageCodec::Jpeg, ImageCodec::J2k}))
        GenerateCheck(u"ERR_PY_SCRIPT_BAD_IMAGE_COMPRESSION_RATIO"_s);
    m_options.Quality = ImageQuality::Custom;
    m_options.JpgQuality = ratio;
}

const CMemberTable& CScriptImageSavingOptions::MemberTable()
{
    using Self = CScriptImageSavingOptions;
    // A Get and its Put share one id, so both address the same member. Rect hands out the live
    // object: a script that sets its Left changes these options without passing through SetRect.
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Format"_s, 0x60020000, [](Self& self) { return CVariant(self.GetFormat()); })
            .Put(u"Format"_s, 0x60020000, VarType::String,
                 [](Self& self, const CVariant& v) { self.SetFormat(v.StringValue()); })
            .Get(u"ColorType"_s, 0x60020002, [](Self& self) { return CVariant(self.GetColorType()); })
            .Put(u"ColorType"_s, 0x60020002, VarType::String,
                 [](Self& self, const CVariant& v) { self.SetColorType(v.StringValue()); })
            .Get(u"Codec"_s, 0x60020004, [](Self& self) { return CVariant(self.GetCodec()); })
            .Put(u"Codec"_s, 0x60020004, VarType::String,
                 [](Self& self, const CVariant& v) { self.SetCodec(v.StringValue()); })
            .Get(u"Quality"_s, 0x60020006, [](Self& self) { return CVariant(self.GetQuality()); })
            .Put(u"Quality"_s, 0x60020006, VarType::I4,
                 [](Self& self, const CVariant& v) { self.SetQuality(int32_t(v.IntValue())); })
            .Get(u"Rect"_s, 0x60020008, [](Self& self) { return CVariant(self.m_rect); })
            .Put(u"Rect"_s, 0x60020008, VarType::Object,
                 [](Self& self, const CVariant& v) {
                     // The cast gives null both for a null object and for one of another class;
                     // the error code tells the two apart.
                     const auto* rect = dynamic_cast<const CScriptPageRect*>(v.ObjectValue().Get());
                     if (!rect)
                         ThrowDispatchError(v.ObjectValue() ? HResult::E_INVALIDARG_ : HResult::E_POINTER_, u"Rect"_s);
                     self.SetRect(*rect);
                 })
            .Get(u"ShouldOverwrite"_s, 0x6002000a, [](Self& self) { return CVariant(self.ShouldOverwrite); })
            .Put(u"ShouldOverwrite"_s, 0x6002000a, VarType::Boolean,
                 [](Self& self, const CVariant& v) { self.ShouldOverwrite = v.BoolValue(); })
            .Get(u"AddProperFileExt"_s, 0x6002000c, [](Self& self) { return CVariant(self.AddProperFileExt); })
            .Put(u"AddProperFileExt"_s, 0x6002000c, VarType::Boolean,
                 [](Self& self, const CVariant& v) { self.AddProperFileExt = v.BoolValue(); })
            .Table();
    return table;
}
