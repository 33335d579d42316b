/*
 * Reads a whole WAV file into memory and accepts only the fixed 44-byte layout: RIFF, WAVE, a
 * 16-byte fmt chunk, then the data chunk. Header fields are decoded little-endian into WavFile.
 * The data chunk's bytes are copied out only once its sizes agree with the file.
 */
#include "support/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
           | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

int Get16(const std::uint8_t* p)
{
    return p[0] | p[1] << 8;
}

} // namespace

bool ReadWavFile(const std::string& path, WavFile& wav, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Resets the output first, so a failed read still reports fileSize and keeps nothing from an
    // earlier read.
    wav = WavFile{};
    wav.fileSize = bytes.size();
    if (bytes.size() < 44) {
        why = "shorter than a header: " + std::to_string(bytes.size());
        return false;
    }
    const std::uint8_t* h = bytes.data();
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0
        || Get32(h + 16) != 16 || std::memcmp(h + 36, "data", 4) != 0) {
        why = "not a canonical RIFF/WAVE header";
        return false;
    }
    wav.riffSize = Get32(h + 4);
    wav.format.formatTag = Get16(h + 20);
    wav.format.channels = Get16(h + 22);
    wav.format.samplesPerSec = static_cast<int>(Get32(h + 24));
    wav.format.avgBytesPerSec = static_cast<int>(Get32(h + 28));
    wav.format.blockAlign = Get16(h + 32);
    wav.format.bitsPerSample = Get16(h + 34);
    wav.dataBytes = Get32(h + 40);
    // The sum is widened to 64 bits, so a dataBytes near 4 GB cannot wrap it and pass the check.
    if (44 + static_cast<std::uint64_t>(wav.dataBytes) > bytes.size()) {
        why = "data chunk of " + std::to_string(wav.dataBytes) + " bytes passes the end of a file of "
              + std::to_string(bytes.size());
        return false;
    }
    const std::uint32_t pad = wav.dataBytes % 2;
    // The RIFF size counts everything after the first 8 bytes: 36 header bytes plus the data, plus
    // a pad byte when the data length is odd. Example: 1001 data bytes allow a RIFF size of 1037
    // or 1038.
    if (wav.riffSize != 36 + wav.dataBytes && wav.riffSize != 36 + wav.dataBytes + pad) {
        why = "RIFF size " + std::to_string(wav.riffSize) + " does not match data "
              + std::to_string(wav.dataBytes);
        return false;
    }
    wav.data.assign(bytes.begin() + 44, bytes.begin() + 44 + wav.dataBytes);
    return true;
}
