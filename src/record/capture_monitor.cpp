/*
 * Measures per-channel peak levels of captured blocks on the capture thread and hands them to a
 * reader thread. Feed rebuilds frames split across blocks, and Scan dispatches to a vectorisable
 * integer scanner or a float scanner. Announce decides whether a block is news, keeps its peaks in
 * atomics, and wakes the reader at most once until TakeLevels clears the pending flag. TakeLevels
 * swaps the peaks to zero, or repeats the last reading until the gap computed in Feed has passed.
 */
#include "record/capture_monitor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

static_assert(std::endian::native == std::endian::little, "samples are read as the host's integers");

using Peaks = std::array<std::uint32_t, MaxLevelChannels>;
using Clips = std::array<bool, MaxLevelChannels>;

// The lowest and highest sample of each channel over whole frames: one
// comparison pair per sample, the conversion to a level once per block.
template <typename T>
void ScanIntegers(const std::uint8_t* p, std::size_t frames, std::size_t frame, int channels, Peaks& top,
                  Clips& clipped)
{
    std::array<T, MaxLevelChannels> lo;
    std::array<T, MaxLevelChannels> hi;
    lo.fill(std::numeric_limits<T>::max());
    hi.fill(std::numeric_limits<T>::min());
    const auto n = static_cast<std::size_t>(channels);
    std::size_t i = 0;
    // Samples side by side in runs of 32 bytes of whole frames: one lane per
    // place in the run, which the compiler turns into vector minima and
    // maxima (a block of 100 ms took 36 us sample by sample).
    constexpr std::size_t Lanes = 32 / sizeof(T);
    // The lane path needs frames with no padding and runs of whole frames, so that lane j always
    // carries channel j % n. For int16 stereo, Lanes is 16 and each run covers 8 frames. With more
    // channels than MaxLevelChannels, frame exceeds n * sizeof(T), and only the scalar loop runs.
    if (frame == n * sizeof(T) && Lanes % n == 0) {
        std::array<T, Lanes> laneLo;
        std::array<T, Lanes> laneHi;
        laneLo.fill(std::numeric_limits<T>::max());
        laneHi.fill(std::numeric_limits<T>::min());
        const std::size_t framesPerRun = Lanes / n;
        for (; i + framesPerRun <= frames; i += framesPerRun, p += Lanes * sizeof(T)) {
            std::array<T, Lanes> v;
            std::memcpy(v.data(), p, sizeof v);
            for (std::size_t j = 0; j < Lanes; ++j) {
                laneLo[j] = std::min(laneLo[j], v[j]);
                laneHi[j] = std::max(laneHi[j], v[j]);
            }
        }
        for (std::size_t j = 0; j < Lanes; ++j) {
            lo[j % n] = std::min(lo[j % n], laneLo[j]);
            hi[j % n] = std::max(hi[j % n], laneHi[j]);
        }
    }
    // This loop handles the frames left after the last whole run, or all of them without the lane
    // path. It reads only the first n channels and steps by the full frame.
    for (; i < frames; ++i, p += frame) {
        for (std::size_t c = 0; c < n; ++c) {
            T v;
            std::memcpy(&v, p + c * sizeof(T), sizeof v);
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    }
    // With no frames, lo and hi still hold the type's extremes, which would read as a full-scale
    // clip.
    if (frames == 0)
        return;
    for (std::size_t c = 0; c < n; ++c) {
        std::uint32_t level = 0;
        bool full = false;
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            // Unsigned 8-bit samples centre on 128. The distance from 128, shifted left by 17,
            // lands on the 2^24 scale: a sample of 255 gives 127 << 17 = 16646144.
            level = static_cast<std::uint32_t>(std::max(hi[c] - 128, 128 - lo[c])) << 17;
            full = lo[c] == 0 || hi[c] == 255;
        } else {
            // Widening before llabs keeps the most negative sample from overflowing. For int16,
            // -32768 gives 32768 << 9 = 2^24; int32 magnitudes are shifted right by 7 to reach the
            // same scale.
            const auto magnitude = std::max(std::llabs(static_cast<long long>(lo[c])),
                                            std::llabs(static_cast<long long>(hi[c])));
            // In 1/2^24 of full scale.
            level = sizeof(T) == 2 ? static_cast<std::uint32_t>(magnitude << 9)
                                   : static_cast<std::uint32_t>(magnitude >> 7);
            // A clip is a sample at either end of the type's range, not a level threshold.
            full = lo[c] == std::numeric_limits<T>::min() || hi[c] == std::numeric_limits<T>::max();
        }
        top[c] = std::max(top[c], level);
        clipped[c] = clipped[c] || full;
    }
}

void ScanFloats(const std::uint8_t* p, std::size_t frames, std::size_t frame, int channels, Peaks& top,
                Clips& clipped)
{
    std::array<float, MaxLevelChannels> most{};
    const auto n = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < frames; ++i, p += frame) {
        for (std::size_t c = 0; c < n; ++c) {
            float x = 0;
            std::memcpy(&x, p + c * sizeof x, sizeof x);
            const float magnitude = std::fabs(x);
            // Full scale, beyond it, or not a number.
            if (!(magnitude < 1.0f))
                clipped[c] = true;
            else
                most[c] = std::max(most[c], magnitude);
        }
    }
    // A channel clipped anywhere in this Feed, including the carried frame, reports exactly 1 <<
    // 24. Otherwise it reports its largest magnitude below 1, scaled by 2^24.
    for (std::size_t c = 0; c < n; ++c)
        top[c] = std::max(top[c], clipped[c] ? 1u << 24 : static_cast<std::uint32_t>(most[c] * 16777216.0f));
}

void Scan(const std::uint8_t* p, std::size_t frames, const WaveFormat& f, int channels, Peaks& top, Clips& clipped)
{
    const auto frame = static_cast<std::size_t>(f.blockAlign);
    if (f.formatTag == WaveFormatFloat)
        ScanFloats(p, frames, frame, channels, top, clipped);
    else if (f.bitsPerSample == 8)
        ScanIntegers<std::uint8_t>(p, frames, frame, channels, top, clipped);
    else if (f.bitsPerSample == 16)
        ScanIntegers<std::int16_t>(p, frames, frame, channels, top, clipped);
    else
        ScanIntegers<std::int32_t>(p, frames, frame, channels, top, clipped);
}

} // namespace

// Readers get their copy of the format under the lock; m_FeedFormat is the capture thread's own
// copy. Any carried partial frame belongs to the old format and is dropped.
void CaptureMonitor::SetFormat(const WaveFormat& format)
{
    {
        std::lock_guard<std::mutex> hold(m_FormatLock);
        m_Format = format;
        m_FormatKnown = true;
    }
    m_FeedFormat = format;
    m_CarryBytes = 0;
    m_Channels.store(std::min(format.channels, MaxLevelChannels), std::memory_order_relaxed);
}

// This is a lock-free maximum. A failed compare_exchange reloads seen, and the loop ends once the
// stored peak is at least level, so concurrent raisers never lower it.
void CaptureMonitor::RaisePeak(int channel, std::uint32_t level)
{
    std::atomic<std::uint32_t>& peak = m_Peak[static_cast<std::size_t>(channel)];
    std::uint32_t seen = peak.load(std::memory_order_relaxed);
    while (level > seen && !peak.compare_exchange_weak(seen, level, std::memory_order_relaxed)) {
    }
}

void CaptureMonitor::Feed(const void* data, std::size_t size)
{
    const WaveFormat& f = m_FeedFormat;
    const int channels = std::min(f.channels, MaxLevelChannels);
    const auto frame = static_cast<std::size_t>(f.blockAlign);
    const auto bytesPerSample = static_cast<std::size_t>(f.bitsPerSample / 8);
    // The block is ignored entirely, with no peaks and no timing update, for frames over the
    // 64-byte carry, no channels, or samples smaller than a byte.
    if (channels <= 0 || frame == 0 || frame > m_Carry.size() || bytesPerSample == 0)
        return;

    Peaks top{};
    Clips clipped{};
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t left = size;
    // A frame begun by the previous block is completed first. If this block is too short to finish
    // it, the bytes are kept and nothing else happens.
    if (m_CarryBytes > 0) {
        const std::size_t fill = std::min(frame - m_CarryBytes, left);
        std::memcpy(m_Carry.data() + m_CarryBytes, p, fill);
        m_CarryBytes += fill;
        p += fill;
        left -= fill;
        if (m_CarryBytes < frame)
            return;
        Scan(m_Carry.data(), 1, f, channels, top, clipped);
        m_CarryBytes = 0;
    }
    const std::size_t frames = left / frame;
    Scan(p, frames, f, channels, top, clipped);
    p += frames * frame;
    left -= frames * frame;
    std::memcpy(m_Carry.data(), p, left);
    m_CarryBytes = left;

    // Blocks come in bursts of a few, each burst about as long as the wait
    // for the next: the next is overdue after twice this block's sound, and
    // never before a quarter second (a pause shows that much later).
    const auto now = Clock::now().time_since_epoch().count();
    // At 192000 bytes per second, a 19200-byte block holds 0.1 s, and the gap becomes max(0.2 s,
    // 0.25 s) = 0.25 s. A 96000-byte block gives a gap of 1 s.
    const auto held = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(size) / std::max(1, f.avgBytesPerSec)));
    const auto least = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(250));
    m_BlockGap.store(std::max(2 * held.count(), least.count()), std::memory_order_relaxed);
    m_LastBlockAt.store(now, std::memory_order_relaxed);
    Announce(top, clipped, channels);
}

void CaptureMonitor::Announce(const Peaks& top, const Clips& clipped, int channels)
{
    std::lock_guard<std::mutex> hold(m_WakeLock);
    // An unset band makes every block news. Otherwise one clipped channel, or one peak outside its
    // channel's band, is enough, and the loop stops there.
    bool news = !m_Band.set;
    for (int c = 0; c < channels && !news; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const float peak = std::min(1.0f, static_cast<float>(top[i]) / static_cast<float>(LevelScale));
        news = clipped[i] || peak < m_Band.low[i] || peak > m_Band.high[i];
    }
    // A block that is not news, with no wake pending, is dropped: m_Fresh stays clear, so the next
    // reading repeats the previous one.
    if (!news && !m_WakePending)
        return;
    for (int c = 0; c < channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        RaisePeak(c, top[i]);
        if (clipped[i])
            m_Clipped[i].store(true, std::memory_order_relaxed);
    }
    m_Fresh.store(true, std::memory_order_release);
    // Only news calls the wake, and m_WakePending limits it to one call until TakeLevels clears
    // the flag.
    if (news && !m_WakePending && m_Wake) {
        m_WakePending = true;
        m_Wake();
    }
}

void CaptureMonitor::SetWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> hold(m_WakeLock);
    m_Wake = std::move(wake);
    m_WakePending = false;
}

void CaptureMonitor::SetQuietBand(const LevelBand& band)
{
    std::lock_guard<std::mutex> hold(m_WakeLock);
    m_Band = band;
}

// Zero peaks raise nothing that is already held. They still set m_Fresh when they count as news or
// a wake is pending, so the next reading takes whatever peaks are stored.
void CaptureMonitor::Lapse()
{
    // No peak to raise, but a reading that says so.
    Announce(Peaks{}, Clips{}, m_Channels.load(std::memory_order_relaxed));
}

void CaptureMonitor::Finish()
{
    std::lock_guard<std::mutex> hold(m_WakeLock);
    // The final wake is called even if one is pending, then cleared under the same lock, so no
    // later Announce can call it.
    if (m_Wake)
        m_Wake();
    m_Wake = nullptr;
}

InputLevelReading CaptureMonitor::TakeLevels()
{
    {
        // Before the peaks are taken: a block that comes in between wakes
        // the reader again rather than going unread.
        std::lock_guard<std::mutex> hold(m_WakeLock);
        m_WakePending = false;
    }
    std::lock_guard<std::mutex> hold(m_LastLock);
    // With no block since the last reading, the last one repeats without its clipping, and becomes
    // silence once the gap Feed computed has passed. Before any block, both times are 0, so the
    // reading is silence.
    if (!m_Fresh.exchange(false, std::memory_order_acquire)) {
        const auto since = Clock::now().time_since_epoch().count() - m_LastBlockAt.load(std::memory_order_relaxed);
        InputLevelReading again = m_Last;
        again.channels = m_Channels.load(std::memory_order_relaxed);
        again.clipped = {};
        if (since > m_BlockGap.load(std::memory_order_relaxed))
            again.peak = {};
        return again;
    }
    InputLevelReading reading;
    reading.channels = m_Channels.load(std::memory_order_relaxed);
    for (int c = 0; c < reading.channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Exchanging to zero resets the peaks as it reads them, so a concurrent RaisePeak counts
        // in this reading or the next.
        const std::uint32_t level = m_Peak[i].exchange(0, std::memory_order_relaxed);
        reading.peak[i] = std::min(1.0f, static_cast<float>(level) / static_cast<float>(LevelScale));
        reading.clipped[i] = m_Clipped[i].exchange(false, std::memory_order_relaxed);
    }
    m_Last = reading;
    return reading;
}

WaveFormat CaptureMonitor::Format() const
{
    std::lock_guard<std::mutex> hold(m_FormatLock);
    return m_Format;
}

bool CaptureMonitor::FormatKnown() const
{
    std::lock_guard<std::mutex> hold(m_FormatLock);
    return m_FormatKnown;
}
