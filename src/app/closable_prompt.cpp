/*
 * Counts the callers inside ShowMessage under a mutex, so that Close can turn new ones away and
 * wait for the rest.
 */
#include "app/closable_prompt.h"

#include <chrono>

ClosablePrompt::ClosablePrompt(Prompt& prompt) : m_Prompt(prompt) {}

void ClosablePrompt::ShowMessage(const std::string& text)
{
    {
        std::lock_guard<std::mutex> hold(m_Mutex);
        if (m_Closed)
            return;
        ++m_Showing;
    }
    m_Prompt.ShowMessage(text);
    std::lock_guard<std::mutex> hold(m_Mutex);
    --m_Showing;
    m_Changed.notify_all();
}

void ClosablePrompt::Close(const std::function<void()>& pump)
{
    std::unique_lock<std::mutex> hold(m_Mutex);
    m_Closed = true;
    while (m_Showing > 0) {
        // Unlocked while pumping so that a finishing ShowMessage can take the mutex; the 10 ms
        // wait then checks the count again.
        hold.unlock();
        pump();
        hold.lock();
        m_Changed.wait_for(hold, std::chrono::milliseconds(10), [this] { return m_Showing == 0; });
    }
}
