#pragma once

#include <string>

// A question for the user with two answers, yes and no (the message prompt
// has only OK).
class QuestionPrompt {
public:
    virtual ~QuestionPrompt() = default;

    // Called on the window's thread. Shows `text` (UTF-8) modally and
    // returns true for yes; closing the question any other way is no.
    virtual bool AskYesNo(const std::string& text) = 0;
};
