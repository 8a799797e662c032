#pragma once
// A service that takes part in every engine cycle (e.g. the interfaces cycle driving the outputs). The
// session runs its hooks in the order they were added, after the engine has rewritten the documents and
// before the windows refresh and the server sends.

class CycleHook
{
public:
    virtual ~CycleHook() = default;
    // Called once per 100 ms cycle on the main thread, after the documents were rewritten. Must not
    // wait for a device or a peer.
    virtual void afterCycle() = 0;
};
