#pragma once

#include "Platform/Scripting/LanguageEngine.h"
#include "Platform/Scripting/ScriptDialogs.h"

#include <QHash>
#include <QStringList>

// What the VBScript tests run their snippets against: a site with named items, the host objects a
// snippet reaches (Out, Host, Doubler) and the windows of MsgBox and InputBox.
class CTestSite : public IScriptEngineSite
{
public:
    QHash<QString, CPtr<IDispatch>> items;
    ScriptDeadline deadline;
    bool userInterface = false;
    int timeouts = 0;

    CPtr<IDispatch> GetNamedItem(const CUnicodeString& name) override { return items.value(name); }
    void OnScriptError(const CScriptEngineError& error) override;
    void OnScriptTimeout() override;
    ScriptDeadline TakeDeadline() override { return std::exchange(deadline, std::nullopt); }
    bool HasUserInterface() const override { return userInterface; }
};

// Records the windows a script opened and answers them.
class CTestDialogs : public IScriptDialogs
{
public:
    QStringList shown;
    int32_t answer = 6;
    std::optional<CUnicodeString> input;

    int32_t MessageBox(const CUnicodeString& text, int32_t buttons, const CUnicodeString& title) override;
    std::optional<CUnicodeString> InputBox(const CUnicodeString& prompt, const CUnicodeString& title,
                                           const CUnicodeString& defaultText) override;
};

// The text a value shows in the output: VBScript's own conversion, Null as "Null".
QString OutputText(const CVariant& value);

// A fresh engine (VBScript unless another language is given) with the named items Out (Log adds a line
// to lines), Host and Doubler.
struct CVBScriptRig
{
    explicit CVBScriptRig(const QString& language = QStringLiteral("VBScript"));
    ~CVBScriptRig();

    // Runs script text; the lines it logged joined with '|', then "!" and the error text when it failed.
    QString Run(const QString& code);
    // Turns the VBScript interpreter's quick cases on or off.
    void SetFastCases(bool on);

    CPtr<CTestSite> site;
    CPtr<ILanguageEngine> engine;
    QStringList lines;
    CPtr<IDispatch> host;
};

// A snippet of script text and what it gives: the lines it logged joined with '|', then "!" and the error
// text when it failed.
struct CSnippet
{
    const char* code;
    const char* expected;
};

// Runs each snippet in a fresh engine of the language and checks what it gives (VBScript: with the
// interpreter's quick cases on and off).
void ExpectSnippets(std::initializer_list<CSnippet> snippets, const QString& language = QStringLiteral("VBScript"));
