#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "play/output_port.h"

// An output device for the player's tests. It keeps a copy of every block
// and a log of the calls, and "plays" blocks on a thread of its own,
// reporting them done in order. Knobs: no device, Open or Write failing
// with a code, done reports held back (all of them, or all but a number
// released one by one), the device lost and back, a hook run at each Write.
// What is ahead of the speaker is what is outstanding; while the writer
// holds the device, nothing is done.
class ScriptedOutputPort final : public OutputPort {
public:
    using Clock = std::chrono::steady_clock;

    struct Call {
        std::string what;       // "open", "write", "drain", "hold", "unhold", "reset", "close"
        Clock::time_point at;
        int outstanding = 0;    // written and not yet done, when it came
    };

    ScriptedOutputPort();
    ~ScriptedOutputPort() override;
    ScriptedOutputPort(const ScriptedOutputPort&) = delete;
    ScriptedOutputPort& operator=(const ScriptedOutputPort&) = delete;

    int DeviceCount() override;
    int Open(const PcmFormat& format, BlockDoneFn done) override;
    int Write(OutputBlock* block) override;
    int Drain() override;
    int Hold(bool held) override;
    std::uint64_t BytesAhead() override;
    int Reset() override;
    int Close() override;

    // Knobs; any time, from any thread.
    void SetDeviceCount(int count);
    void FailOpenWith(int result);   // NoError: opens work
    void FailWritesWith(int result);
    void HoldDone(bool hold);        // while held, only released blocks are done
    void ReleaseBlocks(int count);
    // The device goes away as a sound server does when it dies: what is
    // outstanding is dropped (reported done), writes fail with NoDriver and
    // there is no device until RestoreDevice().
    void LoseDevice();
    void RestoreDevice();
    // Runs on the writing thread after the n-th Write (1-based) was queued.
    void OnWrite(std::function<void(int n)> hook);

    // What happened.
    std::vector<Call> Calls() const;
    int Count(const std::string& what) const;
    int Written() const;
    int Outstanding() const;
    bool IsOpen() const;
    PcmFormat LastFormat() const;
    // Every byte written, in order; and the bytes of each block.
    std::vector<unsigned char> Played() const;
    std::vector<std::vector<unsigned char>> Blocks() const;
    // Waits (at most `timeout`) until `condition` holds, checking it after
    // every change of the port and every few milliseconds.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

private:
    void DeviceLoop();
    void Log(const std::string& what);

    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    int m_DeviceCount = 1;
    int m_OpenResult = OutputResult::NoError;
    int m_WriteResult = OutputResult::NoError;
    bool m_Hold = false;
    bool m_Held = false; // by the writer, through Hold
    bool m_Lost = false;
    std::uint64_t m_AheadAtLoss = 0;
    int m_Released = 0;
    bool m_Open = false;
    bool m_Ending = false;
    PcmFormat m_Format;
    BlockDoneFn m_Done;
    std::function<void(int)> m_OnWrite;
    std::deque<OutputBlock*> m_Outstanding;
    std::vector<std::vector<unsigned char>> m_Blocks;
    std::vector<Call> m_Calls;
    std::thread m_Device;
};
