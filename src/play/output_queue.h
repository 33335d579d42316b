#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "play/output_port.h"

class Prompt;

// The blocks of PCM between the decoding thread and the output device: at
// most 32 written and not yet played, and never more than half a second of
// sound whatever the rate (at 2 kHz mono 32 blocks of 8 KB would be 64 s),
// so that a pause or a seek is heard soon. The device reports finished blocks on
// its own thread (BlockDone pushes them on the done stack); the decoding
// thread, the only caller of the other methods, frees them. The lock guards
// the done stack and every change of the queued count, and is never held
// across a device call or a wait.
class OutputQueue {
public:
    static constexpr int MaxBlocks = 32;
    static constexpr int RoomWaitMs = 26;
    // The sound queued ahead of the speaker, and the decoder's reads:
    // a twentieth of a second (at most 8 KB) each.
    static constexpr int MaxQueuedMs = 500;
    static constexpr int ReadMs = 50;
    static constexpr long MaxReadBytes = 8192;

    // Both must outlive the queue.
    OutputQueue(OutputPort& port, Prompt& prompt);
    // A device still open is reset and closed, without a drain. Waits for
    // a message shown aside to be closed.
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Opens the device for PCM of that format. 0, or -1 after a message;
    // while the sound server is gone (from a failure that says so until
    // the next successful open) the message is shown once, not at each try.
    // That message is shown aside: the caller goes on (and finds the server
    // back) while it is on screen, however long the user leaves it there.
    int OpenOutput(double rate, int bits, int channels);

    // Queues a copy of `count` bytes, first waiting while 32 blocks are
    // outstanding or the block would take the queue past half a second
    // (a block alone always goes). Returns `count`, or -1 when the block
    // was dropped.
    long WriteBlock(const char* bytes, long count);

    // With `playOut`, waits until every block has been heard (the device
    // plays out even a short end); without, drops what is still queued.
    // Then resets and closes the device. Does nothing but forget the counts
    // when no device is open.
    void CloseOutput(bool playOut = true);

    // Drops what is queued at once; the device stays open (a seek: what
    // comes next is heard now, not after the old sound).
    void DropQueued();

    // The device went away while open (the sound server died): blocks are
    // dropped from then on, and its message has been shown. Until the
    // device is closed.
    bool DeviceLost() const { return m_DeviceLost; }

    // The last open or write failed because the sound server is not there
    // (now): worth trying again later. False after a success or a refusal.
    bool ServerAway() const { return m_ServerGoneShown; }

    // Holds what is queued where it is (true) and plays it on (false); see
    // OutputPort::Hold. Nothing while no device is open or it is lost.
    void Hold(bool held);

    // Bytes written and not yet heard (see OutputPort::BytesAhead).
    std::uint64_t BytesAhead();

    // Any thread: the waits for room and for the drain end at once from now
    // on (WriteBlock then drops its block), and CloseOutput resets without
    // waiting. For the end of the decoding thread.
    void Abandon();

    // Blocks written and not yet reclaimed, and their bytes; any thread.
    int Queued() const { return m_Queued.load(std::memory_order_relaxed); }
    std::uint64_t QueuedBytes() const { return m_QueuedBytes.load(std::memory_order_relaxed); }

    // How many bytes the decoder should read at a time for the open
    // device: whole frames, about ReadMs of sound, at most MaxReadBytes.
    long ReadBytes() const { return m_ReadBytes; }

private:
    void BlockDone(OutputBlock* block);
    void ReclaimBlock();
    void ReclaimDone();
    void ShowFailure(const char* text, bool serverGone);
    void ShowAside(const char* text);
    void ShowNotices();
    bool Abandoned() const { return m_Abandoned.load(std::memory_order_relaxed); }

    OutputPort& m_Port;
    Prompt& m_Prompt;
    bool m_DeviceOpen = false;
    bool m_DeviceLost = false;
    bool m_ServerGoneShown = false; // its message is up to date
    std::mutex m_Lock;
    std::atomic<int> m_Queued{0};
    std::atomic<std::uint64_t> m_QueuedBytes{0};
    std::uint64_t m_MaxQueuedBytes = 0;
    long m_ReadBytes = MaxReadBytes;
    std::array<OutputBlock*, MaxBlocks> m_DoneStack{};
    // Changed under the lock; the waits read it without.
    std::atomic<int> m_DoneCount{0};
    std::atomic<bool> m_Abandoned{false};
    // The messages shown aside, one after another on a thread of their own.
    std::mutex m_NoticeLock;
    std::condition_variable m_NoticeChanged;
    std::deque<const char*> m_Notices;
    bool m_NoticesEnding = false;
    std::thread m_NoticeThread;
};
