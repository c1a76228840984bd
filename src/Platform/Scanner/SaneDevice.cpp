/*
 * Drives one scanner through the SANE library. The constructor opens the device, remembers the
 * values of the options used here and derives the capabilities from their descriptors. Prepare
 * checks the requested settings against those capabilities, puts the remembered values back, then
 * applies source, mode, resolution, area and brightness and returns the plan for the scan. Options
 * are looked up by name again for each use, since setting one may change the state or limits of
 * others. Refused settings and options end in exceptions that name the device.
 */
#include "Platform/Scanner/SaneDevice.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Scanner/PaperSizes.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Imbrel
{
namespace
{
// Resolutions offered from a device that allows a whole range.
constexpr int32_t g_standardResolutions[] = {50, 75, 100, 150, 200, 240, 300, 400, 600, 1200, 2400, 4800};

// An inch is 25.4 mm, so 254 mm become 10000. SANE geometry is in millimetres, while areas and
// paper sizes here are in thousandths of an inch.
constexpr double g_thousandthsPerMillimetre = 1000.0 / 25.4;

// What a device's mode text means here. Other takes the texts that match no list, such as
// "Halftone"; they are neither offered nor selected.
enum class TModeKind
{
    Lineart,
    Grey,
    Colour,
    Other,
};

// What a device's source text means here. Duplex is a feeder too, kept apart because it scans both
// sides.
enum class TFeedKind
{
    Flatbed,
    Feeder,
    Duplex,
    Other,
};

// Compares whole texts without regard to case: "GRAY" matches "Gray", but "True Gray" does not.
bool IsOneOf(const QByteArray& value, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (value.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Device texts are not uniform, so the well-known SANE names are joined by other spellings.
// ReadCapabilities, DefaultSettings and ApplyColourMode all rely on this one mapping, which keeps
// what is offered in line with what can be set.
TModeKind ClassifyMode(const QByteArray& value)
{
    if (IsOneOf(value, {SANE_VALUE_SCAN_MODE_LINEART, "Binary", "Black & White", "Black and White"}))
        return TModeKind::Lineart;
    if (IsOneOf(value, {SANE_VALUE_SCAN_MODE_GRAY, "Grey", "Grayscale", "Greyscale"}))
        return TModeKind::Grey;
    if (IsOneOf(value, {SANE_VALUE_SCAN_MODE_COLOR, "Colour", "24bit Color"}))
        return TModeKind::Colour;
    return TModeKind::Other;
}

// Feeder values that scan only the back of the sheets are of no use here.
TFeedKind ClassifySource(const QByteArray& value)
{
    // The order of the tests matters: "ADF Duplex" also contains "adf" and must be caught as
    // duplex first. "ADF Back" passes the first two tests, fails the third and ends as Other.
    const QByteArray lower = value.toLower();
    if (lower.contains("duplex"))
        return TFeedKind::Duplex;
    if (lower.contains("flatbed"))
        return TFeedKind::Flatbed;
    if ((lower.contains("adf") || lower.contains("feeder")) && !lower.contains("back"))
        return TFeedKind::Feeder;
    return TFeedKind::Other;
}

const char* const g_geometryOptions[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                         SANE_NAME_SCAN_BR_Y};
} // namespace

bool CSaneDevice::COption::IsSettable() const
{
    // A missing option has a null descriptor and gives false here, so the result of FindOption can
    // be tested without a separate check.
    return Descriptor && SANE_OPTION_IS_ACTIVE(Descriptor->cap) && SANE_OPTION_IS_SETTABLE(Descriptor->cap);
}

CSaneDevice::CSaneDevice(const QByteArray& saneName, const CUnicodeString& name) : m_name(name)
{
    const SANE_Status status = sane_open(saneName.constData(), &m_handle);
    if (status != SANE_STATUS_GOOD) {
        // The exception leaves the constructor, so the destructor will not run; there is no open
        // handle to close.
        m_handle = nullptr;
        GenerateCheck(QStringLiteral("ERR_SCANNER_OPEN"), m_name, AnsiToUnicode(sane_strstatus(status)));
    }
    // Remembered before anything is changed. RestoreDefaults puts the values back in this order,
    // with source and mode ahead of the options whose limits may depend on them.
    for (const char* name :
         {SANE_NAME_SCAN_SOURCE, SANE_NAME_SCAN_MODE, SANE_NAME_BIT_DEPTH, SANE_NAME_SCAN_RESOLUTION,
          SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y, SANE_NAME_BRIGHTNESS}) {
        if (const COption option = FindOption(name); option.IsSettable())
            m_defaults.append({QByteArray(name), GetRaw(option)});
    }
    ReadCapabilities();
}

CSaneDevice::~CSaneDevice()
{
    if (m_handle)
        sane_close(m_handle);
}

CSaneDevice::COption CSaneDevice::FindOption(const char* name) const
{
    // Option 0 holds the number of options, itself included. With a count of 20 the named ones are
    // therefore searched from 1 to 19.
    const SANE_Option_Descriptor* first = sane_get_option_descriptor(m_handle, 0);
    SANE_Int count = 0;
    if (!first || sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return {};
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(m_handle, index);
        // Group headings are listed among the options and need not have a name, hence the null
        // check.
        if (descriptor && descriptor->name && qstrcmp(descriptor->name, name) == 0)
            return {index, descriptor};
    }
    return {};
}

QByteArray CSaneDevice::GetRaw(const COption& option) const
{
    // The library writes as many bytes as the descriptor's size says, so the buffer is made from
    // it, with one byte as the least. An empty result means that the read failed.
    QByteArray value(std::max<SANE_Int>(option.Descriptor->size, 1), '\0');
    if (sane_control_option(m_handle, option.Index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    return value;
}

double CSaneDevice::GetNumber(const COption& option) const
{
    const QByteArray raw = GetRaw(option);
    // A failed read gives an empty array and so counts as 0. If the option holds several words,
    // the first one is used.
    if (raw.size() < int(sizeof(SANE_Word)))
        return 0;
    SANE_Word word = 0;
    std::memcpy(&word, raw.constData(), sizeof word);
    // Fixed-point words carry 16 fractional bits: 98304 stands for 1.5.
    return option.Descriptor->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

QByteArray CSaneDevice::GetText(const COption& option) const
{
    const QByteArray raw = GetRaw(option);
    // The buffer has the option's full size, so the text is cut at its first zero, or at the end
    // of the buffer if there is none.
    return QByteArray(raw.constData(), qstrnlen(raw.constData(), raw.size()));
}

void CSaneDevice::SetRaw(const COption& option, QByteArray value)
{
    if (!option.IsSettable())
        GenerateCheck(QStringLiteral("ERR_SCANNER_OPTION_REFUSED"), m_name, AnsiToUnicode(option.Descriptor->name),
                      AnsiToUnicode(sane_strstatus(SANE_STATUS_INVAL)));
    // The library may read the option's full size from the buffer, so a short value is padded with
    // zeros: "Gray" for an option of 32 bytes gets 28 of them.
    value.resize(std::max<SANE_Int>(option.Descriptor->size, value.size()), '\0');
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(m_handle, option.Index, SANE_ACTION_SET_VALUE, value.data(), &info);
    if (status != SANE_STATUS_GOOD)
        GenerateCheck(QStringLiteral("ERR_SCANNER_OPTION_REFUSED"), m_name, AnsiToUnicode(option.Descriptor->name),
                      AnsiToUnicode(sane_strstatus(status)));
}

void CSaneDevice::SetNumber(const COption& option, double value)
{
    // Whole-number options are rounded to the nearest value, fixed-point ones keep their fraction.
    const SANE_Word word = option.Descriptor->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value));
    SetRaw(option, QByteArray(reinterpret_cast<const char*>(&word), sizeof word));
}

void CSaneDevice::SetText(const COption& option, const QByteArray& value)
{
    // The option's size includes the closing zero, so a text of 4 characters needs a size of at
    // least 5. A longer text is refused, not cut.
    if (value.size() >= option.Descriptor->size)
        GenerateCheck(QStringLiteral("ERR_SCANNER_OPTION_REFUSED"), m_name, AnsiToUnicode(option.Descriptor->name),
                      AnsiToUnicode(sane_strstatus(SANE_STATUS_INVAL)));
    SetRaw(option, value);
}

QList<double> CSaneDevice::ListedNumbers(const COption& option) const
{
    QList<double> numbers;
    const SANE_Option_Descriptor* descriptor = option.Descriptor;
    // An option without a word list gives an empty result, which callers treat as no value
    // allowed.
    if (descriptor->constraint_type != SANE_CONSTRAINT_WORD_LIST || !descriptor->constraint.word_list)
        return numbers;
    const SANE_Word* list = descriptor->constraint.word_list;
    // The first word is the count, not a value: {3, 75, 150, 300} gives 75, 150 and 300.
    for (SANE_Int i = 1; i <= list[0]; ++i)
        numbers.append(descriptor->type == SANE_TYPE_FIXED ? SANE_UNFIX(list[i]) : double(list[i]));
    return numbers;
}

bool CSaneDevice::GetRange(const COption& option, double& minimum, double& maximum, double& quant) const
{
    const SANE_Option_Descriptor* descriptor = option.Descriptor;
    // On false the three outputs stay as they were; callers set them to 0 beforehand.
    if (descriptor->constraint_type != SANE_CONSTRAINT_RANGE || !descriptor->constraint.range)
        return false;
    const SANE_Range& range = *descriptor->constraint.range;
    const bool fixed = descriptor->type == SANE_TYPE_FIXED;
    minimum = fixed ? SANE_UNFIX(range.min) : range.min;
    maximum = fixed ? SANE_UNFIX(range.max) : range.max;
    // A step of 0 means that every value between the limits is allowed, which is why callers test
    // for quant <= 0.
    quant = fixed ? SANE_UNFIX(range.quant) : range.quant;
    return true;
}

QList<QByteArray> CSaneDevice::ListedTexts(const COption& option) const
{
    QList<QByteArray> texts;
    const SANE_Option_Descriptor* descriptor = option.Descriptor;
    if (descriptor->constraint_type != SANE_CONSTRAINT_STRING_LIST || !descriptor->constraint.string_list)
        return texts;
    // The list has no count; a null pointer ends it.
    for (const SANE_String_Const* text = descriptor->constraint.string_list; *text; ++text)
        texts.append(QByteArray(*text));
    return texts;
}

void CSaneDevice::ReadCapabilities()
{
    CCapabilityValues& values = m_capabilities;

    if (const COption resolution = FindOption(SANE_NAME_SCAN_RESOLUTION); resolution.IsSettable()) {
        double minimum = 0, maximum = 0, quant = 0;
        if (GetRange(resolution, minimum, maximum, quant)) {
            for (int32_t dpi : g_standardResolutions) {
                // Steps count from the minimum. With minimum 50 and step 25, 300 is 250 above it
                // and fits, while 240 is 190 above it, leaves -10 and is passed over. The small
                // tolerance absorbs the rounding of fixed-point values.
                if (dpi >= minimum && dpi <= maximum &&
                    (quant <= 0 || std::fabs(std::remainder(dpi - minimum, quant)) < 1e-6))
                    values.Resolutions.append(dpi);
            }
        } else {
            for (double dpi : ListedNumbers(resolution)) {
                if (std::lround(dpi) > 0)
                    values.Resolutions.append(int32_t(std::lround(dpi)));
            }
        }
        // Sorted first, since std::unique drops equal neighbours only. Duplicates can arise when
        // listed fractions round to the same whole number.
        std::sort(values.Resolutions.begin(), values.Resolutions.end());
        values.Resolutions.erase(std::unique(values.Resolutions.begin(), values.Resolutions.end()),
                                 values.Resolutions.end());
    }

    if (const COption mode = FindOption(SANE_NAME_SCAN_MODE); mode.IsSettable()) {
        bool lineart = false, grey = false, colour = false;
        for (const QByteArray& value : ListedTexts(mode)) {
            const TModeKind kind = ClassifyMode(value);
            lineart |= kind == TModeKind::Lineart;
            grey |= kind == TModeKind::Grey;
            colour |= kind == TModeKind::Colour;
        }
        const COption depth = FindOption(SANE_NAME_BIT_DEPTH);
        // A device without a line-art mode can still give black and white through grey at one bit
        // a pixel. ApplyColourMode takes the same way, so the two must change together.
        const bool greyAtOneBit = grey && depth && ListedNumbers(depth).contains(1.0);
        if (lineart || greyAtOneBit)
            values.ColourModes.append(CM_BlackWhite);
        if (grey)
            values.ColourModes.append(CM_Grey);
        if (colour)
            values.ColourModes.append(CM_Colour);
    }

    if (const COption source = FindOption(SANE_NAME_SCAN_SOURCE); source.IsSettable()) {
        for (const QByteArray& value : ListedTexts(source)) {
            const TFeedKind kind = ClassifySource(value);
            values.Flatbed |= kind == TFeedKind::Flatbed;
            // A duplex value counts as a feeder as well. If it is the only feeder value,
            // ApplyPaperSource later refuses a single-sided scan.
            values.Feeder |= kind == TFeedKind::Feeder || kind == TFeedKind::Duplex;
            values.Duplex |= kind == TFeedKind::Duplex;
        }
    } else {
        // Without a source to choose, the device is taken to be a plain flatbed.
        values.Flatbed = true;
    }

    bool geometry = true;
    double maximumX = 0, maximumY = 0;
    for (const char* name : g_geometryOptions) {
        const COption option = FindOption(name);
        double minimum = 0, maximum = 0, quant = 0;
        // An area can be set only if all four edges are settable ranges in millimetres. One that
        // is not makes this false for good, and the device then offers just PS_Maximum.
        geometry = geometry && option.IsSettable() && option.Descriptor->unit == SANE_UNIT_MM &&
                   GetRange(option, minimum, maximum, quant);
        if (geometry && qstrcmp(name, SANE_NAME_SCAN_BR_X) == 0)
            maximumX = maximum;
        if (geometry && qstrcmp(name, SANE_NAME_SCAN_BR_Y) == 0)
            maximumY = maximum;
    }
    values.PaperSizes.append(PS_Maximum);
    if (geometry) {
        values.MaxArea = {0, 0, int32_t(maximumX * g_thousandthsPerMillimetre),
                          int32_t(maximumY * g_thousandthsPerMillimetre)};
        values.PaperSizes.append(StandardPaperSizesWithin(values.MaxArea.Width(), values.MaxArea.Height()));
        values.PaperSizes.append(PS_Custom);
    }

    values.BrightnessModes.append(BM_Default);
    double minimum = 0, maximum = 0, quant = 0;
    // A range whose limits are equal leaves nothing to adjust, and the mapping in Prepare needs a
    // real span.
    if (const COption brightness = FindOption(SANE_NAME_BRIGHTNESS);
        brightness.IsSettable() && GetRange(brightness, minimum, maximum, quant) && maximum > minimum)
        values.BrightnessModes.append(BM_Manual);
}

// Builds settings from the values the device holds at the time of the call, translated back from
// SANE's texts and numbers. Options that are missing or not settable leave the new object's own
// values in place.
CPtr<IScanSourceSettings> CSaneDevice::DefaultSettings() const
{
    CPtr<IScanSourceSettings> settings = MakeObject<CScanSourceSettings>();
    if (const COption resolution = FindOption(SANE_NAME_SCAN_RESOLUTION); resolution.IsSettable())
        settings->SetResolution(int32_t(std::lround(GetNumber(resolution))));
    if (const COption mode = FindOption(SANE_NAME_SCAN_MODE); mode.IsSettable()) {
        const COption depth = FindOption(SANE_NAME_BIT_DEPTH);
        const bool oneBit = depth.IsSettable() && GetNumber(depth) == 1;
        switch (ClassifyMode(GetText(mode))) {
        case TModeKind::Lineart:
            settings->SetColourMode(CM_BlackWhite);
            break;
        case TModeKind::Grey:
            // The reverse of the grey fallback in ApplyColourMode: grey at one bit a pixel is
            // reported as black and white.
            settings->SetColourMode(oneBit ? CM_BlackWhite : CM_Grey);
            break;
        case TModeKind::Colour:
            settings->SetColourMode(CM_Colour);
            break;
        // An unrecognised mode has no counterpart among the colour modes, so the settings keep the
        // value they were created with.
        case TModeKind::Other:
            break;
        }
    }
    const COption source = FindOption(SANE_NAME_SCAN_SOURCE);
    const bool feeder = source.IsSettable() && ClassifySource(GetText(source)) == TFeedKind::Feeder;
    settings->SetPaperSource(feeder || !m_capabilities.Flatbed ? PSRC_Feeder : PSRC_Flatbed);
    settings->SetPaperSizeCode(PS_Maximum);
    settings->SetArea(m_capabilities.MaxArea);
    return settings;
}

void CSaneDevice::ThrowNotSupported(const char* messageId, const CUnicodeString& parameter) const
{
    GenerateCheck(QString::fromLatin1(messageId), m_name, parameter);
}

// Works in two halves: checks that may throw without touching the device, then the changes in an
// order that lets later options see the effect of earlier ones. An option the device refuses in
// the second half still throws, and the options set before it stay changed until the next call
// restores them.
CScanPlan CSaneDevice::Prepare(const IScanSettings& settings)
{
    const CPtr<IScanSourceSettings> sourceSettings = settings.GetSourceSettings();
    PY_ASSERT(sourceSettings);
    const IScanSourceSettings& source = *sourceSettings;
    const CCapabilityValues& capabilities = m_capabilities;

    // Everything is checked before the first option changes.
    switch (settings.GetWindowMode()) {
    case WM_DriverWindow:
        ThrowNotSupported("ERR_SCANNER_NO_DRIVER_WINDOW");
    case WM_NativeProfile:
        // An empty profile asks for nothing and passes.
        if (!settings.GetNativeProfile().isEmpty())
            ThrowNotSupported("ERR_SCANNER_NO_DRIVER_WINDOW");
        break;
    case WM_OwnDialog:
        break;
    default:
        PY_INTERNAL_ERROR();
    }
    if (source.GetRotation() != 0)
        ThrowNotSupported("ERR_SCANNER_ROTATION_NOT_SUPPORTED", QString::number(source.GetRotation()));
    const int32_t colourMode = source.GetColourMode();
    if (colourMode != CM_DeviceDefault && !capabilities.ColourModes.contains(colourMode))
        ThrowNotSupported("ERR_SCANNER_COLOUR_MODE_NOT_SUPPORTED",
                          Messages::Text(colourMode == CM_BlackWhite ? QStringLiteral("MSG_SCANNER_BLACK_WHITE")
                                         : colourMode == CM_Grey     ? QStringLiteral("MSG_SCANNER_GREY")
                                         : colourMode == CM_Colour   ? QStringLiteral("MSG_SCANNER_COLOUR")
                                                                     : QString::number(colourMode)));
    const int32_t compression = source.GetCompression();
    const QList<int32_t> compressions =
        colourMode == CM_DeviceDefault ? QList<int32_t>{CO_None} : CompressionsOfColourMode(colourMode);
    if (!compressions.contains(compression))
        ThrowNotSupported("ERR_SCANNER_COMPRESSION_NOT_SUPPORTED", QString::number(compression));
    const int32_t brightnessMode = source.GetBrightnessSettings().GetMode();
    if (!capabilities.BrightnessModes.contains(brightnessMode))
        ThrowNotSupported(brightnessMode == BM_Automatic ? "ERR_SCANNER_AUTO_BRIGHTNESS_NOT_SUPPORTED"
                                                         : "ERR_SCANNER_BRIGHTNESS_NOT_SUPPORTED");
    // Any paper source but the feeder is the flatbed.
    const bool feeder = source.GetPaperSource() == PSRC_Feeder;
    if (feeder && !capabilities.Feeder)
        ThrowNotSupported("ERR_SCANNER_FEEDER_NOT_SUPPORTED");
    if (!feeder && !capabilities.Flatbed)
        ThrowNotSupported("ERR_SCANNER_FLATBED_NOT_SUPPORTED");
    // Duplex needs both the feeder as the chosen source and a device that has a duplex value.
    if (source.GetFeederSettings().GetDuplex() && (!feeder || !capabilities.Duplex))
        ThrowNotSupported("ERR_SCANNER_DUPLEX_NOT_SUPPORTED");
    const int32_t resolution = source.GetResolution();
    // Zero means no request: the device's remembered resolution stays in force.
    if (resolution != 0) {
        const COption option = FindOption(SANE_NAME_SCAN_RESOLUTION);
        double minimum = 0, maximum = 0, quant = 0;
        bool allowed = false;
        if (option.IsSettable()) {
            // The check asks the device's range, not the list of offered resolutions. With 50 to
            // 1200 in steps of 25, 350 is accepted although it is not among the standard ones.
            if (GetRange(option, minimum, maximum, quant))
                allowed = resolution >= minimum && resolution <= maximum &&
                          (quant <= 0 || std::fabs(std::remainder(resolution - minimum, quant)) < 1e-6);
            else
                allowed = ListedNumbers(option).contains(double(resolution));
        }
        if (!allowed)
            ThrowNotSupported("ERR_SCANNER_RESOLUTION_NOT_SUPPORTED", QString::number(resolution));
    }
    CArea area = capabilities.MaxArea;
    const int32_t paperSize = source.GetPaperSizeCode();
    if (paperSize != PS_Maximum && paperSize != 0) {
        area = source.GetArea();
        int32_t width = 0, height = 0;
        // An area given in the settings wins over the size of the code. PS_Custom has no size in
        // the table, so with an empty area it is refused below.
        if (area.IsEmpty() && GetStandardPaperSize(paperSize, width, height))
            area = {0, 0, width, height};
        // An area reaching beyond the device is cut to it; one that lies outside it is refused.
        if (area.IsEmpty() || area.Left < 0 || area.Top < 0 || area.Left >= capabilities.MaxArea.Right ||
            area.Top >= capabilities.MaxArea.Bottom)
            ThrowNotSupported("ERR_SCANNER_AREA_NOT_SUPPORTED");
    }

    // Removes what an earlier scan has set, so that requests left at their default really get the
    // device's values. Source and mode follow first, because the limits of the remaining options
    // may depend on them.
    RestoreDefaults();
    CScanPlan plan;
    ApplyPaperSource(source);
    ApplyColourMode(colourMode);
    if (resolution != 0)
        SetNumber(FindOption(SANE_NAME_SCAN_RESOLUTION), resolution);
    if (!area.IsEmpty()) {
        // The bottom-right corner first: the top-left one may lie beyond the device's default corner.
        const double edges[] = {area.Right / g_thousandthsPerMillimetre, area.Bottom / g_thousandthsPerMillimetre,
                                area.Left / g_thousandthsPerMillimetre, area.Top / g_thousandthsPerMillimetre};
        const char* const names[] = {SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y, SANE_NAME_SCAN_TL_X,
                                     SANE_NAME_SCAN_TL_Y};
        for (int i = 0; i < 4; ++i) {
            const COption option = FindOption(names[i]);
            double minimum = 0, maximum = 0, quant = 0;
            GetRange(option, minimum, maximum, quant);
            // This does the cutting: a bottom edge of 14000 is 355.6 mm and becomes 297 on a
            // device that ends there.
            SetNumber(option, std::clamp(edges[i], minimum, maximum));
        }
    }
    if (brightnessMode == BM_Manual) {
        const COption option = FindOption(SANE_NAME_BRIGHTNESS);
        double minimum = 0, maximum = 0, quant = 0;
        GetRange(option, minimum, maximum, quant);
        const int32_t value = std::clamp(source.GetBrightnessSettings().GetValue(), -1000, 1000);
        // Maps -1000 to 1000 linearly onto the device's range. For a range of -100 to 100, 500
        // gives -100 + 0.75 * 200 = 50, and 0 gives the middle.
        SetNumber(option, minimum + (value + 1000) / 2000.0 * (maximum - minimum));
    }

    plan.Feeder = feeder;
    plan.MultiPage = settings.GetMultiPage();
    plan.Pause = source.GetFeederSettings().GetPauseMode() == PM_Pause;
    // Negative pauses count as none.
    plan.PauseSeconds = std::max(0, source.GetFeederSettings().GetPauseValue());
    plan.Compression = compression;
    // Read back instead of copied from the request, since the device may have adjusted the value,
    // and a request of 0 names none.
    if (const COption option = FindOption(SANE_NAME_SCAN_RESOLUTION); option.IsSettable())
        plan.Resolution = int32_t(std::lround(GetNumber(option)));
    return plan;
}

// Back to the values the device had when it was opened; a value it no longer takes is left as it is.
void CSaneDevice::RestoreDefaults()
{
    for (const auto& [name, value] : m_defaults) {
        const COption option = FindOption(name.constData());
        // An empty value comes from a read that failed when the device was opened, so there is
        // nothing to put back.
        if (option.IsSettable() && !value.isEmpty()) {
            // The library takes a writable buffer and may change it; the copy keeps the remembered
            // value intact for the next scan. The direct call, unlike SetRaw, lets a refusal pass
            // without an exception.
            QByteArray copy = value;
            sane_control_option(m_handle, option.Index, SANE_ACTION_SET_VALUE, copy.data(), nullptr);
        }
    }
}

void CSaneDevice::ApplyPaperSource(const IScanSourceSettings& settings)
{
    const COption source = FindOption(SANE_NAME_SCAN_SOURCE);
    // Nothing to select. ReadCapabilities reports such a device as flatbed only, so Prepare has
    // already turned down a feeder request.
    if (!source.IsSettable())
        return;
    const bool feeder = settings.GetPaperSource() == PSRC_Feeder;
    const TFeedKind wanted = !feeder                                    ? TFeedKind::Flatbed
                             : settings.GetFeederSettings().GetDuplex() ? TFeedKind::Duplex
                                                                        : TFeedKind::Feeder;
    for (const QByteArray& value : ListedTexts(source)) {
        // The first value of the wanted kind in the device's own order is taken.
        if (ClassifySource(value) == wanted) {
            SetText(source, value);
            return;
        }
    }
    // A device whose only feeder value scans both sides.
    if (wanted == TFeedKind::Feeder) {
        for (const QByteArray& value : ListedTexts(source)) {
            if (ClassifySource(value) == TFeedKind::Duplex)
                ThrowNotSupported("ERR_SCANNER_SIMPLEX_NOT_SUPPORTED");
        }
    }
    // Prepare has checked the source against the capabilities, so finding no value here means that
    // the device's list no longer agrees with them.
    PY_INTERNAL_ERROR();
}

void CSaneDevice::ApplyColourMode(int32_t colourMode)
{
    // The mode put back by RestoreDefaults stays.
    if (colourMode == CM_DeviceDefault)
        return;
    const COption mode = FindOption(SANE_NAME_SCAN_MODE);
    const QList<QByteArray> values = ListedTexts(mode);
    // Gives the first listed text of the kind, or an empty one if there is none; the device must
    // be sent its own spelling.
    auto find = [&](TModeKind kind) -> QByteArray {
        for (const QByteArray& value : values) {
            if (ClassifyMode(value) == kind)
                return value;
        }
        return {};
    };
    QByteArray value;
    int depth = 8;
    if (colourMode == CM_BlackWhite) {
        value = find(TModeKind::Lineart);
        depth = 1;
        // Line art is preferred; grey serves only where it is missing, and then relies on the
        // depth of 1 set below.
        if (value.isEmpty())
            value = find(TModeKind::Grey);
    } else {
        value = find(colourMode == CM_Grey ? TModeKind::Grey : TModeKind::Colour);
    }
    PY_ASSERT(!value.isEmpty());
    // The mode goes before the depth, whose option is looked up afterwards because a change of
    // mode can switch it on or off.
    SetText(mode, value);
    // Black and white through grey needs one bit a pixel; grey and colour take eight where the device
    // offers a choice.
    if (const COption option = FindOption(SANE_NAME_BIT_DEPTH);
        option.IsSettable() && ListedNumbers(option).contains(double(depth)))
        SetNumber(option, depth);
}
} // namespace Imbrel
