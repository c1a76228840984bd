/*
 * Bridges the script engine and dispatch objects in both directions. CDispatchHolder shows a
 * dispatch object to scripts: find turns a name into an identifier and a kind, and get, put and
 * invoke then take the identifier. CJScriptHost supplies such objects by name or class, and
 * CJSObjectDispatch presents a script value as a dispatch object. Outward calls run through the
 * engine's HostCall or OnHost, inward ones through OnEngine; when HostCall reports failure, the
 * method returns an undefined value. Values cross by ToScript and FromScript.
 */
#include "Platform/Scripting/JScriptBridge.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/FreeThreaded.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/JScriptEngine.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/ScriptThread.h"
#include "Platform/Scripting/ScriptingObjects.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QVarLengthArray>
#include <private/qjsvalue_p.h>
#include <private/qv4engine_p.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// m_freeThreaded is a second view of the same object, null when the object does not implement the
// interface. It can be used only as long as m_object is held.
CDispatchHolder::CDispatchHolder(CJScriptEngine& engine, CScriptThread* thread, const CPtr<IDispatch>& object)
    : m_engine(engine), m_thread(thread), m_object(object),
      m_freeThreaded(dynamic_cast<const IFreeThreaded*>(object.Get()))
{
}

// HoldsHostObjects is asked anew for each call, because a container can be given a host object at
// any time. With no arguments all_of is true and the object alone decides.
template <class F>
bool CDispatchHolder::ObjectCall(F&& call, std::span<const CVariant> args)
{
    // A free-threaded object called with a host object might call that one in turn.
    return m_engine.HostCall(std::forward<F>(call), m_freeThreaded && !m_freeThreaded->HoldsHostObjects() &&
                                                        std::ranges::all_of(args, IsFreeThreadedValue));
}

CDispatchHolder::~CDispatchHolder()
{
    // Moving hands the reference over, so that the holder's own destruction does not release the
    // object on the current thread.
    if (m_thread)
        m_thread->ReleaseOnHost(std::move(m_object));
}

bool CDispatchHolder::DefaultTakesArguments()
{
    // The scripting runtime's objects are called by their members' names, as their own engine does.
    if (m_freeThreaded)
        return false;
    return m_engine.OnHost([&] {
        try {
            return !m_object->IsPropertyRead(DISPID_VALUE);
        } catch (...) {
            return false;
        }
    });
}

// Gives one of three answers: undefined when the call failed, null when the object has no such
// name, else an array of the identifier and whether it is a property. The caller can thus tell a
// failure from an unknown member.
QJSValue CDispatchHolder::find(const QString& name)
{
    DISPID id = DISPID_UNKNOWN;
    bool isProperty = false;
    if (!ObjectCall([&] {
            id = m_object->GetIDOfName(name);
            if (id != DISPID_UNKNOWN)
                isProperty = m_object->IsPropertyRead(id);
        }))
        return {};
    if (id == DISPID_UNKNOWN)
        return QJSValue(QJSValue::NullValue);
    QJSValue entry = m_engine.Engine().newArray(2);
    entry.setProperty(0, id);
    entry.setProperty(1, isProperty);
    return entry;
}

QJSValue CDispatchHolder::Invoke(int id, uint16_t flags, std::span<CVariant> args)
{
    CVariant result;
    if (!ObjectCall([&] { result = m_object->Invoke(id, flags, args); }, args))
        return {};
    // Converted while result still holds the object; only then is the object offered for release.
    const QJSValue value = m_engine.ToScript(result);
    // A host object that the script did not keep goes where it lives.
    m_engine.ReleaseOnHost(result.Deref().ObjectValue());
    return value;
}

QJSValue CDispatchHolder::get(int id)
{
    return Invoke(id, DISPATCH_PROPERTYGET, {});
}

void CDispatchHolder::put(int id, const QJSValue& value)
{
    CVariant arg;
    // FromScript may throw, and a C++ exception must not pass through the frames of Qt's script
    // engine, so it is handed to ThrowIntoScript instead.
    try {
        arg = m_engine.FromScript(value);
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
        return;
    }
    Invoke(id, DISPATCH_PROPERTYPUT, std::span(&arg, 1));
}

// The engine's own form of a native function: it hands over the call's arguments as they are, undefined
// ones too, with no overload to choose and nothing left for the collector. A method with typed parameters
// could not tell an argument left out from one passed as undefined, and a script function with a rest
// parameter that could costs the collector an array at every call.
void CDispatchHolder::invoke(QQmlV4Function* call)
{
    const int count = call->length();
    // The first argument is the member's identifier, so a call with three arguments passes two on.
    const int id = QJSValuePrivate::fromReturnedValue((*call)[0]).toInt();
    QVarLengthArray<CVariant, 4> values;
    try {
        for (int i = 1; i < count; ++i)
            values.append(m_engine.FromScript(QJSValuePrivate::fromReturnedValue((*call)[i])));
    } catch (...) {
        m_engine.ThrowIntoScript(std::current_exception());
        return;
    }
    // Script syntax does not tell a method from a property with arguments, so both flags are set
    // and the object decides.
    const QJSValue result = Invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, values);
    call->setReturnValue(QJSValuePrivate::convertToReturnedValue(call->v4engine(), result));
}

void CDispatchHolder::missing(const QString& name)
{
    ObjectCall([&] { ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND, name); });
}

QJSValue CDispatchHolder::items()
{
    QList<CVariant> all;
    if (!ObjectCall([&] {
            const CVariant enumerator = m_object->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
            auto* elements = dynamic_cast<IEnumVARIANT*>(enumerator.Deref().ObjectValue().Get());
            if (!elements)
                ThrowDispatchError(HResult::DISP_E_TYPEMISMATCH);
            // CEnumVARIANT's Next returns false for a batch that is not full: 130 elements come as
            // 64, 64 and 2, while 128 need a third, empty batch to end the loop.
            while (elements->Next(64, all)) {
            }
        }))
        return {};
    QJSValue array = m_engine.Engine().newArray(uint(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i) {
        array.setProperty(quint32(i), m_engine.ToScript(all[i]));
        m_engine.ReleaseOnHost(all[i].Deref().ObjectValue());
    }
    return array;
}

QJSValue CDispatchHolder::value()
{
    CVariant text;
    if (!ObjectCall([&] { text = CVariant(CPtr<IObject>(m_object.Get())).ChangeType(VarType::String); }))
        return {};
    return m_engine.ToScript(text);
}

QJSValue CJScriptHost::namedItem(const QString& name)
{
    CPtr<IDispatch> item;
    if (!m_engine.HostCall([&] {
            item = m_engine.Site().GetNamedItem(name);
            if (!item)
                ThrowDispatchError(HResult::DISP_E_UNKNOWNNAME, name);
        }))
        return {};
    const QJSValue value = m_engine.ToScript(CVariant(item));
    m_engine.ReleaseOnHost(std::move(item));
    return value;
}

QJSValue CJScriptHost::createObject(const QString& className)
{
    CPtr<IDispatch> object;
    if (!m_engine.HostCall([&] {
            object = CreateScriptingObject(className);
            if (!object)
                ThrowRuntimeError(RuntimeErrors::CannotCreateObject, className);
        }))
        return {};
    const QJSValue value = m_engine.ToScript(CVariant(object));
    m_engine.ReleaseOnHost(std::move(object));
    return value;
}

CJSObjectDispatch::CJSObjectDispatch(CJScriptEngine& engine, const QJSValue& value) : m_engine(&engine), m_value(value)
{
}

CJSObjectDispatch::~CJSObjectDispatch()
{
    m_engine->ReleaseValue(std::move(m_value));
}

// An identifier is the name's position in m_names plus one, so entries must not be removed or
// reordered while identifiers are in use. The first new name gets 1; 0 stays free for
// DISPID_VALUE.
DISPID CJSObjectDispatch::GetIDOfName(const CUnicodeString& name)
{
    return m_engine->OnEngine([&]() -> DISPID {
        qsizetype index = m_names.indexOf(name);
        if (index < 0) {
            CUnicodeString found;
            // An exact match wins over one that differs only in case. hasProperty also finds a
            // property whose value is undefined, which reading alone would miss.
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
            // The spelling found may be listed already: with "Count" as identifier 1, asking for
            // "count" on an object without that exact name leads to the same entry and returns 1
            // again.
            index = m_names.indexOf(found);
            if (index < 0) {
                m_names.append(found);
                index = m_names.size() - 1;
            }
        }
        return DISPID(index + 1);
    });
}

CUnicodeString CJSObjectDispatch::NameOf(DISPID id) const
{
    if (id < 1 || id > m_names.size())
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    return m_names[id - 1];
}

bool CJSObjectDispatch::IsPropertyRead(DISPID id)
{
    return m_engine->OnEngine([&] {
        if (id == DISPID_VALUE)
            return !m_value.isCallable();
        return !m_value.property(NameOf(id)).isCallable();
    });
}

CVariant CJSObjectDispatch::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    return m_engine->OnEngine([&] { return InvokeHere(id, flags, args); });
}

CVariant CJSObjectDispatch::InvokeHere(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    QJSValueList values;
    for (const CVariant& arg : args)
        values.append(m_engine->ToScript(arg));
    // Handled before NameOf, which refuses identifiers below 1 and would reject DISPID_VALUE.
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
    // Without DISPATCH_METHOD a function is returned as a value rather than called. The object is
    // passed as this, unlike in the default call above.
    if (member.isCallable() && (flags & DISPATCH_METHOD))
        return m_engine->FromScript(m_engine->Call(member, m_value, values));
    if (!values.isEmpty())
        ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT, name);
    return m_engine->FromScript(member);
}
