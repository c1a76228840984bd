/*
 * Gives script snippets a small set of objects to work on and turns what they do into one string a
 * test can compare. A rig fills a site with the named items, then creates an engine on that site
 * and registers their names. While a snippet runs, logged values pass through OutputText into the
 * rig's list, and errors and time-outs come back to the site, whose error text Run catches as an
 * exception and appends. The log object refers to the rig's own list, so the rig has to let go of
 * it before that list is destroyed.
 */
#include "VBScriptHost.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"
#include "Platform/Scripting/VBScript/VBScriptEngine.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/ScriptErrorInfo.h"
#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/EnumVariant.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
using Args = std::span<const CVariant>;

class COut : public CDispatchImpl
{
public:
    explicit COut(QStringList& lines) : m_lines(lines) {}

protected:
    const CMemberTable& Members() const override
    {
        // The table is built once and shared by all instances, which is why the handlers get their
        // object as self instead of capturing this.
        static const CMemberTable table = CMembers<COut>()
                                              .Method(u"Log"_s, 1, {{VarType::Variant, true}},
                                                      [](COut& self, Args a) {
                                                          self.m_lines << OutputText(a[0]);
                                                          return CVariant();
                                                      })
                                              .Table();
        return table;
    }

private:
    QStringList& m_lines;
};

class CChild : public CDispatchImpl
{
public:
    explicit CChild(const QString& name) : m_name(name) {}

protected:
    const CMemberTable& Members() const override
    {
        static const CMemberTable table =
            CMembers<CChild>().Get(u"Name"_s, 1, [](CChild& self) { return CVariant(self.m_name); }).Table();
        return table;
    }

private:
    QString m_name;
};

// A collection of the system's kind: Count, a default Item by index and an enumerator.
class CChildren : public CDispatchImpl
{
public:
    QList<CPtr<IDispatch>> children;

protected:
    const CMemberTable& Members() const override
    {
        // DISPID_VALUE makes Item the default member, so Children(0) means Children.Item(0), and
        // DISPID_NEWENUM is the id that For Each asks for.
        static const CMemberTable table =
            CMembers<CChildren>()
                .Get(u"Item"_s, DISPID_VALUE, {{VarType::I4}},
                     [](CChildren& self, Args a) {
                         // Indexes start at 0: with the host's three children 0 to 2 are valid,
                         // while -1 and 3 raise the bad index error.
                         const int64_t index = a[0].IntValue();
                         if (index < 0 || index >= self.children.size())
                             ThrowCOMException(HResult::DISP_E_BADINDEX, u"No such child"_s);
                         return CVariant(self.children[index]);
                     })
                .Get(u"Count"_s, 1, [](CChildren& self) { return CVariant(int32_t(self.children.size())); })
                .Get(u"_NewEnum"_s, DISPID_NEWENUM,
                     [](CChildren& self) { return CVariant(MakeObjectEnum(self.children)); })
                .Table();
        return table;
    }
};

// The host object: a default Value, a parameterised Tag, a collection and a failing method.
class CHost : public CDispatchImpl
{
public:
    int32_t value = 1;
    // A key that was never set reads as an empty string.
    QHash<QString, QString> tags;
    CPtr<CChildren> children = MakeObject<CChildren>();

    CHost()
    {
        for (const QString& name : {u"a"_s, u"b"_s, u"c"_s})
            children->children.append(CPtr<IDispatch>(MakeObject<CChild>(name).Get()));
    }

protected:
    const CMemberTable& Members() const override
    {
        static const CMemberTable table =
            CMembers<CHost>()
                .Get(u"Value"_s, DISPID_VALUE, [](CHost& self) { return CVariant(self.value); })
                .Put(u"Value"_s, DISPID_VALUE, VarType::I4,
                     [](CHost& self, const CVariant& v) { self.value = int32_t(v.IntValue()); })
                .Get(u"Tag"_s, 1, {{VarType::String}},
                     [](CHost& self, Args a) { return CVariant(self.tags.value(a[0].StringValue())); })
                .Put(u"Tag"_s, 1, {{VarType::String}, {VarType::String}},
                     [](CHost& self, Args a) {
                         // The assigned value comes after the key: Tag("k") = "v" arrives as "k",
                         // then "v", and replaces an earlier entry for "k".
                         self.tags.insert(a[0].StringValue(), a[1].StringValue());
                         return CVariant();
                     })
                .Get(u"Children"_s, 2, [](CHost& self) { return CVariant(self.children); })
                .Method(u"Fail"_s, 3, {}, [](CHost&, Args) -> CVariant { GenerateCheck(u"ERR_PY_OBJECT_DELETED"_s); })
                .Method(u"Names"_s, 4, {},
                        [](CHost&, Args) {
                            return CVariant(QList<CVariant>{CVariant(u"x"_s), CVariant(u"y"_s)});
                        })
                .Method(u"Join"_s, 5, {{VarType::Variant}},
                        [](CHost&, Args a) {
                            // The array may come as a reference to a script variable, hence the
                            // Deref. The result of Names, passed in here, gives "x+y".
                            QStringList parts;
                            for (const CVariant& element : a[0].Deref().ArrayValue())
                                parts << OutputText(element);
                            return CVariant(parts.join(u'+'));
                        })
                // Tells which of its optional arguments were given: "-" for one left out.
                .Method(u"Given"_s, 6,
                        {{VarType::Variant, true},
                         {VarType::Variant, true},
                         {VarType::Variant, true},
                         {VarType::Variant, true, CVariant(u"-"_s)}},
                        [](CHost&, Args a) {
                            // The first three arguments count as left out when they are Empty, so
                            // a caller that passes Empty outright also gets "-". The fourth brings
                            // "-" as its declared default instead.
                            QStringList parts;
                            for (const CVariant& argument : a)
                                parts << (argument.Deref().IsEmpty() ? u"-"_s : OutputText(argument.Deref()));
                            return CVariant(parts.join(u','));
                        })
                .Table();
        return table;
    }
};

// Doubles a number passed by reference: the dispatch layer's way to hand a value back.
class CDoubler : public IDispatch
{
public:
    DISPID GetIDOfName(const CUnicodeString& name) override
    {
        return name.compare(u"Twice"_s, Qt::CaseInsensitive) == 0 ? 1 : DISPID_UNKNOWN;
    }
    bool IsPropertyRead(DISPID) override { return false; }
    CVariant Invoke(DISPID, uint16_t, std::span<CVariant> args) override
    {
        if (args.size() != 1)
            ThrowCOMException(HResult::DISP_E_BADPARAMCOUNT, u"Twice"_s);
        // Only an argument passed by reference has a target: a variable holding 21 becomes 42,
        // while a plain value is left alone and the call still succeeds.
        if (CVariant* target = args[0].RefTarget())
            *target = CVariant(int32_t(VariantToInt(*target) * 2));
        return {};
    }
};
} // namespace

void CTestSite::OnScriptError(const CScriptEngineError& error)
{
    QString description = error.description;
    // Line and column count from 0 and are shown from 1. A negative line means that the error has
    // no position, so none is added.
    if (error.line >= 0)
        description += u" (line %1, pos %2)"_s.arg(error.line + 1).arg(error.column + 1);
    SetScriptErrorInfo(error.source, description);
}

void CTestSite::OnScriptTimeout()
{
    ++timeouts;
    SetScriptErrorInfo(u"Test"_s, u"timed out"_s);
}

int32_t CTestDialogs::MessageBox(const CUnicodeString& text, int32_t buttons, const CUnicodeString& title)
{
    shown << u"MsgBox %1/%2/%3"_s.arg(text).arg(buttons).arg(title);
    return answer;
}

std::optional<CUnicodeString> CTestDialogs::InputBox(const CUnicodeString& prompt, const CUnicodeString& title,
                                                     const CUnicodeString& defaultText)
{
    // The call is recorded even when input holds no value, so a test can tell an unanswered box
    // from one that never opened.
    shown << u"InputBox %1/%2/%3"_s.arg(prompt, title, defaultText);
    return input;
}

QString OutputText(const CVariant& value)
{
    // Null, objects and arrays get fixed words before any conversion, so the host shows as
    // "(object)" and not as its default Value.
    const CVariant& v = value.Deref();
    if (v.IsNull())
        return u"Null"_s;
    if (v.Type() == VarType::Object)
        return u"(object)"_s;
    if (v.Type() == VarType::Array)
        return u"(array)"_s;
    return v.ChangeType(VarType::String, VARIANT_ALPHABOOL).StringValue();
}

CVBScriptRig::CVBScriptRig(const QString& language) : site(MakeObject<CTestSite>()), host(MakeObject<CHost>())
{
    site->items.insert(u"Out"_s, CPtr<IDispatch>(MakeObject<COut>(lines).Get()));
    site->items.insert(u"Host"_s, host);
    site->items.insert(u"Doubler"_s, CPtr<IDispatch>(MakeObject<CDoubler>().Get()));
    engine = CreateLanguageEngine(language, CPtr<IScriptEngineSite>(site.Get()), false);
    // The items are already in the site here, so each name can be resolved from the moment the
    // engine learns it.
    for (const QString& name : site->items.keys())
        engine->AddNamedItem(name);
}

CVBScriptRig::~CVBScriptRig()
{
    // Members are destroyed in reverse order, lines before engine and site. Releasing the engine
    // and emptying the items first drops their hold on the log object while the list it refers to
    // still exists.
    engine.Release();
    site->items.clear();
}

QString CVBScriptRig::Run(const QString& code)
{
    // Only the output is reset: variables and procedures of earlier runs stay in the engine.
    lines.clear();
    QString failure;
    try {
        engine->ParseScriptText(code);
    } catch (const CException& e) {
        // Lines logged before the failure are kept: a snippet that logs "a" and then fails with
        // "boom" gives "a!boom".
        failure = u'!' + e.GetMessage();
    }
    return lines.join(u'|') + failure;
}

void CVBScriptRig::SetFastCases(bool on)
{
    auto* vbScript = dynamic_cast<CVBScriptEngine*>(engine.Get());
    // For an engine of another class the cast gives null; the assertion then fails the test and
    // returns before the pointer is used.
    ASSERT_NE(vbScript, nullptr);
    vbScript->Interpreter().fastCases = on;
}

void ExpectSnippets(std::initializer_list<CSnippet> snippets, const QString& language)
{
    // VBScript runs each snippet also with the interpreter's quick cases off, which must give the same.
    const bool vbScript = language == u"VBScript"_s;
    for (const CSnippet& snippet : snippets) {
        for (const bool fastCases : {true, false}) {
            if (!fastCases && !vbScript)
                continue;
            // Each pass gets its own rig, so a host value or variable changed in the first pass
            // cannot affect the second.
            CVBScriptRig rig(language);
            if (vbScript)
                rig.SetFastCases(fastCases);
            EXPECT_EQ(rig.Run(QString::fromUtf8(snippet.code)).toStdString(), std::string(snippet.expected))
                << (fastCases ? "" : "quick cases off, ") << "code:\n"
                << snippet.code;
        }
    }
}
