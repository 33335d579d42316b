#pragma once

#include <string>

// A 44.1 kHz stereo 16-bit WAV of music-like content (two gliding tones and a
// little noise, so that the encoder works in every band), written in blocks.
bool WriteMusicWav(const std::string& path, long frames);
