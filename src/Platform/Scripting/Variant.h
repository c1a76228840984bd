#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// The types a script value can have. Object holds any counted object: a dispatch object, an enumerator.
enum class VarType : uint8_t
{
    Empty,
    Null,
    Boolean,
    I1,
    UI1,
    I2,
    I4,
    I8,
    // A single-precision number (kept as a double that holds a float's value) and a currency amount
    // (kept as a 64-bit count of ten-thousandths).
    Single,
    Currency,
    Double,
    Date,
    String,
    Object,
    Array,
    ByRef,
    // In a member's declaration only: the argument is passed as it comes, without conversion.
    Variant,
};

// Flags of ChangeType.
enum VariantChangeFlags : uint16_t
{
    // Booleans become and are read from the words "True" and "False" instead of -1 and 0.
    VARIANT_ALPHABOOL = 0x2,
};

inline constexpr int16_t VARIANT_TRUE = -1;
inline constexpr int16_t VARIANT_FALSE = 0;

// One script value. Cheap to copy: strings and arrays are shared, numbers are stored in the value itself.
// A by-reference value points at a variable that the caller keeps alive for the call.
class CVariant
{
public:
    CVariant() noexcept {}
    CVariant(bool value) noexcept : m_type(VarType::Boolean) { m_value.b = value; }
    CVariant(int32_t value) noexcept : m_type(VarType::I4) { m_value.i = value; }
    CVariant(double value) noexcept : m_type(VarType::Double) { m_value.d = value; }
    CVariant(const CUnicodeString& value) : m_type(VarType::String) { new (&m_value.string) CUnicodeString(value); }
    CVariant(CUnicodeString&& value) noexcept : m_type(VarType::String)
    {
        new (&m_value.string) CUnicodeString(std::move(value));
    }
    CVariant(const char16_t* value) : CVariant(QString::fromUtf16(value)) {}
    CVariant(const CPtr<IObject>& value) noexcept : m_type(VarType::Object)
    {
        new (&m_value.object) CPtr<IObject>(value);
    }
    CVariant(CPtr<IObject>&& value) noexcept : m_type(VarType::Object)
    {
        new (&m_value.object) CPtr<IObject>(std::move(value));
    }
    template <class T, class = std::enable_if_t<std::is_convertible_v<T*, IObject*>>>
    CVariant(const CPtr<T>& value) : CVariant(CPtr<IObject>(value.Get()))
    {
    }
    CVariant(QList<CVariant> elements);

    CVariant(const CVariant& other) : m_type(other.m_type), m_halfLast(other.m_halfLast)
    {
        if (IsShared(m_type))
            CopyShared(other);
        else
            m_value.i = other.m_value.i;
    }
    // The value moves; a shared one leaves the source of its type, empty (a null text, Nothing).
    CVariant(CVariant&& other) noexcept : m_type(other.m_type), m_halfLast(other.m_halfLast)
    {
        if (IsShared(m_type))
            MoveShared(other);
        else
            m_value.i = other.m_value.i;
    }
    // The new value is complete before the old one goes, whose release may run code that reads it.
    CVariant& operator=(const CVariant& other)
    {
        if (!IsShared(m_type) && !IsShared(other.m_type)) {
            m_type = other.m_type;
            m_value.i = other.m_value.i;
            return *this;
        }
        CVariant copy(other);
        Replace(std::move(copy));
        return *this;
    }
    CVariant& operator=(CVariant&& other) noexcept
    {
        if (!IsShared(m_type) && !IsShared(other.m_type)) {
            m_type = other.m_type;
            m_value.i = other.m_value.i;
            return *this;
        }
        if (this != &other)
            Replace(std::move(other));
        return *this;
    }
    ~CVariant()
    {
        if (IsShared(m_type))
            DestroyShared();
    }

    // Makes the value an Integer or Long that the caller knows fits the type.
    void SetInteger(VarType type, int32_t value)
    {
        if (IsShared(m_type)) {
            *this = Integer(type, value);
            return;
        }
        m_type = type;
        m_value.i = value;
    }

    static CVariant Null()
    {
        CVariant value;
        value.m_type = VarType::Null;
        return value;
    }
    static CVariant Integer(VarType type, int64_t value)
    {
        // The common Integers and Longs need no check.
        if (!(type == VarType::I2 && value >= -32768 && value <= 32767) && type != VarType::I8 &&
            !(type == VarType::I4 && value == int64_t(int32_t(value))))
            CheckInteger(type, value);
        CVariant result;
        result.m_type = type;
        result.m_value.i = value;
        return result;
    }
    // A date as days since 30 December 1899, the time of day as the fraction.
    static CVariant Date(double days)
    {
        CVariant value;
        value.m_type = VarType::Date;
        value.m_value.d = days;
        return value;
    }
    // A Single or Currency value; raises DISP_E_OVERFLOW when the number does not fit the type.
    static CVariant Real(VarType type, double value);
    // A currency amount of so many ten-thousandths.
    static CVariant Currency(int64_t tenThousandths)
    {
        CVariant result;
        result.m_type = VarType::Currency;
        result.m_value.i = tenThousandths;
        return result;
    }
    static constexpr int64_t kCurrencyScale = 10000;
    static CVariant Ref(CVariant* target)
    {
        if (!target)
            NoRefTarget();
        CVariant value;
        value.m_type = VarType::ByRef;
        value.m_value.ref = target;
        return value;
    }
    // A text of bytes, two to a character with the first the low one; of an odd count the last character
    // holds one byte.
    static CVariant Bytes(const QByteArray& bytes);

    VarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == VarType::Empty; }
    bool IsNull() const { return m_type == VarType::Null; }
    bool IsInteger() const { return m_type >= VarType::I1 && m_type <= VarType::I8; }
    // The value behind any number of by-reference steps.
    const CVariant& Deref() const
    {
        const CVariant* value = this;
        while (value->m_type == VarType::ByRef)
            value = value->m_value.ref;
        return *value;
    }
    CVariant* RefTarget() const { return m_type == VarType::ByRef ? m_value.ref : nullptr; }

    // The stored value of the type the variant has; no conversion (a wrong type gives the zero value).
    bool BoolValue() const { return m_type == VarType::Boolean && m_value.b; }
    int64_t IntValue() const { return IsInteger() ? m_value.i : 0; }
    // The same of a variant that the caller knows to hold an integer, without looking at its type.
    int64_t KnownIntValue() const { return m_value.i; }
    double DoubleValue() const
    {
        if (m_type == VarType::Currency)
            return double(m_value.i) / double(kCurrencyScale);
        return m_type >= VarType::Single && m_type <= VarType::Date ? m_value.d : 0;
    }
    // A currency amount in ten-thousandths.
    int64_t CurrencyValue() const { return m_type == VarType::Currency ? m_value.i : 0; }
    const CUnicodeString& StringValue() const { return m_type == VarType::String ? m_value.string : s_noString; }
    // A text's bytes (two a character, the low one first) and whether the last character holds one only.
    QByteArray StringBytes() const;
    bool HasHalfCharacter() const { return m_type == VarType::String && m_halfLast; }
    const CPtr<IObject>& ObjectValue() const { return m_type == VarType::Object ? m_value.object : s_noObject; }
    const QList<CVariant>& ArrayValue() const;

    // The value converted to another type by the conversion rules of script values; a value that does
    // not convert raises DISP_E_TYPEMISMATCH, one out of range DISP_E_OVERFLOW (as COM exceptions).
    CVariant ChangeType(VarType type, uint16_t flags = 0) const;

    // Same type and value (objects: the same object; arrays: equal elements).
    friend bool operator==(const CVariant& a, const CVariant& b);

private:
    // The types whose value is a counted one kept beside the number: texts, objects and arrays.
    static constexpr bool IsShared(VarType type) { return type >= VarType::String && type <= VarType::Array; }
    static void CheckInteger(VarType type, int64_t value);
    [[noreturn]] static void NoRefTarget();
    void CopyShared(const CVariant& other);
    void MoveShared(CVariant& other) noexcept;
    void DestroyShared() noexcept;
    // Takes the other's value; the old one is released last.
    void Replace(CVariant&& other) noexcept;

    static const CUnicodeString s_noString;
    static const CPtr<IObject> s_noObject;

    VarType m_type = VarType::Empty;
    // A text of an odd number of bytes.
    bool m_halfLast = false;
    union Value
    {
        Value() noexcept : i(0) {}
        ~Value() {}
        bool b;
        int64_t i;
        double d;
        CVariant* ref;
        CUnicodeString string;
        CPtr<IObject> object;
        std::shared_ptr<const QList<CVariant>> array;
    } m_value;
};

class QDateTime;
// A date value and the local date and time it stands for.
double OleDateFromDateTime(const QDateTime& local);
QDateTime DateTimeFromOleDate(double days);

// The conversions that script-visible members use on their arguments; they never change the argument.
CUnicodeString VariantToString(const CVariant& value);
// Accepts the words True and False (any case) besides numbers and texts of numbers (true unless 0).
bool VariantToBool(const CVariant& value);
int32_t VariantToInt(const CVariant& value);
