// How long a recording can go on: the disk or the size limit, whichever
// runs out first, at the recording's bytes per second.
#include <gtest/gtest.h>

#include <string>

#include "record/time_left.h"
#include "record/wav_header.h"

namespace {

constexpr std::uint64_t Gib = 1ull << 30;

struct LeftRow {
    const char* name;
    RecordFormatValues format;
    std::uint64_t recorded;  // data bytes so far
    bool freeKnown;
    std::uint64_t freeBytes;
    std::uint64_t seconds;
    TimeLeftLimit limit;
    const char* text;
};

class TimeLeftTest : public ::testing::TestWithParam<LeftRow> {};

TEST_P(TimeLeftTest, FirstOfDiskAndSizeLimit)
{
    const LeftRow& row = GetParam();
    CaptureProgress progress;
    progress.format = MakeWaveFormat(row.format);
    progress.dataBytes = row.recorded;
    progress.maxDataBytes = WavMaxDataBytes / static_cast<std::uint64_t>(progress.format.blockAlign)
        * static_cast<std::uint64_t>(progress.format.blockAlign);
    const TimeLeft left = RecordingTimeLeft(progress, row.freeKnown, row.freeBytes);
    EXPECT_EQ(left.seconds, row.seconds);
    EXPECT_EQ(left.limit, row.limit);
    EXPECT_EQ(TimeLeftText(left), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLeftTest,
    ::testing::Values(
        LeftRow{"DiskFirst", {2, 16, 44100}, 0, true, 176400ull * 3725, 3725, TimeLeftLimit::Disk,
                "남은 녹음 가능 시간: 약 1시간 02분 (디스크 여유 공간)"},
        // A fresh recording on a big disk: the 4 GiB file ends it after 6 h 45 min.
        LeftRow{"SizeLimitFirst", {2, 16, 44100}, 0, true, 500 * Gib, 24347, TimeLeftLimit::SizeLimit,
                "남은 녹음 가능 시간: 약 6시간 45분 (WAV 파일 최대 크기 4GB)"},
        LeftRow{"SizeLimitNearlyReached", {2, 16, 44100}, WavMaxDataBytes - 176400ull * 90 - 3, true, 100 * Gib, 90,
                TimeLeftLimit::SizeLimit, "남은 녹음 가능 시간: 약 1분 30초 (WAV 파일 최대 크기 4GB)"},
        LeftRow{"FreeSpaceUnknown", {1, 8, 11025}, 11025ull * 3600, false, 0, 385966, TimeLeftLimit::SizeLimit,
                "남은 녹음 가능 시간: 약 107시간 12분 (WAV 파일 최대 크기 4GB)"},
        LeftRow{"SecondsOnly", {1, 16, 22050}, 0, true, 44100ull * 42 + 100, 42, TimeLeftLimit::Disk,
                "남은 녹음 가능 시간: 약 42초 (디스크 여유 공간)"},
        LeftRow{"DiskFull", {2, 16, 44100}, 176400, true, 0, 0, TimeLeftLimit::Disk,
                "남은 녹음 가능 시간: 약 0초 (디스크 여유 공간)"}),
    [](const ::testing::TestParamInfo<LeftRow>& row) { return std::string(row.param.name); });

} // namespace
