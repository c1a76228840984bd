/*
 * Passes warnings and information texts to the current sink and counts those being shown. g_sink
 * is never null: it points to the program's own sink until another is set.
 */
#include "Platform/Objects/Warning.h"

#include "Platform/Objects/Exceptions.h"

#include <QtGlobal>

namespace
{
class CStderrSink : public IWarningSink
{
public:
    void ShowWarning(const CUnicodeString& text) override { qWarning("%s", qUtf8Printable(text)); }
};

CStderrSink g_stderrSink;
IWarningSink* g_sink = &g_stderrSink;
int g_shown = 0;

// Counts the warnings being shown; a sink may show another inside its own message box's event loop.
class CShowing
{
public:
    // A count rather than a flag: when an inner message closes, the outer one still counts as
    // shown.
    CShowing() { ++g_shown; }
    ~CShowing() { --g_shown; }
    CShowing(const CShowing&) = delete;
    CShowing& operator=(const CShowing&) = delete;
};
} // namespace

IWarningSink* SetWarningSink(IWarningSink* sink)
{
    // The default is reported as null, so the result can be passed back to SetWarningSink to
    // restore it.
    IWarningSink* previous = g_sink == &g_stderrSink ? nullptr : g_sink;
    g_sink = sink ? sink : &g_stderrSink;
    return previous;
}

void Warning(const CException& exception)
{
    Warning(exception.GetMessage());
}

void Warning(const CUnicodeString& text)
{
    const CShowing showing;
    g_sink->ShowWarning(text);
}

void Information(const CUnicodeString& text)
{
    const CShowing showing;
    g_sink->ShowInformation(text);
}

bool IsWarningShown()
{
    return g_shown > 0;
}
