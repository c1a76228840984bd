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
} // namespace

IWarningSink* SetWarningSink(IWarningSink* sink)
{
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
    g_sink->ShowWarning(text);
}

void Information(const CUnicodeString& text)
{
    g_sink->ShowInformation(text);
}
