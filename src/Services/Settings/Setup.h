#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/EnumItem.h"
#include "Platform/Objects/SetupBase.h"
#include "Platform/Objects/Time.h"
#include "Services/Settings/ReBarBandPosition.h"
#include "Services/Settings/SettingList.h"

#include <QMutexLocker>
#include <QRect>

#include <cstdint>
#include <optional>

// The text form of each type of setting value. FromString gives nothing for a text that does not convert.
template <class T>
struct CSetupText;

template <>
struct CSetupText<CUnicodeString>
{
    static CUnicodeString ToString(const CUnicodeString& value) { return value; }
    static std::optional<CUnicodeString> FromString(const CUnicodeString& text) { return text; }
};

template <>
struct CSetupText<bool>
{
    static CUnicodeString ToString(bool value);
    static std::optional<bool> FromString(const CUnicodeString& text);
};

template <>
struct CSetupText<int32_t>
{
    static CUnicodeString ToString(int32_t value);
    static std::optional<int32_t> FromString(const CUnicodeString& text);
};

template <>
struct CSetupText<uint32_t>
{
    static CUnicodeString ToString(uint32_t value);
    static std::optional<uint32_t> FromString(const CUnicodeString& text);
};

template <>
struct CSetupText<CTime>
{
    static CUnicodeString ToString(const CTime& value);
    static std::optional<CTime> FromString(const CUnicodeString& text);
};

// A rectangle as "left top right bottom", right and bottom lying just outside it.
template <>
struct CSetupText<QRect>
{
    static CUnicodeString ToString(const QRect& value);
    static std::optional<QRect> FromString(const CUnicodeString& text);
};

template <>
struct CSetupText<CReBarBandPosition>
{
    static CUnicodeString ToString(const CReBarBandPosition& value) { return value.ToString(); }
    static std::optional<CReBarBandPosition> FromString(const CUnicodeString& text)
    {
        return CReBarBandPosition::FromString(text);
    }
};

// A typed setting: a section, a value name and a default. Get gives the stored value, or the default
// when the value is absent or its text does not convert; Set stores the value's text.
template <class T>
class CSetup : public CSetupBase
{
public:
    CSetup(const CUnicodeString& section, const CUnicodeString& valueName, const T& defaultValue)
        : CSetupBase(section, valueName), m_default(defaultValue)
    {
    }

    CUnicodeString GetDefaultString() const override { return ToString(m_default); }
    virtual T Get() const { return FromString(GetString()); }
    virtual void Set(const T& value) const { SetString(ToString(value)); }

    virtual T FromString(const CUnicodeString& text) const
    {
        std::optional<T> value = CSetupText<T>::FromString(text);
        return value ? *std::move(value) : m_default;
    }
    virtual CUnicodeString ToString(const T& value) const { return CSetupText<T>::ToString(value); }
    const T& GetDefault() const { return m_default; }

private:
    T m_default;
};

// A setting read once and then answered from memory; every Set writes through. A change made outside this
// object is not seen by it for the rest of the run.
template <class T>
class CCacheSetup : public CSetup<T>
{
public:
    using CSetup<T>::CSetup;

    T Get() const override
    {
        QMutexLocker lock(&cacheSetupSection);
        if (m_generation != GetCachedSettingsGeneration()) {
            m_cached = CSetup<T>::Get();
            m_generation = GetCachedSettingsGeneration();
        }
        return m_cached;
    }

    void Set(const T& value) const override
    {
        QMutexLocker lock(&cacheSetupSection);
        m_cached = value;
        m_generation = GetCachedSettingsGeneration();
        CSetup<T>::Set(m_cached);
    }

private:
    mutable T m_cached{};
    // The generation of the cached value; 0 until it is read or stored.
    mutable uint64_t m_generation = 0;
};

// A cached enumeration stored by the name that its table gives the value; a stored name missing from the
// table gives the default, and a value missing from it is an internal error when stored.
class CCacheSetupEnum : public CCacheSetup<int32_t>
{
public:
    CCacheSetupEnum(const CUnicodeString& section, const CUnicodeString& valueName, int32_t defaultValue,
                    const CEnumItem* table)
        : CCacheSetup<int32_t>(section, valueName, defaultValue), m_table(table)
    {
    }

    int32_t FromString(const CUnicodeString& text) const override
    {
        int32_t value = 0;
        return GetEnumValue(text, m_table, value) ? value : GetDefault();
    }
    CUnicodeString ToString(const int32_t& value) const override { return GetEnumName(value, m_table); }

private:
    const CEnumItem* m_table;
};

// A list setting over an array (CArray<CUnicodeString>, CArray<int32_t>, CArray<CReBarBandPosition>),
// stored in the list text form; its default is the empty list. A stored text of which any element does
// not convert gives the empty list.
template <class A>
class CSetupArray : public CSetupBase
{
public:
    using Element = typename A::value_type;

    CSetupArray(const CUnicodeString& section, const CUnicodeString& valueName) : CSetupBase(section, valueName) {}

    // Empties the caller's list and fills it.
    virtual void Get(A& list) const { FromString(GetString(), list); }
    virtual void Set(const A& list) const { SetString(ToString(list)); }

    void FromString(const CUnicodeString& text, A& list) const
    {
        list.DeleteAt(0, list.GetSize());
        const std::optional<QStringList> items = SplitSettingList(text);
        if (!items)
            return;
        for (const QString& item : *items) {
            std::optional<Element> element = CSetupText<Element>::FromString(item);
            if (!element) {
                list.DeleteAt(0, list.GetSize());
                return;
            }
            list.Add(*std::move(element));
        }
    }

    CUnicodeString ToString(const A& list) const
    {
        QStringList items;
        for (const Element& element : list)
            items << CSetupText<Element>::ToString(element);
        return JoinSettingList(items);
    }
};

// A list setting read once and answered from memory, writing through on every Set.
template <class A>
class CCacheSetupArray : public CSetupArray<A>
{
public:
    using CSetupArray<A>::CSetupArray;

    void Get(A& list) const override
    {
        QMutexLocker lock(&cacheSetupSection);
        if (m_generation != GetCachedSettingsGeneration()) {
            CSetupArray<A>::Get(m_cached);
            m_generation = GetCachedSettingsGeneration();
        }
        list = m_cached;
    }

    void Set(const A& list) const override
    {
        QMutexLocker lock(&cacheSetupSection);
        m_cached = list;
        m_generation = GetCachedSettingsGeneration();
        CSetupArray<A>::Set(m_cached);
    }

private:
    mutable A m_cached;
    // The generation of the cached list; 0 until it is read or stored.
    mutable uint64_t m_generation = 0;
};
