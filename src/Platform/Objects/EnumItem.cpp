/*
 * Translates between enumeration values and names by scanning a table from its first line until
 * the null name, so the earliest match wins when values or names repeat. Name lookup tries a plain
 * ASCII comparison first and leaves other text to Qt.
 */
#include "Platform/Objects/EnumItem.h"

#include "Platform/Objects/Exceptions.h"

#include <QAnyStringView>
#include <QUtf8StringView>

#include <optional>

CUnicodeString GetEnumName(int32_t value, const CEnumItem* table)
{
    PY_ASSERT(table);
    for (const CEnumItem* item = table; item->Name; ++item) {
        if (item->Value == value)
            return QString::fromUtf8(item->Name);
    }
    PY_INTERNAL_ERROR();
}

namespace
{
char16_t Unit(QChar c)
{
    return c.unicode();
}
char16_t Unit(QLatin1Char c)
{
    return c.unicode();
}
char16_t Unit(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t AsciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

// Equal without regard to case. Nearly every text is plain ASCII and is compared where it lies.
bool EqualIgnoringCase(QAnyStringView text, const char* name)
{
    // Gives no result as soon as either side shows a unit from 0x80 up; the whole comparison is
    // then repeated by Qt with Unicode case rules.
    const std::optional<bool> ascii = text.visit([name](auto view) -> std::optional<bool> {
        qsizetype i = 0;
        for (; i < view.size(); ++i) {
            const char16_t a = Unit(view[i]);
            const char16_t b = Unit(name[i]);
            if (a >= 0x80 || b >= 0x80)
                return std::nullopt;
            // The name's terminator ends the loop here when the text is longer, so the name is
            // never read past its end.
            if (b == 0 || AsciiLower(a) != AsciiLower(b))
                return false;
        }
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return std::nullopt;
        // A text that is only a prefix fails: "FT" against "FTP" stops at 'P'.
        return name[i] == '\0';
    });
    return ascii ? *ascii : QAnyStringView::compare(text, QUtf8StringView(name), Qt::CaseInsensitive) == 0;
}
} // namespace

bool GetEnumValue(QAnyStringView name, const CEnumItem* table, int32_t& value)
{
    PY_ASSERT(table);
    for (const CEnumItem* item = table; item->Name; ++item) {
        if (EqualIgnoringCase(name, item->Name)) {
            value = item->Value;
            return true;
        }
    }
    return false;
}
