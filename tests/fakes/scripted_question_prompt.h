#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/question_prompt.h"

// Answers questions as scripted (no when the script has run out) and keeps
// their texts. `onAsk` runs while a question would be on screen.
class ScriptedQuestionPrompt final : public QuestionPrompt {
public:
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        if (onAsk)
            onAsk(text);
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::function<void(const std::string&)> onAsk;
};
