#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/Serializable.h"
#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

// A list of named values that components exchange by class name ("Properties.StandalonePropertySet").
// Each value is an object of a registered class and travels through the archive by its class name; a
// value whose class this process does not know is kept as its class name and bytes and written back
// unchanged.
class IPropertySet : public ISerializable
{
public:
    // The value of the property, or null when there is none or its class is unknown here.
    virtual const IObject* GetProperty(const CUnicodeString& name) const = 0;
    virtual IObject* GetProperty(const CUnicodeString& name) = 0;
    // True, with the class name and bytes, only for a value whose class is unknown here.
    virtual bool GetAbsentClassProperty(const CUnicodeString& name, CUnicodeString& className,
                                        QByteArray& bytes) const = 0;
    // Replaces the value in place, or appends a new property; a null value removes the property. An empty
    // name is an internal error.
    virtual void SetProperty(const CUnicodeString& name, IObject* value) = 0;
    virtual bool HasProperties() const = 0;
    // Empties the array and fills it with the names in order.
    virtual void GetPropertyNames(CArray<CUnicodeString>& names) const = 0;
    // Makes this set a deep copy of the other; values of classes without a registered name are dropped.
    virtual void CopyFrom(const IPropertySet* other) = 0;
    virtual void RemoveAll() = 0;
};

class CPropertySetImpl : public IPropertySet
{
public:
    const IObject* GetProperty(const CUnicodeString& name) const override;
    IObject* GetProperty(const CUnicodeString& name) override;
    bool GetAbsentClassProperty(const CUnicodeString& name, CUnicodeString& className,
                                QByteArray& bytes) const override;
    void SetProperty(const CUnicodeString& name, IObject* value) override;
    bool HasProperties() const override;
    void GetPropertyNames(CArray<CUnicodeString>& names) const override;
    void CopyFrom(const IPropertySet* other) override;
    void RemoveAll() override;

    // Version 1: for each property its name, its class name (narrow), the count of its bytes and the bytes;
    // an empty name ends the list. Version 0 (read only) names classes by a one-byte identifier.
    void Serialize(CArchive& archive) override;

    // The value of a property whose class is unknown in this process: its bytes exactly as read.
    class CAbsentClassValue : public virtual IObject
    {
    public:
        CAbsentClassValue(const CUnicodeString& className, const QByteArray& bytes)
            : m_className(className), m_bytes(bytes)
        {
        }
        const CUnicodeString& GetClassName() const { return m_className; }
        const QByteArray& GetBytes() const { return m_bytes; }

    private:
        CUnicodeString m_className;
        QByteArray m_bytes;
    };

private:
    struct CItem
    {
        CUnicodeString name;
        CPtr<IObject> value;
    };

    int32_t Find(const CUnicodeString& name) const;
    void Store(CArchive& archive) const;
    void Load(CArchive& archive);

    CArray<CItem> m_items;
};

class CStandalonePropertySet : public CPropertySetImpl
{
public:
    CUnicodeString GetClassName() const override;
};

// Registers "Properties.StandalonePropertySet" and "Properties.BinaryProperty" with the object factory,
// each unless a class of that name is registered already.
void RegisterPropertyClasses();
