#include "music_input.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "fixtures/encode/audio_fixtures.h"

// Writes a WAV header for the whole length, then `frames` stereo frames of two sine tones plus a
// shared noise term, flushed in blocks of 65536 samples.
bool WriteMusicWav(const std::string& path, long frames)
{
    constexpr long Rate = 44100;
    constexpr int Channels = 2;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const auto header = fixtures::WavHeader16(Channels, Rate, static_cast<std::uint32_t>(frames * Channels * 2));
    std::fwrite(header.data(), 1, header.size(), out);
    std::vector<std::int16_t> block;
    // The fixed seed gives every file the same samples.
    unsigned noise = 12345;
    double phaseA = 0, phaseB = 0;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        // The first tone glides between 100 and 500 Hz and the second between 1000 and 4000 Hz.
        phaseA += 2 * std::numbers::pi * (300 + 200 * std::sin(t * 0.5)) / Rate;
        phaseB += 2 * std::numbers::pi * (2500 + 1500 * std::sin(t * 0.13)) / Rate;
        noise = noise * 1103515245u + 12345u;
        // The shifted bits give 0 to 32767, and the scaling turns that into about ±0.02, or ±655
        // sample units; with the tones at most 12000 + 6000 + 655 stays below 32767.
        const double n = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * 0.02;
        block.push_back(static_cast<std::int16_t>(std::lround(12000 * std::sin(phaseA) + 6000 * std::sin(phaseB) + 32767 * n)));
        block.push_back(static_cast<std::int16_t>(std::lround(9000 * std::sin(phaseA * 1.01) + 8000 * std::sin(phaseB) - 32767 * n)));
        // 65536 samples are 32768 frames, and the last partial block is written when the loop
        // ends.
        if (block.size() >= 65536 || i + 1 == frames) {
            std::fwrite(block.data(), sizeof(std::int16_t), block.size(), out);  // x86: already little-endian
            block.clear();
        }
    }
    return std::fclose(out) == 0;
}
