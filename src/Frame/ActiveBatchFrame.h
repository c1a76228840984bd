#pragma once

#include <QSplitter>

#include <cstdint>

// The widths of the registration-parameter pane: the one shown at start and what hiding and showing it do.
// A kept width of 0 means none kept.
class CRegParamsPaneWidths
{
public:
    // The stored width, or, when none was stored (-1), a fifth of the available width (0 without any).
    static int32_t Initial(int32_t stored, int32_t available);
    // Hides a visible pane (keeping its width) or shows a hidden one at the kept width, else at a fifth of
    // the client width. Returns the new width.
    int32_t Toggle(int32_t current, int32_t clientWidth);
    // The caption's close button: the pane hides and its width is kept.
    int32_t Close(int32_t current);

    int32_t Kept = 0;
};

// The right-hand side of the main window: the page-view frame, which takes what width is left, beside the
// registration-parameter pane, whose width is kept, hidden and shown again, and survives restarts.
class CActiveBatchFrame : public QSplitter
{
public:
    explicit CActiveBatchFrame(QWidget* parent = nullptr);
    ~CActiveBatchFrame() override;

    // Puts the two panes in and gives the second its width from the available width.
    void Create(QWidget* pageViewFrame, QWidget* regParamsFrame, int32_t availableWidth);
    // Hides the parameter pane when it shows, shows it when hidden; the focus goes to the pane in view.
    void ToggleRegParamsPanel();
    // The close button of the parameter pane's caption.
    void OnCaptionClose();
    int32_t GetRegParamsWidth() const;
    int32_t GetKeptWidth() const { return m_widths.Kept; }
    // Stores the widths in the application settings; the frame does it when it goes.
    void StoreWidths();

protected:
    QSplitterHandle* createHandle() override;

private:
    void SetRegParamsWidth(int32_t width);
    void FocusPane(bool regParams);

    CRegParamsPaneWidths m_widths;
};
