/*
 * Picks the pane for a wheel turn from the given facts alone; the first matching rule wins.
 */
#include "Shell/WheelRouting.h"

TWheelPane RouteWheelTurn(const CWheelTurn& turn)
{
    const TWheelPane from = turn.receiver;
    if (turn.ctrl)
        return from == TWheelPane::BatchTree || from == TWheelPane::RegParams ? TWheelPane::PageView
                                                                              : TWheelPane::Other;
    if ((from == TWheelPane::BatchTree || from == TWheelPane::RegParams) && turn.underPointer == TWheelPane::PageView &&
        turn.pageViewCanScroll)
        return TWheelPane::PageView;
    // The tree has no can-scroll flag, so unlike the page view and the panel it takes the turn
    // even when it is scrolled to its end.
    if ((from == TWheelPane::PageView || from == TWheelPane::RegParams) && turn.underPointer == TWheelPane::BatchTree)
        return TWheelPane::BatchTree;
    if ((from == TWheelPane::PageView || from == TWheelPane::BatchTree) && turn.underPointer == TWheelPane::RegParams &&
        turn.regParamsCanScroll)
        return TWheelPane::RegParams;
    return TWheelPane::Other;
}
