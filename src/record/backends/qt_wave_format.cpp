/*
 * Translates between the recorder's WaveFormat and Qt's QAudioFormat in both directions, and both
 * directions go through IsWritableFormat so only formats a WAV file can hold cross over.
 */
#include "record/backends/qt_wave_format.h"

QAudioFormat ToAudioFormat(const WaveFormat& wave)
{
    QAudioFormat format;
    // A format the WAV writer rejects yields a default-constructed QAudioFormat, which Qt treats
    // as invalid.
    if (!IsWritableFormat(wave))
        return format;
    if (wave.formatTag == WaveFormatFloat)
        format.setSampleFormat(QAudioFormat::Float);
    else if (wave.bitsPerSample == 8)
        format.setSampleFormat(QAudioFormat::UInt8);
    else if (wave.bitsPerSample == 16)
        format.setSampleFormat(QAudioFormat::Int16);
    else
        format.setSampleFormat(QAudioFormat::Int32);
    format.setChannelCount(wave.channels);
    format.setSampleRate(wave.samplesPerSec);
    return format;
}

bool ToWaveFormat(const QAudioFormat& format, WaveFormat& wave)
{
    WaveFormat w;
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        w.formatTag = WaveFormatPcm;
        w.bitsPerSample = 8;
        break;
    case QAudioFormat::Int16:
        w.formatTag = WaveFormatPcm;
        w.bitsPerSample = 16;
        break;
    case QAudioFormat::Int32:
        w.formatTag = WaveFormatPcm;
        w.bitsPerSample = 32;
        break;
    case QAudioFormat::Float:
        w.formatTag = WaveFormatFloat;
        w.bitsPerSample = 32;
        break;
    default:
        return false;
    }
    w.channels = format.channelCount();
    w.samplesPerSec = format.sampleRate();
    // Samples are packed with no padding: stereo Int16 at 48000 Hz gives blockAlign 4 and
    // avgBytesPerSec 192000.
    w.blockAlign = w.channels * w.bitsPerSample / 8;
    w.avgBytesPerSec = w.blockAlign * w.samplesPerSec;
    if (!IsWritableFormat(w))
        return false;
    // The result is written only on success, so a rejected format leaves the caller's wave
    // untouched.
    wave = w;
    return true;
}
