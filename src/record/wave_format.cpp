/*
 * Derives a WAV format record from the window's format choice, and checks whether a format record
 * is one a recording can be written in.
 */
#include "record/wave_format.h"

WaveFormat MakeWaveFormat(const RecordFormatValues& values)
{
    WaveFormat f;
    f.formatTag = WaveFormatPcm;
    f.channels = values.channels;
    f.samplesPerSec = values.samplesPerSec;
    // For 2 channels, 16 bits and 44100 samples a second: 2*16*44100/8 = 176400 bytes a second,
    // and blockAlign is 2*16/8 = 4.
    f.avgBytesPerSec = values.channels * values.bitsPerSample * values.samplesPerSec / 8;
    f.blockAlign = values.channels * values.bitsPerSample / 8;
    f.bitsPerSample = values.bitsPerSample;
    return f;
}

bool IsWritableFormat(const WaveFormat& f)
{
    if (f.channels < 1 || f.channels > 8 || f.samplesPerSec <= 0 || f.samplesPerSec > 384000)
        return false;
    if (f.formatTag == WaveFormatPcm) {
        if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 32)
            return false;
    } else if (f.formatTag == WaveFormatFloat) {
        if (f.bitsPerSample != 32)
            return false;
    } else {
        return false;
    }
    // Both derived fields must match exactly; a header with a rounded or stale byte rate is
    // refused.
    return f.blockAlign == f.channels * f.bitsPerSample / 8
        && f.avgBytesPerSec == f.blockAlign * f.samplesPerSec;
}
