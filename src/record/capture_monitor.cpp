#include "record/capture_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Sample {
    std::uint32_t level; // in 1/2^24 of full scale
    bool clipped;
};

Sample Decode(const std::uint8_t* p, const WaveFormat& f)
{
    if (f.formatTag == WaveFormatFloat) {
        float x = 0;
        std::memcpy(&x, p, sizeof x);
        const float magnitude = std::fabs(x);
        if (!(magnitude < 1.0f)) // full scale, beyond it, or not a number
            return {1u << 24, true};
        return {static_cast<std::uint32_t>(magnitude * 16777216.0f), false};
    }
    switch (f.bitsPerSample) {
    case 8: {
        const int v = p[0];
        return {static_cast<std::uint32_t>(std::abs(v - 128)) << 17, v == 0 || v == 255};
    }
    case 16: {
        const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        return {static_cast<std::uint32_t>(std::abs(static_cast<int>(s))) << 9, s == -32768 || s == 32767};
    }
    default: {
        const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
            | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        const auto s = static_cast<std::int32_t>(u);
        const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(s));
        return {static_cast<std::uint32_t>(magnitude >> 7), s == INT32_MIN || s == INT32_MAX};
    }
    }
}

} // namespace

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
    if (channels <= 0 || frame == 0 || frame > m_Carry.size() || bytesPerSample == 0)
        return;

    std::array<std::uint32_t, MaxLevelChannels> top{};
    std::array<bool, MaxLevelChannels> clipped{};
    auto takeFrame = [&](const std::uint8_t* p) {
        for (int c = 0; c < channels; ++c) {
            const Sample s = Decode(p + static_cast<std::size_t>(c) * bytesPerSample, f);
            const auto i = static_cast<std::size_t>(c);
            top[i] = std::max(top[i], s.level);
            clipped[i] = clipped[i] || s.clipped;
        }
    };

    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t left = size;
    if (m_CarryBytes > 0) {
        const std::size_t fill = std::min(frame - m_CarryBytes, left);
        std::memcpy(m_Carry.data() + m_CarryBytes, p, fill);
        m_CarryBytes += fill;
        p += fill;
        left -= fill;
        if (m_CarryBytes < frame)
            return;
        takeFrame(m_Carry.data());
        m_CarryBytes = 0;
    }
    for (; left >= frame; p += frame, left -= frame)
        takeFrame(p);
    std::memcpy(m_Carry.data(), p, left);
    m_CarryBytes = left;

    for (int c = 0; c < channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        RaisePeak(c, top[i]);
        if (clipped[i])
            m_Clipped[i].store(true, std::memory_order_relaxed);
    }
}

InputLevelReading CaptureMonitor::TakeLevels()
{
    InputLevelReading reading;
    reading.channels = m_Channels.load(std::memory_order_relaxed);
    for (int c = 0; c < reading.channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const std::uint32_t level = m_Peak[i].exchange(0, std::memory_order_relaxed);
        reading.peak[i] = std::min(1.0f, static_cast<float>(level) / static_cast<float>(LevelScale));
        reading.clipped[i] = m_Clipped[i].exchange(false, std::memory_order_relaxed);
    }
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
