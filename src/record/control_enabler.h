#pragma once

// Enables and disables the window's controls by their dialog IDs. The
// window implements it; called on the window's thread. An unknown ID is
// ignored.
class ControlEnabler {
public:
    virtual ~ControlEnabler() = default;
    virtual void EnableControl(int controlId, bool enable) = 0;
};
