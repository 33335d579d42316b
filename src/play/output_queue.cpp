/*
 * Queues copies of decoded PCM on the output port and frees each copy once the device reports it
 * played. WriteBlock waits for room by block count and by bytes, copies the bytes into a heap
 * block and writes it. BlockDone runs on the device's thread and pushes finished blocks on a fixed
 * stack under m_Lock; ReclaimDone, on the decoding thread, pops and frees them and lowers the
 * queued counts. OpenOutput derives the byte limit and the read size from the format, and
 * CloseOutput drains or resets before closing. Server-gone messages go to their own thread, so the
 * caller keeps running while the box is up.
 */
#include "play/output_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/prompt.h"
#include "play/thread_priority.h"

namespace {

// Codes without their own text, such as Error, InvalidHandle or StillPlaying, fall to the default
// message.
const char* OpenFailureText(int result)
{
    switch (result) {
    case OutputResult::BadDeviceId:
        return "오디오 디바이스가 잘못되었군요.";
    case OutputResult::Allocated:
        return "다른 곳에서 오디오 디바이스를 사용하군요.";
    case OutputResult::NoDriver:
        return "시스템에 오디오 디바이스가 없군요.";
    case OutputResult::NoMem:
        return "오디오 메모리 할당이 안되네요.";
    case OutputResult::BadFormat:
        return "지원되지 않는 오디오 포맷입니다.";
    case OutputResult::Sync:
        return "뭔가 잘못 되었군요.";
    default:
        return "알 수 없는 미디오 장치입니다.";
    }
}

// Failures that mean the sound server is not there (now).
bool ServerGone(int result)
{
    return result == OutputResult::NoDriver || result == OutputResult::BadDeviceId;
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

OutputQueue::OutputQueue(OutputPort& port, Prompt& prompt) : m_Port(port), m_Prompt(prompt) {}

OutputQueue::~OutputQueue()
{
    // Abandon comes first so CloseOutput resets at once instead of draining.
    if (m_DeviceOpen) {
        Abandon();
        CloseOutput();
    }
    if (m_NoticeThread.joinable()) {
        {
            // The end flag is set under the notice lock; if a message box is still up, the join
            // waits until ShowMessage returns.
            std::lock_guard<std::mutex> hold(m_NoticeLock);
            m_NoticesEnding = true;
            m_NoticeChanged.notify_all();
        }
        m_NoticeThread.join();
    }
}

void OutputQueue::ShowFailure(const char* text, bool serverGone)
{
    // Once for a server that is gone, however often it is tried meanwhile.
    if (serverGone && m_ServerGoneShown)
        return;
    // Any failure that is not server-gone clears the flag, so a later loss of the server shows its
    // message again.
    m_ServerGoneShown = serverGone;
    if (serverGone)
        ShowAside(text);
    else
        m_Prompt.ShowMessage(text);
}

void OutputQueue::ShowAside(const char* text)
{
    // The server may be back long before the user closes the box; the
    // caller must be free to find it there and play on.
    std::lock_guard<std::mutex> hold(m_NoticeLock);
    m_Notices.push_back(text);
    m_NoticeChanged.notify_all();
    // The notice thread starts with the first aside message and lives until the destructor; later
    // messages queue behind it.
    if (!m_NoticeThread.joinable())
        m_NoticeThread = std::thread([this] { ShowNotices(); });
}

void OutputQueue::ShowNotices()
{
    std::unique_lock<std::mutex> hold(m_NoticeLock);
    for (;;) {
        m_NoticeChanged.wait(hold, [this] { return m_NoticesEnding || !m_Notices.empty(); });
        if (m_NoticesEnding)
            return;
        const char* text = m_Notices.front();
        m_Notices.pop_front();
        // The lock is released while a box is up, so ShowAside can queue more texts and the
        // destructor can set the end flag meanwhile.
        hold.unlock();
        m_Prompt.ShowMessage(text);
        hold.lock();
    }
}

int OutputQueue::OpenOutput(double rate, int bits, int channels)
{
    if (m_Port.DeviceCount() <= 0) {
        ShowFailure("오디오 디바이스가 없군요.", true);
        return -1;
    }
    PcmFormat format;
    format.channels = channels;
    format.bitsPerSample = bits;
    // A rate no device can have (the file may say anything) becomes 0, which every device refuses.
    format.samplesPerSec = rate >= 0.0 && rate < 4294967295.0 ? static_cast<std::uint32_t>(rate + 0.5) : 0;
    // Bytes per frame: 2 channels at 16 bits give 4, and 24 bits round to 3 bytes per channel.
    format.blockAlign = channels * ((bits + 7) / 8);
    format.avgBytesPerSec = format.samplesPerSec * static_cast<std::uint32_t>(format.blockAlign);

    const int result = m_Port.Open(format, [this](OutputBlock* block) { BlockDone(block); });
    if (result != OutputResult::NoError) {
        ShowFailure(OpenFailureText(result), ServerGone(result));
        return -1;
    }
    m_ServerGoneShown = false;
    const auto frame = static_cast<std::uint64_t>(std::max(1, format.blockAlign));
    const std::uint64_t perSecond = format.avgBytesPerSec;
    // Example: at 44100 Hz stereo 16-bit, perSecond is 176400 and the limit is 88200 bytes. The
    // read is 8820 bytes, clamped to 8192 (whole frames of 4). Each value is at least one frame,
    // so a tiny rate still queues a block.
    m_MaxQueuedBytes = std::max(frame, perSecond * MaxQueuedMs / 1000 / frame * frame);
    m_ReadBytes = static_cast<long>(
        std::clamp<std::uint64_t>(perSecond * ReadMs / 1000 / frame * frame, frame,
                                  static_cast<std::uint64_t>(MaxReadBytes) / frame * frame));
    m_DeviceOpen = true;
    m_DeviceLost = false;
    m_Port.Reset();
    // Raises the calling thread, the decoding thread, by thread_priority's rule.
    RaiseThreadPriority();
    return 0;
}

long OutputQueue::WriteBlock(const char* bytes, long count)
{
    // Reclaiming first counts blocks finished since the last call as room.
    ReclaimDone();
    const auto wanted = static_cast<std::uint64_t>(std::max(0L, count));
    // Example: limit 88200, 84000 queued, 8192 more makes 92192, so it waits in 26 ms steps. With
    // nothing queued, a block of any size goes.
    while (Queued() >= MaxBlocks || (Queued() > 0 && QueuedBytes() + wanted > m_MaxQueuedBytes)) {
        if (Abandoned())
            return -1;
        SleepMs(RoomWaitMs);
        ReclaimDone();
    }
    // A non-positive count or a lost device is checked only after the wait, and its block is
    // dropped.
    if (count <= 0 || m_DeviceLost)
        return -1;

    const auto size = static_cast<std::size_t>(count);
    // A failed allocation returns -1 after a message instead of throwing on the decoding thread.
    auto* data = new (std::nothrow) unsigned char[size];
    if (data == nullptr) {
        m_Prompt.ShowMessage("메모리 할당 에러.");
        return -1;
    }
    std::memcpy(data, bytes, size);
    auto* block = new (std::nothrow) OutputBlock{data, size};
    if (block == nullptr) {
        delete[] data;
        return -1;
    }
    // On success the port holds the block until BlockDone. On failure it is never reported, so it
    // is freed here.
    const int result = m_Port.Write(block);
    if (result != OutputResult::NoError) {
        delete[] data;
        delete block;
        // Only NoDriver marks the device lost; other codes drop just this block.
        if (result == OutputResult::NoDriver) {
            m_DeviceLost = true;
            ShowFailure(OpenFailureText(result), true);
        }
        return -1;
    }
    // Reclaim runs on this same thread, so the counts rise before this block can be reclaimed.
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Queued.fetch_add(1, std::memory_order_relaxed);
    m_QueuedBytes.fetch_add(size, std::memory_order_relaxed);
    return count;
}

void OutputQueue::CloseOutput(bool playOut)
{
    if (m_DeviceOpen) {
        // The end of the file is heard: every block plays before the device closes.
        ReclaimDone();
        // A failed Drain goes straight to Reset without waiting.
        if (playOut && !m_DeviceLost && Queued() > 0 && !Abandoned() &&
            m_Port.Drain() == OutputResult::NoError) {
            while (Queued() > 0 && !Abandoned()) {
                // The sleep equals the blocks left: 32 blocks wait 32 ms and 1 waits 1 ms, so the
                // polling tightens as the queue empties.
                SleepMs(Queued());
                ReclaimDone();
            }
        }
        // Reset reports the rest done and ReclaimDone frees them; only then can Close succeed,
        // since it refuses while blocks are outstanding.
        m_Port.Reset();
        ReclaimDone();
        m_Port.Close();
        m_DeviceOpen = false;
        m_DeviceLost = false;
    }
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Queued.store(0, std::memory_order_relaxed);
    m_QueuedBytes.store(0, std::memory_order_relaxed);
}

void OutputQueue::DropQueued()
{
    if (!m_DeviceOpen)
        return;
    // Reset reports every queued block before it returns, so this reclaim frees them all and the
    // counts reach zero.
    m_Port.Reset();
    ReclaimDone();
}

void OutputQueue::Hold(bool held)
{
    // A device gone meanwhile is found by the next write.
    if (m_DeviceOpen && !m_DeviceLost)
        m_Port.Hold(held);
}

std::uint64_t OutputQueue::BytesAhead()
{
    return m_DeviceOpen ? m_Port.BytesAhead() : 0;
}

void OutputQueue::Abandon()
{
    m_Abandoned.store(true, std::memory_order_relaxed);
}

void OutputQueue::BlockDone(OutputBlock* block)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const int count = m_DoneCount.load(std::memory_order_relaxed);
    // Never more than are queued; a device reporting a block twice must not overrun the stack.
    if (count < MaxBlocks) {
        m_DoneStack[static_cast<std::size_t>(count)] = block;
        m_DoneCount.store(count + 1, std::memory_order_relaxed);
    }
}

void OutputQueue::ReclaimBlock()
{
    OutputBlock* block = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        const int count = m_DoneCount.load(std::memory_order_relaxed);
        if (count == 0)
            return;
        block = m_DoneStack[static_cast<std::size_t>(count - 1)];
        m_DoneCount.store(count - 1, std::memory_order_relaxed);
        m_Queued.fetch_sub(1, std::memory_order_relaxed);
        // Subtracting at most QueuedBytes keeps the unsigned count from wrapping below zero.
        m_QueuedBytes.fetch_sub(std::min<std::uint64_t>(block->bytes, QueuedBytes()), std::memory_order_relaxed);
    }
    delete[] block->data;
    delete block;
}

void OutputQueue::ReclaimDone()
{
    // Blocks pushed by BlockDone during the loop are freed too.
    while (m_DoneCount.load(std::memory_order_relaxed) > 0)
        ReclaimBlock();
}
