#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/prompt.h"

// A Prompt that keeps the texts instead of showing them. `onShow` runs at
// the moment a message would be on screen (to look at the state then).
class FakePrompt final : public Prompt {
public:
    void ShowMessage(const std::string& text) override
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Messages.push_back(text);
            hook = onShow;
        }
        if (hook)
            hook(text);
    }

    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Messages;
    }

    std::function<void(const std::string&)> onShow;

private:
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Messages;
};
