#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/prompt.h"

// A Prompt that keeps the texts, and the thread of each, instead of showing
// them. `onShow` runs at the moment a message would be on screen (to look at
// the state then). Knob: hold callers from other threads than the one that
// created it (a user slow to press OK) until Release().
class FakePrompt final : public Prompt {
public:
    void ShowMessage(const std::string& text) override
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(m_Mutex);
            m_Messages.push_back(text);
            m_Threads.push_back(std::this_thread::get_id());
            hook = onShow;
            m_Changed.notify_all();
        }
        if (hook)
            hook(text);
        if (std::this_thread::get_id() == m_Owner)
            return;
        std::unique_lock lock(m_Mutex);
        ++m_Waiting;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return !m_HoldWorkers; });
        --m_Waiting;
    }

    void HoldWorkers()
    {
        std::lock_guard lock(m_Mutex);
        m_HoldWorkers = true;
    }

    void Release()
    {
        std::lock_guard lock(m_Mutex);
        m_HoldWorkers = false;
        m_Changed.notify_all();
    }

    std::vector<std::string> Messages() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Messages;
    }

    // True when the message at `index` came from the creating thread.
    bool FromOwner(std::size_t index) const
    {
        std::lock_guard lock(m_Mutex);
        return index < m_Threads.size() && m_Threads[index] == m_Owner;
    }

    // Waits (at most `timeout`) until `count` workers are held.
    bool WaitForHeldWorkers(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [&] { return m_Waiting >= count; });
    }

    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [&] { return m_Messages.size() >= count; });
    }

    // Set before the prompt is used; runs on the calling thread.
    std::function<void(const std::string&)> onShow;

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Messages;
    std::vector<std::thread::id> m_Threads;
    const std::thread::id m_Owner = std::this_thread::get_id();
    bool m_HoldWorkers = false;
    int m_Waiting = 0;
};
