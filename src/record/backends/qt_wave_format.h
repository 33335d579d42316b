#pragma once

#include <QAudioFormat>

#include "record/wave_format.h"

// The Qt sample format for a WAV format: 8-bit unsigned, 16/32-bit signed
// integer or 32-bit float. An invalid QAudioFormat for anything else.
QAudioFormat ToAudioFormat(const WaveFormat& format);

// The WAV format that states samples of `format`; false when a WAV file
// cannot hold them (unknown sample type, no channels or rate).
bool ToWaveFormat(const QAudioFormat& format, WaveFormat& wave);
