#pragma once

#include <array>
#include <cstdint>

#include "record/wave_format.h"

inline constexpr std::size_t WavHeaderSize = 44;

// The largest data chunk a WAV file can describe: the RIFF size field
// (36 + data + pad byte) must fit in 32 bits.
inline constexpr std::uint64_t WavMaxDataBytes = 0xFFFFFFFFull - 36 - 1;

// The canonical 44-byte header: "RIFF", size, "WAVE", a 16-byte "fmt "
// chunk and the "data" chunk header. `padded` counts the pad byte that
// follows odd-sized data in the RIFF size.
std::array<std::uint8_t, WavHeaderSize> MakeWavHeader(const WaveFormat& format,
                                                       std::uint32_t dataBytes, bool padded);
