#pragma once

// Marks a dispatch object that may be called on whichever thread runs scripts (one thread at a time): it
// reaches no window, no workspace and nothing bound to a thread. Other objects are called on the thread
// of the host that made their script's engine.
class IFreeThreaded
{
public:
    virtual ~IFreeThreaded() = default;
};
