#pragma once

#include <map>
#include <utility>
#include <vector>

#include "record/control_enabler.h"

// Keeps every enable/disable call in order, and each control's last state.
class FakeControlEnabler final : public ControlEnabler {
public:
    void EnableControl(int controlId, bool enable) override
    {
        calls.emplace_back(controlId, enable);
        enabled[controlId] = enable;
    }

    std::vector<std::pair<int, bool>> calls;
    std::map<int, bool> enabled;
};
