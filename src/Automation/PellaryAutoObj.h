#pragma once

#include <QDBusContext>
#include <QObject>

class IAutomationShell;

// The automation object that other programs reach on the session bus: "com.quorv.Pellary", object
// "/Application". At most one lives in the process; every client reaches that one.
class CPellaryAutoObj : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quorv.Pellary.Application")

public:
    // Longer names are refused before anything else is done with them.
    static constexpr qsizetype MaxScannerNameLength = 1024;

    // A second living instance is an internal error.
    explicit CPellaryAutoObj(IAutomationShell& shell);
    ~CPellaryAutoObj() override;

public Q_SLOTS:
    // Brings the main window to the front and scans with the named scanner (its name in the lists or the
    // device's own name); answers at once, before any window the scan needs opens. False when nothing can
    // be scanned. A refused name and a failure that escapes the main window's entry become an error reply
    // with its text, and the main window tells the operator.
    Q_SCRIPTABLE bool ScanWithScanner(const QString& scannerName);

private:
    // The caller gets an error reply with the text, and the operator is told.
    void Refuse(const QString& text);

    IAutomationShell& m_shell;
};
