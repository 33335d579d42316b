/*
 * Estimates how long a recording can go on before the WAV size limit or the free disk space stops
 * it. It also formats that estimate as tooltip text, in hours and minutes, minutes and seconds, or
 * seconds alone.
 */
#include "record/time_left.h"

#include <algorithm>
#include <cstdio>

TimeLeft RecordingTimeLeft(const CaptureProgress& progress, bool freeKnown, std::uint64_t freeBytes)
{
    // min stops the subtraction from wrapping when dataBytes is already past maxDataBytes; the
    // room is then 0.
    const std::uint64_t underLimit = progress.maxDataBytes - std::min(progress.maxDataBytes, progress.dataBytes);
    TimeLeft left;
    std::uint64_t bytes = underLimit;
    if (freeKnown && freeBytes < underLimit) {
        bytes = freeBytes;
        left.limit = TimeLeftLimit::Disk;
    }
    // A rate of zero or less counts as 1 byte a second, so the division never divides by zero. For
    // example, 176400 bytes a second with 1764000000 bytes left gives 10000 seconds.
    const auto perSecond = static_cast<std::uint64_t>(std::max(1, progress.format.avgBytesPerSec));
    left.seconds = bytes / perSecond;
    return left;
}

std::string TimeLeftText(const TimeLeft& left)
{
    const std::uint64_t h = left.seconds / 3600;
    const auto m = static_cast<unsigned>(left.seconds / 60 % 60);
    const auto s = static_cast<unsigned>(left.seconds % 60);
    char span[64];
    // For 10000 seconds, h is 2 and m is 46, so the span reads "2시간 46분"; seconds are shown only
    // below an hour.
    if (h > 0)
        std::snprintf(span, sizeof span, "%llu시간 %02u분", static_cast<unsigned long long>(h), m);
    else if (m > 0)
        std::snprintf(span, sizeof span, "%u분 %02u초", m, s);
    else
        std::snprintf(span, sizeof span, "%u초", s);
    const char* why = left.limit == TimeLeftLimit::Disk ? "디스크 여유 공간" : "WAV 파일 최대 크기 4GB";
    return std::string("남은 녹음 가능 시간: 약 ") + span + " (" + why + ")";
}
