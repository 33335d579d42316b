#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/wave_format.h"

// A WAV file as the tests read it back: the canonical 44-byte header, taken
// field by field, and the bytes its data chunk covers.
struct WavFile {
    WaveFormat format;
    std::uint32_t riffSize = 0;
    std::uint32_t dataBytes = 0;
    std::uint64_t fileSize = 0;
    std::vector<std::uint8_t> data;
};

// False, with the reason in `why`, unless the file starts with a 44-byte
// RIFF/WAVE header ("fmt " of 16 bytes, then "data") whose sizes fit the
// file: data within the file, RIFF size = 36 + data (+ a pad byte).
bool ReadWavFile(const std::string& path, WavFile& wav, std::string& why);
