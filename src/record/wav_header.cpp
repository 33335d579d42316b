/*
 * Fills the 44-byte canonical WAV header into a fixed array, with every multi-byte field written
 * little-endian by Put16 and Put32.
 */
#include "record/wav_header.h"

#include <cstring>

namespace {

void Put16(std::uint8_t* p, int v)
{
    // The cast keeps the low 16 bits of v, so a negative int wraps instead of shifting in its
    // sign.
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u & 0xFF);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::array<std::uint8_t, WavHeaderSize> MakeWavHeader(const WaveFormat& f, std::uint32_t dataBytes,
                                                       bool padded)
{
    std::array<std::uint8_t, WavHeaderSize> h{};
    std::uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes, the data and the pad
    // byte. For 1000 data bytes, unpadded, it is 1036.
    Put32(p + 4, 36u + dataBytes + (padded ? 1u : 0u));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    // 16 is the size of the fmt chunk body, made of the six fields that follow.
    Put32(p + 16, 16);
    Put16(p + 20, f.formatTag);
    Put16(p + 22, f.channels);
    Put32(p + 24, static_cast<std::uint32_t>(f.samplesPerSec));
    Put32(p + 28, static_cast<std::uint32_t>(f.avgBytesPerSec));
    Put16(p + 32, f.blockAlign);
    Put16(p + 34, f.bitsPerSample);
    std::memcpy(p + 36, "data", 4);
    Put32(p + 40, dataBytes);
    return h;
}
