#pragma once

#include <concepts>
#include <utility>

// A value that an item's element in the workspace file holds; Owner is the item class whose serializer
// writes it. Anyone may read it; every change goes through the value, which gives the item its modified
// mark, so that no change can miss the next save. Only the owner reaches the stored value without a mark,
// for its serializer.
template <class T, class Owner>
class CItemValue
{
    friend Owner;

public:
    CItemValue(Owner& item, T value) : m_item(item), m_value(std::move(value)) {}
    explicit CItemValue(Owner& item) : m_item(item), m_value() {}
    CItemValue(const CItemValue&) = delete;
    CItemValue& operator=(const CItemValue&) = delete;

    // The item is marked when the value differs from the present one (always, for a type that cannot
    // be compared).
    CItemValue& operator=(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (value == m_value)
                return *this;
        }
        m_value = std::move(value);
        m_item.Modified = true;
        return *this;
    }

    // Changes the value in place and marks the item.
    template <class Edit>
    void Change(const Edit& edit)
    {
        edit(m_value);
        m_item.Modified = true;
    }

    const T& Get() const { return m_value; }
    operator const T&() const { return m_value; }
    const T* operator->() const { return &m_value; }
    // Lists are read as lists.
    template <class Index>
    decltype(auto) operator[](Index index) const requires requires(const T& value)
    {
        value[index];
    }
    {
        return m_value[index];
    }
    auto begin() const requires requires(const T& value) { value.begin(); }
    {
        return m_value.begin();
    }
    auto end() const requires requires(const T& value) { value.end(); }
    {
        return m_value.end();
    }
    friend bool operator==(const CItemValue& left, const CItemValue& right) requires std::equality_comparable<T>
    {
        return left.m_value == right.m_value;
    }

private:
    // The stored value, for the owner's serializer.
    T& Stored() { return m_value; }

    Owner& m_item;
    T m_value;
};
