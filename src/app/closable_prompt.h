#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "common/prompt.h"

// The prompt of a thread that the window ends as it goes (the Ogg decoding
// thread): its messages go to `prompt` until Close, and nowhere after.
// Close lets a caller that waits for the user to dismiss a message go, so
// that the window can end the thread instead of waiting for it for ever.
class ClosablePrompt final : public Prompt {
public:
    // `prompt` must outlive this object.
    explicit ClosablePrompt(Prompt& prompt);

    // Any thread. After Close it returns at once and shows nothing.
    void ShowMessage(const std::string& text) override;

    // On the thread that answers the prompt. From now on messages are
    // dropped; returns once no caller is inside ShowMessage, running `pump`
    // (which must let the shown messages be dismissed) while it waits.
    void Close(const std::function<void()>& pump);

private:
    Prompt& m_Prompt;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Closed = false;
    int m_Showing = 0;
};
