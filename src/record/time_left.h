#pragma once

#include <cstdint>
#include <string>

#include "record/capture_port.h"

// What ends a recording first if it goes on.
enum class TimeLeftLimit {
    Disk,      // the disk fills up
    SizeLimit, // the WAV file reaches its largest size
};

struct TimeLeft {
    std::uint64_t seconds = 0;
    TimeLeftLimit limit = TimeLeftLimit::SizeLimit;
};

// How long the recording of `progress` can still go on at its format's
// bytes per second: until the disk is full (`freeBytes`, when `freeKnown`)
// or the size limit is reached, whichever comes first.
TimeLeft RecordingTimeLeft(const CaptureProgress& progress, bool freeKnown, std::uint64_t freeBytes);

// The tooltip of the recording time: e.g. "남은 녹음 가능 시간: 약 1시간 05분
// (디스크 여유 공간)".
std::string TimeLeftText(const TimeLeft& left);
