#pragma once

#include <cstdio>
#include <string>

#include "common/prompt.h"

// The job's messages on standard error, one line each, for terminal use.
class StderrPrompt : public Prompt {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};
