/*
 * Runs JScript code on a QJSEngine and carries values both ways between it and the host's dispatch
 * objects. A script prelude, evaluated at construction, supplies the proxies, the guarded calls
 * and the scopes of procedures. Host values enter through ToScript, which puts an object behind a
 * proxy over a CDispatchHolder; script values leave through FromScript, which takes the object
 * back out of such a proxy or makes a CJSObjectDispatch. Script code runs through Evaluate or
 * Guarded under a run scope and a run frame, and a failed run is reported to the site before it
 * leaves as a C++ exception. OnEngine and OnHost keep the engine's work and the site's on their
 * own threads.
 */
#include "Platform/Scripting/JScriptEngine.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/JScriptBridge.h"
#include "Platform/Scripting/ScriptErrorInfo.h"

#include <QDateTime>
#include <QJSEngine>
#include <QRegularExpression>

#include <cmath>
#include <exception>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{
// Must stay equal to HK in the prelude: a proxy answers this name with its holder before it looks
// any member up, which is how FromScript tells a host object from a script's own.
const QString kHolderKey = u"\u0001pyHolder"_s;
// The two file names must differ, since Fail finds the script's line by the file name in a stack
// frame and has to pass over the frames of the bridge.
const QString kBridgeFile = u"bridge"_s;
const QString kScriptFile = u"script"_s;

// The bridge's script side, with JScript's Enumerator and VBArray over the host's collections and arrays.
const QString kPrelude = uR"JS((function (host) {
    var HK = "\u0001pyHolder";
    var TK = "\u0001pyTarget";
    var G = Function("return this")();
    var caches = [];
    // The script function of a method of the target: the holder's invoke bound to the method's identifier,
    // made once. The engine hands invoke the call's own arguments, as many as the script wrote, so that a
    // method tells an argument left out from one passed as undefined.
    function method(t, id) {
        var m = t.m || (t.m = []);
        var f = m[id];
        return f === undefined ? (m[id] = t.h.invoke.bind(t.h, id)) : f;
    }
    // A property's value, and its assignment. The holder's functions are taken once: each reading of one makes
    // it anew.
    function read(t, id) {
        return (t.hg || (t.hg = t.h.get))(id);
    }
    function write(t, id, v) {
        (t.hp || (t.hp = t.h.put))(id, v);
    }
    // The [identifier, property read] of a name, asked of the object once: shared by the objects of one
    // members key, or the object's own, which keeps only the names it has (it may gain others).
    function lookup(t, n) {
        var c = t.c;
        var e = c[n];
        if (e !== undefined)
            return e;
        e = t.h.find(n);
        if (e !== null || t.k)
            c[n] = e;
        return e;
    }
    // The functions that the traps hand out are made apart: a trap that made one would need a scope of its
    // own at each call.
    function iterator(t) {
        return function () { return t.h.items()[Symbol.iterator](); };
    }
    function defaultText(t) {
        return function () { return t.h.value(); };
    }
    var handler = {
        get: function (t, n) {
            // The methods read before, by the names they were read by.
            var f = t.f[n];
            if (f !== undefined)
                return f;
            if (typeof n === "symbol")
                return n === Symbol.iterator ? iterator(t) : undefined;
            if (n === HK)
                return t.h;
            if (n === TK)
                return t;
            var e = lookup(t, n);
            if (e === null) {
                if (n === "toString" || n === "valueOf")
                    return defaultText(t);
                t.h.missing(n);
                return undefined;
            }
            if (e[1])
                return read(t, e[0]);
            return (t.f[n] = method(t, e[0]));
        },
        set: function (t, n, v) {
            if (typeof n === "symbol")
                return false;
            var e = lookup(t, n);
            if (e === null)
                t.h.missing(n);
            else
                write(t, e[0], v);
            return true;
        },
        has: function (t, n) {
            return typeof n !== "symbol" && n !== HK && n !== TK && lookup(t, n) !== null;
        },
        apply: function (t, self, args) {
            return method(t, 0)(...args);
        }
    };
    // Every error has JScript's number (the facility's HRESULT of the error's code, 0 for the script's own
    // errors) and description (the message), unless it was given its own.
    var codes = { ReferenceError: 5009, SyntaxError: 1002, RangeError: 5029, URIError: 5024 };
    function ownValue(e, name, v) {
        Object.defineProperty(e, name, { configurable: true, enumerable: true, writable: true, value: v });
    }
    Object.defineProperty(Error.prototype, "number", {
        configurable: true,
        get: function () {
            var code = this instanceof TypeError ? (/is not a function/.test(this.message) ? 5002 : 5007)
                                                 : codes[this.name] || 0;
            return code ? (0x800A0000 | code) : 0;
        },
        set: function (v) { ownValue(this, "number", v); }
    });
    Object.defineProperty(Error.prototype, "description", {
        configurable: true,
        get: function () { return this.message; },
        set: function (v) { ownValue(this, "description", v); }
    });
    G.Enumerator = function (c) {
        this._a = c === undefined || c === null ? [] : Array.from(c);
        this._i = 0;
    };
    Enumerator.prototype.atEnd = function () { return this._i >= this._a.length; };
    Enumerator.prototype.item = function () { return this._a[this._i]; };
    Enumerator.prototype.moveNext = function () { this._i++; };
    Enumerator.prototype.moveFirst = function () { this._i = 0; };
    G.ActiveXObject = function (name) {
        return host.createObject(String(name));
    };
    G.ScriptEngine = function () { return "JScript"; };
    G.ScriptEngineMajorVersion = function () { return 5; };
    G.ScriptEngineMinorVersion = function () { return 8; };
    G.ScriptEngineBuildVersion = function () { return 16384; };
    G.VBArray = function (a) { this._a = Array.isArray(a) ? a : []; };
    VBArray.prototype.toArray = function () { return this._a.slice(); };
    VBArray.prototype.getItem = function (i) { return this._a[i]; };
    VBArray.prototype.lbound = function () { return 0; };
    VBArray.prototype.ubound = function () { return this._a.length - 1; };
    VBArray.prototype.dimensions = function () { return 1; };
    // The engine's JSON.parse leaves its reviver out: the value is walked again, depth first, each member
    // handed to the reviver with its holder as `this`, and removed when the reviver gives undefined.
    var parse = JSON.parse;
    JSON.parse = function (text, reviver) {
        var value = parse(text);
        if (typeof reviver !== "function")
            return value;
        function walk(holder, key) {
            var v = holder[key];
            if (v !== null && typeof v === "object") {
                var keys = Array.isArray(v) ? Array.from({ length: v.length }, (_, i) => String(i)) : Object.keys(v);
                keys.forEach(function (k) {
                    var r = walk(v, k);
                    if (r === undefined)
                        delete v[k];
                    else
                        Object.defineProperty(v, k, { configurable: true, enumerable: true, writable: true, value: r });
                });
            }
            return reviver.call(holder, key, v);
        }
        return walk({ "": value }, "");
    };
    return {
        // A host object is an object, as typeof tells, unless its default member takes arguments: then the
        // object is called as a function to call that member.
        wrap: function (h, key, callable) {
            var t = callable ? () => {} : Object.create(null);
            t.h = h;
            t.k = key;
            t.c = key ? (caches[key] || (caches[key] = Object.create(null))) : Object.create(null);
            t.f = Object.create(null);
            return new Proxy(t, handler);
        },
        // A procedure that runs the body with the object as `this` and, as its scope, an object whose
        // accessors reach the members of the object that the code names (each spelling as written).
        procedure: function (body, code) {
            var names = Array.from(new Set(code.match(/[A-Za-z_$][\w$]*/g) || []));
            var protos = new Map();
            function protoFor(t) {
                var proto = t.k ? protos.get(t.c) : undefined;
                if (proto)
                    return proto;
                proto = Object.create(null);
                names.forEach(function (n) {
                    var e = lookup(t, n);
                    if (e === null)
                        return;
                    Object.defineProperty(proto, n, {
                        get: e[1] ? function () { return read(this.__pyT, e[0]); }
                                  : function () { return method(this.__pyT, e[0]); },
                        set: function (v) { write(this.__pyT, e[0], v); }
                    });
                });
                if (t.k)
                    protos.set(t.c, proto);
                return proto;
            }
            return function (object) {
                var t = object !== null && typeof object !== "undefined" ? object[TK] : undefined;
                if (!t)
                    return body.call(object, object);
                return body.call(object, Object.create(protoFor(t), { __pyT: { value: t } }));
            };
        },
        run: function (f, self, args) {
            try {
                return [true, f.apply(self, args)];
            } catch (e) {
                return [false, e];
            }
        },
        defineItem: function (name) {
            Object.defineProperty(G, name, {
                configurable: true,
                get: function () {
                    var v = host.namedItem(name);
                    Object.defineProperty(G, name, { configurable: true, writable: true, value: v });
                    return v;
                }
            });
        },
        deleteMember: function (name) {
            var l = name.toLowerCase();
            Object.getOwnPropertyNames(G).forEach(function (p) {
                if (p.toLowerCase() === l)
                    delete G[p];
            });
        }
    };
}))JS"_s;
} // namespace

// Whether the engine gets the script thread is settled here once, by the busy handler present now.
// m_thread is declared before m_poll, whose initializer reads it; without a thread the poll
// function stays empty.
CJScriptEngine::CJScriptEngine(const CPtr<IScriptEngineSite>& site, bool checkOnly)
    : m_site(site), m_checkOnly(checkOnly), m_thread(ScriptBusyHandlerPresent() ? &CScriptThread::Instance() : nullptr),
      m_poll(m_thread ? CScriptRunFrame::PollFunction([thread = m_thread] { thread->RequestPoll(); })
                      : CScriptRunFrame::PollFunction()),
      m_host(nullptr)
{
    PY_ASSERT(m_site);
    // A QJSEngine belongs to the thread that makes it, so it is made where the code will run, and
    // the bridge's objects with it.
    OnEngine([this] {
        m_engine = std::make_unique<QJSEngine>();
        m_host = new CJScriptHost(*this);
        QJSEngine::setObjectOwnership(m_host, QJSEngine::JavaScriptOwnership);
        const QJSValue factory = m_engine->evaluate(kPrelude, kBridgeFile);
        PY_ASSERT(factory.isCallable());
        // The prelude's text is one function expression in parentheses, so evaluating it gives the
        // factory. Calling that with the host object installs the globals such as Enumerator and
        // returns the table of helpers (wrap, procedure, run, defineItem, deleteMember) that the
        // methods below fetch by name.
        m_prelude = factory.call({m_engine->newQObject(m_host)});
        PY_ASSERT(m_prelude.isObject() && !m_prelude.isError());
    });
}

CJScriptEngine::~CJScriptEngine()
{
    // The script values go before the engine they belong to, in both branches.
    if (!m_thread || m_thread->CanRun()) {
        OnEngine([this] {
            m_prelude = QJSValue();
            m_wrappers.clear();
            m_engine.reset();
        });
    } else {
        // The engine's thread cannot take the work now, so the parts move into the posted work,
        // which must not touch this object: it is gone by then. The shared_ptr keeps the lambda
        // copyable, which a captured unique_ptr would not.
        m_thread->Post([engine = std::shared_ptr<QJSEngine>(std::move(m_engine)), prelude = std::move(m_prelude),
                        wrappers = std::move(m_wrappers)]() mutable {
            prelude = QJSValue();
            wrappers.clear();
            engine.reset();
        });
    }
    ReleaseOnHost(std::move(m_site));
}

void CJScriptEngine::ReleaseOnHost(CPtr<IObject> object)
{
    // Without a thread nothing is left to do: the caller is where the host lives, and the
    // reference goes with the parameter.
    if (m_thread)
        m_thread->ReleaseOnHost(std::move(object));
}

void CJScriptEngine::ReleaseValue(QJSValue&& value)
{
    // Assigning an empty QJSValue drops the engine's handle, which has to happen on the engine's
    // thread: at once when already there, by a waiting call when the thread can run it, and by
    // posted work otherwise.
    if (!m_thread || m_thread->IsCurrent()) {
        value = QJSValue();
    } else if (m_thread->CanRun()) {
        m_thread->Run([&value] { value = QJSValue(); });
    } else {
        // The posted work holds a reference to the engine, so that the engine outlives the value.
        // It may be made only while others still hold the engine.
        m_thread->Post(
            [held = std::make_shared<QJSValue>(std::move(value)), engine = CPtr<CJScriptEngine>(this)]() mutable {
                *held = QJSValue();
                // Last, because this may be the final reference and destroy the engine, which the
                // value above must not outlive.
                engine = nullptr;
            });
    }
}

// Counts the runs under way, which nest when a script calls the host and the host calls a script
// again. With an outer and an inner run the depth goes 1, 2, 1, 0: the inner end keeps the
// wrappers that the outer code still compares, and the outer end clears them. Left in place, they
// would hold the host's objects beyond the run.
class CJScriptEngine::CRunScope
{
public:
    explicit CRunScope(CJScriptEngine& engine) : m_engine(engine) { ++m_engine.m_runDepth; }
    ~CRunScope()
    {
        if (--m_engine.m_runDepth == 0) {
            m_engine.m_wrappers.clear();
            m_engine.m_calledFailure = QJSValue();
            m_engine.m_calledFailureMessage.clear();
        }
    }
    CRunScope(const CRunScope&) = delete;
    CRunScope& operator=(const CRunScope&) = delete;

private:
    CJScriptEngine& m_engine;
};

// The engine's run while it lasts, which the watchdog stops through the engine's interruption; it is
// entered and left where the host lives, whose busy handler it may reach.
class CJScriptEngine::CRunFrame
{
public:
    explicit CRunFrame(CJScriptEngine& engine) : m_engine(engine)
    {
        // The frame is held in an optional so that it can be built and destroyed on the host's
        // thread, while this object sits on the stack of the engine's.
        m_engine.OnHost([this] {
            // The callback may come from another thread than the one the code runs on;
            // QJSEngine::setInterrupted allows that.
            m_frame.emplace(
                &m_engine, [js = m_engine.m_engine.get()](bool interrupted) { js->setInterrupted(interrupted); },
                m_engine.m_site->TakeDeadline(), m_engine.m_poll);
        });
    }
    ~CRunFrame()
    {
        m_engine.OnHost([this] { m_frame.reset(); });
    }
    CRunFrame(const CRunFrame&) = delete;
    CRunFrame& operator=(const CRunFrame&) = delete;

    // Valid only while the frame stands, so the callers ask before their block or lambda ends.
    bool TimedOut() const { return m_frame->TimedOut(); }

private:
    CJScriptEngine& m_engine;
    std::optional<CScriptRunFrame> m_frame;
};

QJSValue CJScriptEngine::Evaluate(const QString& program)
{
    const CRunScope scope(*this);
    QStringList trace;
    QJSValue result;
    {
        // The time-out is asked for first, because an interrupted evaluation comes back as an
        // error too and would otherwise be reported as the script's own. The block then closes the
        // frame before Fail reports an ordinary error.
        const CRunFrame frame(*this);
        result = m_engine->evaluate(program, kScriptFile, 1, &trace);
        if (frame.TimedOut())
            FailTimedOut();
    }
    // The result alone does not show a failure: `throw 5` gives back the plain number 5, and only
    // the filled trace tells it from a program whose value is 5.
    if (!trace.isEmpty() || result.isError())
        Fail(result);
    return result;
}

QJSValue CJScriptEngine::Guarded(const QJSValue& function, const QJSValueList& args)
{
    const CRunScope scope(*this);
    // The function is the prelude's run, which catches in script and answers [true, value] or
    // [false, exception]. QJSValue::call by itself would not tell an Error that was returned from
    // one that was thrown. The lambda closes the frame before the outcome is judged.
    const QJSValue outcome = [&] {
        const CRunFrame frame(*this);
        QJSValue result = function.call(args);
        if (frame.TimedOut())
            FailTimedOut();
        return result;
    }();
    if (!outcome.property(0).toBool())
        Fail(outcome.property(1));
    return outcome.property(1);
}

void CJScriptEngine::FailTimedOut()
{
    OnHost([this] {
        m_site->OnScriptTimeout();
        ThrowScriptFailure();
    });
    // Reached only if the call above came back without raising; it keeps the promise of
    // [[noreturn]].
    std::terminate();
}

void CJScriptEngine::Fail(const QJSValue& exception)
{
    CScriptEngineError error;
    // ThrowIntoScript gives its errors a `source` of their own, which marks them here. Their text
    // is read from `message`, since toString would put the error's name before it, as in "Error:
    // text".
    if (exception.isError() && exception.hasOwnProperty(u"source"_s)) {
        // An error of a host object: its own source and text.
        error.source = exception.property(u"source"_s).toString();
        error.description = exception.property(u"message"_s).toString();
    } else {
        error.source = exception.isError() && exception.errorType() == QJSValue::SyntaxError
                           ? u"JScript compilation error"_s
                           : u"JScript runtime error"_s;
        error.description = exception.toString();
    }
    // The line is that of the innermost frame in the script's code: an error of a host object is raised
    // in the bridge's code, which the script called.
    static const QRegularExpression scriptFrame(u":"_s + kScriptFile + u":(\\d+)$"_s);
    // The stack lists the innermost frame first, so the search stops at the first match.
    const QStringList frames = exception.property(u"stack"_s).toString().split(u'\n', Qt::SkipEmptyParts);
    for (const QString& frame : frames) {
        const QRegularExpressionMatch match = scriptFrame.match(frame);
        if (match.hasMatch()) {
            error.line = match.captured(1).toInt() - 1;
            break;
        }
    }
    // An error without a stack, such as one found while compiling, may still tell its line itself.
    // Where there are frames but none in the script, the line stays unset; a lineNumber that is
    // absent reads as 0 and is passed over.
    if (error.line < 0 && frames.isEmpty() && exception.isObject()) {
        const int line = exception.property(u"lineNumber"_s).toInt();
        if (line > 0)
            error.line = line - 1;
    }
    // Kept before the description may be replaced: the site is given the nested run's full text,
    // while the C++ exception carries the text the script saw.
    const CUnicodeString raised = error.description;
    // The comparison is by identity, so the full text returns when the code lets the same
    // exception through or throws it again, but not when it throws a new one.
    if (m_calledFailure.isObject() && exception.strictlyEquals(m_calledFailure))
        error.description = m_calledFailureMessage;
    OnHost([&] {
        m_site->OnScriptError(error);
        ThrowScriptFailure(HResult::DISP_E_EXCEPTION, raised);
    });
    std::terminate();
}

QJSValue CJScriptEngine::Call(const QJSValue& function, const QJSValue& self, const QJSValueList& args)
{
    // The prelude's run hands the arguments to Function.prototype.apply, which takes them as one
    // array. Must be called where the engine lives, as it works on the engine directly.
    QJSValue array = m_engine->newArray(uint(args.size()));
    for (qsizetype i = 0; i < args.size(); ++i)
        array.setProperty(quint32(i), args[i]);
    return Guarded(m_prelude.property(u"run"_s), {function, self, array});
}

CPtr<IDispatch> CJScriptEngine::ParseProcedure(const CUnicodeString& name, const CUnicodeString& code)
{
    return OnEngine([&] {
        // The object's members are found through `with` over a scope object of the members that the code
        // names, outside the function that holds the code, so that the code's own variables are found first
        // without asking the object. The wrapping stays on the code's first line, so that the code's lines
        // keep their numbers.
        const QString wrapped =
            u"(function(__pyScope){with(__pyScope){return (function(){"_s + code + u"\n}).call(this);}})"_s;
        // This only makes the outer function: a syntax error is reported now, and the code's
        // statements wait for a call of the procedure. The newline before the closing brace keeps
        // a `//` comment at the end of the code from swallowing it.
        const QJSValue body = Evaluate(wrapped);
        PY_ASSERT(body.isCallable());
        // Called without Guarded, as only the prelude's own code runs here. It collects the
        // identifiers in the code now, but looks them up on an object when the procedure is called
        // with it.
        const QJSValue procedure = m_prelude.property(u"procedure"_s).call({body, code});
        PY_ASSERT(procedure.isCallable());
        // The dispatch object holds a reference to this engine, so a procedure kept by the host
        // keeps its engine alive.
        return CPtr<IDispatch>(MakeObject<CJSObjectDispatch>(*this, procedure));
    });
}

CPtr<IDispatch> CJScriptEngine::ParseScriptText(const CUnicodeString& code)
{
    return OnEngine([&] {
        // For a check the code becomes the body of a function that is not called, so it is
        // compiled and its syntax errors are reported, but its statements do not run.
        const QString program = m_checkOnly ? u"(function(){"_s + code + u"\n})"_s : code;
        Evaluate(program);
        return CPtr<IDispatch>(MakeObject<CJSObjectDispatch>(*this, m_engine->globalObject()));
    });
}

void CJScriptEngine::AddNamedItem(const CUnicodeString& name)
{
    OnEngine([&] {
        // The item is not fetched yet: defineItem sets an accessor on the global object, which
        // asks the host at the first reading and then replaces itself with the value. The name
        // travels in a list because run takes its arguments as an array.
        Guarded(m_prelude.property(u"run"_s),
                {m_prelude.property(u"defineItem"_s), QJSValue(), m_engine->toScriptValue(QStringList{name})});
    });
}

void CJScriptEngine::DeleteMember(const CUnicodeString& name)
{
    OnEngine([&] {
        // The prelude compares names in lower case, so "Total" also stands for a global spelled
        // "total".
        Guarded(m_prelude.property(u"run"_s),
                {m_prelude.property(u"deleteMember"_s), QJSValue(), m_engine->toScriptValue(QStringList{name})});
    });
}

QJSValue CJScriptEngine::Wrap(const CPtr<IDispatch>& object)
{
    // The map's key is a bare address. It stays good because the remembered wrapper holds the
    // holder, and that the object, so no other object can take the address while the entry exists.
    if (const auto known = m_wrappers.constFind(object.Get()); known != m_wrappers.cend())
        return *known;
    // Keys count from 1 in the order in which they are met, and 0 means that the object shares no
    // members key; the prelude then gives it a name cache of its own. The maps last as long as the
    // engine, so a members key must go on standing for the same members.
    int key = 0;
    if (const void* members = object->GetMembersKey()) {
        key = m_memberKeys.value(members);
        if (!key) {
            key = int(m_memberKeys.size()) + 1;
            m_memberKeys.insert(members, key);
        }
    }
    auto* holder = new CDispatchHolder(*this, m_thread, object);
    QJSEngine::setObjectOwnership(holder, QJSEngine::JavaScriptOwnership);
    // Objects of one key share the answer, so the host is asked once for them; an object without a
    // key is asked each time it is wrapped. The answer picks the proxy's target, since a proxy can
    // be called only if its target is a function.
    const auto known = key ? m_callableKeys.constFind(key) : m_callableKeys.cend();
    const bool callable = known != m_callableKeys.cend() ? *known : holder->DefaultTakesArguments();
    if (key)
        m_callableKeys.insert(key, callable);
    QJSValue wrapper = m_prelude.property(u"wrap"_s).call({m_engine->newQObject(holder), key, callable});
    // Outside a run nothing would clear the entry, and it would keep the object alive until some
    // later run ended.
    if (m_runDepth > 0)
        m_wrappers.insert(object.Get(), wrapper);
    return wrapper;
}

QJSValue CJScriptEngine::ToScript(const CVariant& variant)
{
    const CVariant& value = variant.Deref();
    switch (value.Type()) {
    case VarType::Empty:
        return QJSValue(QJSValue::UndefinedValue);
    case VarType::Null:
        return QJSValue(QJSValue::NullValue);
    case VarType::Boolean:
        return QJSValue(value.BoolValue());
    case VarType::Double:
    case VarType::Single:
    // A currency amount becomes a double, as script numbers have no fixed-point form, and does not
    // come back as a currency.
    case VarType::Currency:
        return QJSValue(value.DoubleValue());
    case VarType::Date:
        return m_engine->toScriptValue(DateTimeFromOleDate(value.DoubleValue()));
    case VarType::String:
        return QJSValue(value.StringValue());
    case VarType::Array: {
        // The elements are copied one by one, nested arrays included, so what the script changes
        // in its array does not reach the host's.
        const QList<CVariant>& elements = value.ArrayValue();
        QJSValue array = m_engine->newArray(uint(elements.size()));
        for (qsizetype i = 0; i < elements.size(); ++i)
            array.setProperty(quint32(i), ToScript(elements[i]));
        return array;
    }
    case VarType::Object: {
        // A script object that comes home is handed over as itself, not behind a proxy, so it
        // keeps its identity. One from another JScript engine is wrapped like other dispatch
        // objects, because a QJSValue cannot be used across engines.
        if (auto* script = dynamic_cast<CJSObjectDispatch*>(value.ObjectValue().Get());
            script && &script->Engine() == this)
            return script->Value();
        if (auto* dispatch = DispatchOf(value.ObjectValue().Get()))
            return Wrap(CPtr<IDispatch>(dispatch));
        return QJSValue(QJSValue::NullValue);
    }
    default: {
        // Integers that fit an int stay so; 3000000000 is above 2147483647 and becomes a double,
        // which is exact for whole numbers up to 2^53.
        const int64_t number = value.IntValue();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return QJSValue(int(number));
        return QJSValue(double(number));
    }
    }
}

CVariant CJScriptEngine::FromScript(const QJSValue& value)
{
    // Undefined becomes the empty variant and null the Null variant, the reverse of ToScript, so
    // the two stay apart on a round trip.
    if (value.isUndefined())
        return {};
    if (value.isNull())
        return CVariant::Null();
    if (value.isBool())
        return CVariant(value.toBool());
    if (value.isNumber()) {
        const double number = value.toNumber();
        // Script numbers have one type, so whole ones in range go out as integers: 3.0 becomes 3,
        // while 3.5 and 2147483648 stay doubles. NaN fails the first comparison and the infinities
        // fail the range.
        if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max())
            return CVariant(int32_t(number));
        return CVariant(number);
    }
    if (value.isString()) {
        const QString text = value.toString();
        // The length is counted in UTF-16 units: a string of exactly 16777216 passes and one unit
        // more does not.
        if (text.size() > kMaxValueLength)
            GenerateCheck(u"ERR_PY_SCRIPT_VALUE_TOO_LARGE"_s, QString::number(kMaxValueLength));
        return CVariant(text);
    }
    // Must come before the test for objects, which a Date would pass as well. The date is put into
    // local time first, as an OLE date carries no time zone.
    if (value.isDate())
        return CVariant::Date(OleDateFromDateTime(value.toDateTime().toLocalTime()));
    if (value.isObject()) {
        // Reading this name from a proxy gives its holder; from an ordinary object it gives
        // undefined, the cast gives null, and the object is wrapped for the host instead. That
        // wrapper is made anew at each crossing, so the host may hold several for one script
        // object.
        if (auto* holder = qobject_cast<CDispatchHolder*>(value.property(kHolderKey).toQObject()))
            return CVariant(holder->Object());
        return CVariant(MakeObject<CJSObjectDispatch>(*this, value));
    }
    // What is left, such as a symbol, crosses as its text.
    return CVariant(value.toString());
}

void CJScriptEngine::ThrowIntoScript(const std::exception_ptr& error)
{
    ThrowIntoScript(ScriptErrorFromException(error));
}

void CJScriptEngine::ThrowIntoScript(const CScriptErrorInfo& info)
{
    QJSValue exception = m_engine->newErrorObject(QJSValue::GenericError, info.description);
    exception.setProperty(u"source"_s, info.source);
    // For this and the description the prelude has accessors on Error.prototype; their setters
    // store the value on the exception itself, in place of the number worked out from the error's
    // type.
    exception.setProperty(u"number"_s, info.hresult);
    exception.setProperty(u"description"_s, info.description);
    // A message comes only with some errors; it is stored together with the exception it belongs
    // to, so that Fail can match the two. A later one replaces it.
    if (!info.message.isEmpty()) {
        m_calledFailure = exception;
        m_calledFailureMessage = info.message;
    }
    // This only leaves the exception pending in the engine, and C++ goes on running: the caller
    // has to return to the script without further work there, which is why HostCall answers false.
    m_engine->throwError(exception);
}
