#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "record/wave_format.h"

inline constexpr int MaxLevelChannels = 8;

// The peaks of the captured sound since the previous reading, per channel.
struct InputLevelReading {
    int channels = 0;                                // of the recording; 0 before its format is known
    std::array<float, MaxLevelChannels> peak{};      // largest magnitude, 0 to 1 of full scale
    std::array<bool, MaxLevelChannels> clipped{};    // a sample stood at full scale
};

// Blocks whose peaks would change nothing the reader shows: each channel's
// peak (0 to 1 of full scale) within [low, high], and no clipping.
struct LevelBand {
    bool set = false; // false: every block is news
    std::array<float, MaxLevelChannels> low{};
    std::array<float, MaxLevelChannels> high{};
};

// What one recording has captured, for the window's displays: the peak
// levels of the blocks the capture reads, the format and the bytes in the
// file. The capture thread writes; the window's thread reads at any moment
// without waiting for the capture (atomics; the format, set once, and the
// last reading, under locks nobody holds for long).
//
// Blocks come less often than the meter reads (a block may hold 100 ms or
// more: fewer wake-ups): a reading with no new block since the previous one
// gives that block's peaks again, as long as the next block is not overdue,
// so the meter neither flickers between blocks nor freezes in a pause.
//
// A reader may instead be woken by the blocks: once per block with news for
// it (outside its quiet band), not again until it has taken the levels, so
// a busy reader gets one call for several blocks.
class CaptureMonitor {
public:
    // Capture thread: the format of the samples to come (before the first).
    void SetFormat(const WaveFormat& format);

    // Capture thread: a block as read from the device, in any split (a frame
    // may straddle two blocks). Only formats IsWritableFormat accepts.
    void Feed(const void* data, std::size_t size);

    // Capture thread: the data bytes the file holds now.
    void SetDataBytes(std::uint64_t bytes) { m_DataBytes.store(bytes, std::memory_order_relaxed); }

    // Any thread: how long after the last block the next one is overdue.
    std::chrono::microseconds OverdueAfter() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            Clock::duration(m_BlockGap.load(std::memory_order_relaxed)));
    }

    // Any thread: `wake` is called when a block brings news, on the capture
    // thread with a lock held (it may only post a call to the reader), and
    // not again before the next TakeLevels. Null: no calls; once this returns,
    // no call of the previous one is under way.
    void SetWake(std::function<void()> wake);

    // Any thread: from now on blocks within `band` are no news (the reader's
    // picture stays as it is): their peaks are not kept for the reading.
    void SetQuietBand(const LevelBand& band);

    // Capture thread: blocks stopped coming in time (a pause, a source that
    // delivers nothing): the levels are silence, news unless the band holds it.
    void Lapse();

    // Any thread: the recording is over; the reader is woken a last time
    // (to find nothing recording) and never again.
    void Finish();

    // Any thread: the peaks since the previous call, which starts them again;
    // with no block since, those of the last block (without its clipping,
    // told once) until the next one is overdue, then silence.
    InputLevelReading TakeLevels();

    // Any thread.
    WaveFormat Format() const;
    bool FormatKnown() const;
    std::uint64_t DataBytes() const { return m_DataBytes.load(std::memory_order_relaxed); }

private:
    // Peaks in units of 1/LevelScale of full scale.
    static constexpr std::uint32_t LevelScale = 1u << 24;
    using Clock = std::chrono::steady_clock;
    void RaisePeak(int channel, std::uint32_t level);
    // Keeps a block's peaks for the reading when they are news for the
    // reader, and wakes it. Blocks that are no news while a wake is pending
    // still count (the reading covers every block since the last).
    void Announce(const std::array<std::uint32_t, MaxLevelChannels>& top,
                  const std::array<bool, MaxLevelChannels>& clipped, int channels);

    mutable std::mutex m_FormatLock;
    WaveFormat m_Format;
    bool m_FormatKnown = false;
    std::atomic<int> m_Channels{0};
    std::array<std::atomic<std::uint32_t>, MaxLevelChannels> m_Peak{};
    std::array<std::atomic<bool>, MaxLevelChannels> m_Clipped{};
    std::atomic<std::uint64_t> m_DataBytes{0};
    // Set by a block, taken by a reading.
    std::atomic<bool> m_Fresh{false};
    // When the last block came and how long a wait for the next is normal.
    std::atomic<Clock::rep> m_LastBlockAt{0};
    std::atomic<Clock::rep> m_BlockGap{0};

    std::mutex m_WakeLock; // held while the wake is called
    std::function<void()> m_Wake;
    LevelBand m_Band;
    bool m_WakePending = false;

    std::mutex m_LastLock;
    InputLevelReading m_Last;

    // Capture thread only.
    WaveFormat m_FeedFormat;
    std::array<std::uint8_t, 64> m_Carry{}; // the start of a frame cut by the block's end
    std::size_t m_CarryBytes = 0;
};
