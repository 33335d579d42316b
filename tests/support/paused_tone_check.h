#pragma once

#include <chrono>

#include "record/wave_format.h"
#include "support/wav_file.h"

// Steady-clock readings taken right before and right after each command of a
// recording with one pause: start, pause, resume, stop.
struct PausedRecordingTimes {
    using Clock = std::chrono::steady_clock;
    Clock::time_point beforeStart, afterStart;
    Clock::time_point beforePause, afterPause;
    Clock::time_point beforeResume, afterResume;
    Clock::time_point beforeStop, afterStop;
};

// Checks (gtest expectations) a recording of the test sound server's 440 Hz
// tone with one pause: a PCM header in the wanted format, whole frames, a
// length within a block of the recording time that the readings allow, the
// tone's frequency, no silence, and at most one break, where the pause was
// (neither silence nor repeated audio from the pause).
void ExpectPausedToneRecording(const WavFile& wav, const WaveFormat& wanted, const PausedRecordingTimes& t);
