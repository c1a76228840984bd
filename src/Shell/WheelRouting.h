#pragma once

// The panes of the main window that take mouse-wheel turns from one another.
enum class TWheelPane
{
    Other,
    BatchTree,
    PageView,
    RegParams
};

// A wheel turn as the window sees it: the pane whose window received it, the pane under the pointer,
// whether Ctrl is held, and whether the page view and the registration panel can scroll one line in the
// turn's direction.
struct CWheelTurn
{
    TWheelPane receiver = TWheelPane::Other;
    TWheelPane underPointer = TWheelPane::Other;
    bool ctrl = false;
    bool pageViewCanScroll = false;
    bool regParamsCanScroll = false;
};

// The pane that gets the turn instead of the one that received it, so that the wheel works where the
// pointer is (Ctrl turns from the tree or the panel zoom the page view); Other: the turn goes on as usual.
TWheelPane RouteWheelTurn(const CWheelTurn& turn);
