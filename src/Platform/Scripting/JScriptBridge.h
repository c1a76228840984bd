#pragma once

#include "Platform/Scripting/Dispatch.h"

#include <QJSValue>
#include <QObject>
#include <QStringList>

#include <span>

class IFreeThreaded;
class QQmlV4Function;

class CJScriptEngine;
class CScriptThread;

// The host side of the proxy that stands for one dispatch object in a JScript engine; the engine's
// garbage collector owns it, and with it the reference to the object. Called where the engine lives; the
// object's members are called where the host lives.
class CDispatchHolder : public QObject
{
    Q_OBJECT
public:
    CDispatchHolder(CJScriptEngine& engine, CScriptThread* thread, const CPtr<IDispatch>& object);
    ~CDispatchHolder() override;
    const CPtr<IDispatch>& Object() const { return m_object; }
    // Whether the object's default member takes arguments, so that a script calls the object for it.
    bool DefaultTakesArguments();

    // [identifier, whether naming it reads a property], or null for a name the object does not have.
    Q_INVOKABLE QJSValue find(const QString& name);
    Q_INVOKABLE QJSValue get(int id);
    Q_INVOKABLE void put(int id, const QJSValue& value);
    // Calls a method: the first argument is its identifier, the others are the script's, as many as it wrote.
    Q_INVOKABLE void invoke(QQmlV4Function* call);
    // Raises the error of a name that the object does not have.
    Q_INVOKABLE void missing(const QString& name);
    // The elements of the object's enumerator, as an array.
    Q_INVOKABLE QJSValue items();
    // The object's default value.
    Q_INVOKABLE QJSValue value();

private:
    // Runs call on the object with the arguments as the engine's HostCall does.
    template <class F>
    bool ObjectCall(F&& call, std::span<const CVariant> args = {});
    QJSValue Invoke(int id, uint16_t flags, std::span<CVariant> args);

    CJScriptEngine& m_engine;
    // The engine's thread, where it has one: the holder may be deleted after the engine.
    CScriptThread* m_thread;
    CPtr<IDispatch> m_object;
    const IFreeThreaded* m_freeThreaded; // null for an object called only on its host's thread
};

// The engine's own host object: the named items of its site.
class CJScriptHost : public QObject
{
    Q_OBJECT
public:
    explicit CJScriptHost(CJScriptEngine& engine) : m_engine(engine) {}
    Q_INVOKABLE QJSValue namedItem(const QString& name);
    // new ActiveXObject(name): an object of the scripting runtime or the object factory.
    Q_INVOKABLE QJSValue createObject(const QString& className);

private:
    CJScriptEngine& m_engine;
};

// A script object of a JScript engine (a function, the global object, an array …) as a dispatch object;
// its members are the object's properties, found with their case first and then without regard to case.
// Calls run in the object's engine, where it lives, and keep it alive.
class CJSObjectDispatch : public IDispatch
{
public:
    CJSObjectDispatch(CJScriptEngine& engine, const QJSValue& value);
    ~CJSObjectDispatch() override;
    const QJSValue& Value() const { return m_value; }
    const CJScriptEngine& Engine() const { return *m_engine; }

    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override;

private:
    CVariant InvokeHere(DISPID id, uint16_t flags, std::span<CVariant> args);
    CUnicodeString NameOf(DISPID id) const;

    CPtr<CJScriptEngine> m_engine;
    QJSValue m_value;
    QStringList m_names;
};
