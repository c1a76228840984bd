#include "Platform/Scripting/JScriptBridge.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/JScriptEngine.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/ScriptingObjects.h"

#include <QJSEngine>
#include <QJSValueIterator>

using namespace Qt::StringLiterals;

CDispatchHolder::CDispatchHolder(CJScriptEngine& engine, const CPtr<IDispatch>& object)
    : m_engine(engine), m_object(object)
{
}

QJSValue CDispatchHolder::find(const QString& name)
{
    try {
        const DISPID id = m_object->GetIDOfName(name);
        if (id == DISPID_UNKNOWN)
            return QJSValue(QJSValue::NullValue);
        QJSValue entry = m_engine.Engine().newArray(2);
        entry.setProperty(0, id);
        entry.setProperty(1, m_object->IsPropertyRead(id));
        return entry;
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
    }
    return {};
}

QJSValue CDispatchHolder::Invoke(int id, uint16_t flags, QList<CVariant>& args)
{
    try {
        return m_engine.ToScript(m_object->Invoke(id, flags, args));
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
    }
    return {};
}

QJSValue CDispatchHolder::get(int id)
{
    QList<CVariant> args;
    return Invoke(id, DISPATCH_PROPERTYGET, args);
}

void CDispatchHolder::put(int id, const QJSValue& value)
{
    QList<CVariant> args;
    try {
        args.append(m_engine.FromScript(value));
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
        return;
    }
    Invoke(id, DISPATCH_PROPERTYPUT, args);
}

QJSValue CDispatchHolder::call(int id, const QJSValue& args)
{
    QList<CVariant> values;
    try {
        const int count = args.property(u"length"_s).toInt();
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(m_engine.FromScript(args.property(quint32(i))));
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
        return {};
    }
    return Invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, values);
}

void CDispatchHolder::missing(const QString& name)
{
    try {
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND, name);
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
    }
}

QJSValue CDispatchHolder::items()
{
    try {
        const CVariant enumerator = m_object->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
        auto* elements = dynamic_cast<IEnumVARIANT*>(enumerator.Deref().ObjectValue().Get());
        if (!elements)
            ThrowDispatchError(HResult::DISP_E_TYPEMISMATCH);
        QList<CVariant> all;
        while (elements->Next(64, all)) {
        }
        QJSValue array = m_engine.Engine().newArray(uint(all.size()));
        for (qsizetype i = 0; i < all.size(); ++i)
            array.setProperty(quint32(i), m_engine.ToScript(all[i]));
        return array;
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
    }
    return {};
}

QJSValue CDispatchHolder::value()
{
    try {
        return m_engine.ToScript(CVariant(CPtr<IObject>(m_object.Get())).ChangeType(VarType::String));
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
    }
    return {};
}

QJSValue CJScriptHost::namedItem(const QString& name)
{
    try {
        const CPtr<IDispatch> item = m_engine.Site().GetNamedItem(name);
        if (!item)
            ThrowDispatchError(HResult::DISP_E_UNKNOWNNAME, name);
        return m_engine.ToScript(CVariant(item));
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
    }
    return {};
}

QJSValue CJScriptHost::createObject(const QString& className)
{
    try {
        const CPtr<IDispatch> object = CreateScriptingObject(className);
        if (!object)
            ThrowRuntimeError(RuntimeErrors::CannotCreateObject, className);
        return m_engine.ToScript(CVariant(object));
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
    }
    return {};
}

CJSObjectDispatch::CJSObjectDispatch(CJScriptEngine& engine, const QJSValue& value)
    : m_engine(&engine), m_value(value)
{
}

DISPID CJSObjectDispatch::GetIDOfName(const CUnicodeString& name)
{
    qsizetype index = m_names.indexOf(name);
    if (index < 0) {
        CUnicodeString found;
        if (m_value.hasProperty(name) || !m_value.property(name).isUndefined()) {
            found = name;
        } else {
            for (QJSValueIterator it(m_value); it.hasNext();) {
                it.next();
                if (it.name().compare(name, Qt::CaseInsensitive) == 0) {
                    found = it.name();
                    break;
                }
            }
        }
        if (found.isEmpty())
            return DISPID_UNKNOWN;
        index = m_names.indexOf(found);
        if (index < 0) {
            m_names.append(found);
            index = m_names.size() - 1;
        }
    }
    return DISPID(index + 1);
}

CUnicodeString CJSObjectDispatch::NameOf(DISPID id) const
{
    if (id < 1 || id > m_names.size())
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    return m_names[id - 1];
}

bool CJSObjectDispatch::IsPropertyRead(DISPID id)
{
    if (id == DISPID_VALUE)
        return !m_value.isCallable();
    return !m_value.property(NameOf(id)).isCallable();
}

CVariant CJSObjectDispatch::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    QJSValueList values;
    for (const CVariant& arg : args)
        values.append(m_engine->ToScript(arg));
    if (id == DISPID_VALUE) {
        if (m_value.isCallable())
            return m_engine->FromScript(m_engine->Call(m_value, QJSValue(), values));
        if (!args.empty())
            ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT);
        return CVariant(m_value.toString());
    }
    const CUnicodeString name = NameOf(id);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (values.size() != 1)
            ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT, name);
        m_value.setProperty(name, values[0]);
        return {};
    }
    const QJSValue member = m_value.property(name);
    if (member.isCallable() && (flags & DISPATCH_METHOD))
        return m_engine->FromScript(m_engine->Call(member, m_value, values));
    if (!values.isEmpty())
        ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT, name);
    return m_engine->FromScript(member);
}
