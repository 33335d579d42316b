#pragma once

#include <string>
#include <vector>

// The calls several test doubles received, in one order: a test compares
// the whole sequence across the players of the transport.
struct CallLog {
    void Add(std::string call) { calls.push_back(std::move(call)); }
    std::vector<std::string> calls;
};
