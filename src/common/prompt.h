#pragma once

#include <string>

// The user-facing message box: one modal message with a single OK button.
// The window provides the real one; the command-line converter prints to
// standard error; tests record the texts.
class Prompt {
public:
    virtual ~Prompt() = default;

    // Shows `text` (UTF-8) and returns once the user has closed it.
    // May be called from any thread: a worker blocks until the message is
    // dismissed while the window itself keeps working. Never fails.
    virtual void ShowMessage(const std::string& text) = 0;
};
