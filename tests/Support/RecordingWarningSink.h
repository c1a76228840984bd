/*
 * Collects warnings and informations in two separate lists, in the order they are shown.
 */
#pragma once

#include "Platform/Objects/Warning.h"

#include <QStringList>

// Records the warnings shown while it is installed.
class RecordingWarningSink : public IWarningSink
{
public:
    RecordingWarningSink() { m_previous = SetWarningSink(this); }
    // Puts back the sink it replaced, so nested recorders must end in reverse order.
    ~RecordingWarningSink() override { SetWarningSink(m_previous); }
    void ShowWarning(const CUnicodeString& text) override { warnings.append(text); }
    void ShowInformation(const CUnicodeString& text) override { informations.append(text); }

    QStringList warnings;
    QStringList informations;

private:
    IWarningSink* m_previous = nullptr;
};
