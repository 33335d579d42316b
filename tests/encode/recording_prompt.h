#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/prompt.h"

// Records the message texts. With `holdMessages`, ShowMessage blocks like a
// box the user has not closed yet, until Release().
class RecordingPrompt : public Prompt {
public:
    explicit RecordingPrompt(bool holdMessages = false) : m_Hold(holdMessages) {}

    void ShowMessage(const std::string& text) override
    {
        std::unique_lock lock(m_Mutex);
        m_Texts.push_back(text);
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return !m_Hold; });
    }

    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Texts;
    }

    // Blocks until `count` messages have been shown.
    void WaitForMessages(std::size_t count)
    {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Texts.size() >= count; });
    }

    void Release()
    {
        std::lock_guard lock(m_Mutex);
        m_Hold = false;
        m_Changed.notify_all();
    }

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Texts;
    bool m_Hold;
};
