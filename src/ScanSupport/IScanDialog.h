#pragma once

#include <QtGlobal>

// What the scan support and the scan wrapper need of the workstation's own scan dialog, which the shell
// implements as a modeless window over the main window.
class IScanDialog
{
public:
    virtual ~IScanDialog() = default;

    // The data-exchange save pass: the controls' values go into the dialog's scan settings; false when a
    // value was refused (the dialog then shows why and keeps the focus on that control).
    virtual bool SaveData() = 0;
    // The load pass: the controls show the dialog's scan settings again.
    virtual bool LoadData() = 0;
    // The window that owns a driver's window during a scan.
    virtual quintptr GetWindowHandle() const = 0;
    // Stops a running scan and closes the dialog; the scan session then ends.
    virtual void StopAndClose() = 0;
};

// The preview pane of the scan dialog, as the preview scan's receiver needs it.
class IPreviewWindow
{
public:
    virtual ~IPreviewWindow() = default;

    // Shows the image file; failures raise.
    virtual void LoadImage(const QString& path) = 0;
    virtual bool IsVisible() const = 0;
};
