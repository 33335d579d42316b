#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

// 16-bit stereo PCM WAV files made in memory for the conversion tests.
namespace pcm_wav {

inline void Put16(std::string& out, int v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// `sample(i)` gives frame i, the same on both channels.
template <class Sample>
std::string Make(int frames, int rate, Sample sample)
{
    std::string data;
    for (int i = 0; i < frames; ++i) {
        const int v = sample(i);
        Put16(data, v);
        Put16(data, v);
    }
    std::string wav = "RIFF";
    Put32(wav, static_cast<std::uint32_t>(36 + data.size()));
    wav += "WAVEfmt ";
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, 2);
    Put32(wav, static_cast<std::uint32_t>(rate));
    Put32(wav, static_cast<std::uint32_t>(rate * 4));
    Put16(wav, 4);
    Put16(wav, 16);
    wav += "data";
    Put32(wav, static_cast<std::uint32_t>(data.size()));
    return wav + data;
}

}  // namespace pcm_wav

// A 440 Hz tone.
inline std::string ToneWav(int frames, int rate)
{
    return pcm_wav::Make(frames, rate, [rate](int i) {
        const double t = static_cast<double>(i) / rate;
        return static_cast<int>(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * t)));
    });
}

// White noise: the most bytes an encoder makes of a second.
inline std::string NoiseWav(int frames, int rate)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> level(-20000, 20000);
    return pcm_wav::Make(frames, rate, [&](int) { return level(random); });
}
