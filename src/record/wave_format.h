#pragma once

#include "record/record_format.h"

// The format of a recording as its WAV header states it.
struct WaveFormat {
    int formatTag = 1;          // 1 integer PCM, 3 IEEE float
    int channels = 2;
    int samplesPerSec = 44100;
    int avgBytesPerSec = 176400;
    int blockAlign = 4;
    int bitsPerSample = 16;
};

inline constexpr int WaveFormatPcm = 1;
inline constexpr int WaveFormatFloat = 3;

// The format record for the window's choice: bytes per second and block
// alignment follow from channels, bits and rate (divisions truncate).
WaveFormat MakeWaveFormat(const RecordFormatValues& values);

// True when the fields describe a format a recording can be written in:
// 1 to 8 channels, 8/16/32 bits (32 also for float), a positive rate, and
// the two derived fields consistent with the others.
bool IsWritableFormat(const WaveFormat& format);
