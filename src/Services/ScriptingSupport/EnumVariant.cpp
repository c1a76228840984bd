/*
 * Turns a list of objects, texts or bytes into an enumerator for scripts. The elements become
 * CVariants up front and are moved into the enumerator, so it doesn't follow later additions to
 * the list.
 */
#include "Services/ScriptingSupport/EnumVariant.h"

CPtr<IEnumVARIANT> MakeObjectEnum(const QList<CPtr<IDispatch>>& objects)
{
    QList<CVariant> elements;
    elements.reserve(objects.size());
    for (const CPtr<IDispatch>& object : objects)
        elements.append(CVariant(object));
    return MakeObject<CEnumVARIANT>(std::move(elements));
}

CPtr<IEnumVARIANT> MakeStringEnum(const QStringList& texts)
{
    QList<CVariant> elements;
    elements.reserve(texts.size());
    for (const QString& text : texts)
        elements.append(CVariant(text));
    return MakeObject<CEnumVARIANT>(std::move(elements));
}

CPtr<IEnumVARIANT> MakeByteEnum(const QByteArray& bytes)
{
    QList<CVariant> elements;
    elements.reserve(bytes.size());
    // Where char is unsigned, the cast still turns 0xFF into -1.
    for (const char byte : bytes)
        elements.append(CVariant::Integer(VarType::I1, int8_t(byte)));
    return MakeObject<CEnumVARIANT>(std::move(elements));
}
