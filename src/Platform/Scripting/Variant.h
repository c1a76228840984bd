#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstdint>
#include <memory>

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
    // (kept as a double rounded to four decimals).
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

// One script value. Cheap to copy: strings and arrays are shared. A by-reference value points at a
// variable that the caller keeps alive for the call.
class CVariant
{
public:
    CVariant() = default;
    CVariant(bool value) : m_type(VarType::Boolean) { m_number.b = value; }
    CVariant(int32_t value) : m_type(VarType::I4) { m_number.i = value; }
    CVariant(double value) : m_type(VarType::Double) { m_number.d = value; }
    CVariant(const CUnicodeString& value) : m_type(VarType::String), m_string(value) {}
    CVariant(const char16_t* value) : CVariant(QString::fromUtf16(value)) {}
    CVariant(const CPtr<IObject>& value) : m_type(VarType::Object), m_object(value) {}
    template <class T, class = std::enable_if_t<std::is_convertible_v<T*, IObject*>>>
    CVariant(const CPtr<T>& value) : CVariant(CPtr<IObject>(value.Get()))
    {
    }
    CVariant(QList<CVariant> elements);

    static CVariant Null();
    static CVariant Integer(VarType type, int64_t value);
    // A date as days since 30 December 1899, the time of day as the fraction.
    static CVariant Date(double days);
    // A Single or Currency value; raises DISP_E_OVERFLOW when the number does not fit the type.
    static CVariant Real(VarType type, double value);
    static CVariant Ref(CVariant* target);

    VarType Type() const { return m_type; }
    bool IsEmpty() const { return m_type == VarType::Empty; }
    bool IsNull() const { return m_type == VarType::Null; }
    bool IsInteger() const;
    // The value behind any number of by-reference steps.
    const CVariant& Deref() const;
    CVariant* RefTarget() const { return m_type == VarType::ByRef ? m_number.ref : nullptr; }

    // The stored value of the type the variant has; no conversion (a wrong type gives the zero value).
    bool BoolValue() const { return m_type == VarType::Boolean && m_number.b; }
    int64_t IntValue() const { return IsInteger() ? m_number.i : 0; }
    double DoubleValue() const
    {
        return (m_type == VarType::Double || m_type == VarType::Date || m_type == VarType::Single ||
                m_type == VarType::Currency)
                   ? m_number.d
                   : 0;
    }
    const CUnicodeString& StringValue() const { return m_string; }
    const CPtr<IObject>& ObjectValue() const { return m_object; }
    const QList<CVariant>& ArrayValue() const;

    // The value converted to another type by the conversion rules of script values; a value that does
    // not convert raises DISP_E_TYPEMISMATCH, one out of range DISP_E_OVERFLOW (as COM exceptions).
    CVariant ChangeType(VarType type, uint16_t flags = 0) const;

    // Same type and value (objects: the same object; arrays: equal elements).
    friend bool operator==(const CVariant& a, const CVariant& b);

private:
    VarType m_type = VarType::Empty;
    union {
        bool b;
        int64_t i;
        double d;
        CVariant* ref;
    } m_number{.i = 0};
    CUnicodeString m_string;
    CPtr<IObject> m_object;
    std::shared_ptr<const QList<CVariant>> m_array;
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
