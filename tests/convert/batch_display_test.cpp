// The converter's summary and live lines, apart from the program.
#include <string>

#include <gtest/gtest.h>

#include "convert/batch_display.h"

namespace {

// A live line must take exactly one terminal row: Hangul takes two columns.
TEST(BatchDisplay, FitsLinesToTheTerminalCountingWideCharacters)
{
    EXPECT_EQ(FitColumns("abc", 2), "ab");
    EXPECT_EQ(FitColumns("녹음abc", 5), "녹음a");
    EXPECT_EQ(FitColumns("녹음abc", 3), "녹");
    EXPECT_EQ(FitColumns("a\xFF\xFE" "b", 3), "a\xFF\xFE");  // a stray byte counts as one column
    EXPECT_EQ(FitColumns("short", 80), "short");
    EXPECT_EQ(FitColumns("a\tbc", 9), "a\tb");  // a tab goes on to column 8

    JobFigures running{441000, 44100, 44100, 0.5, 0};
    const std::string line = LiveLine("긴 이름의 녹음 파일.wav", running, 30);
    EXPECT_EQ(line.rfind("  [ 10.0%]  2.0배속  ", 0), 0u) << line;
    EXPECT_EQ(line, FitColumns(line, 30));
    EXPECT_NE(line, FitColumns(line, 29)) << "the line should fill the 30 columns";
}

TEST(BatchDisplay, SummaryLinesCarryTheJobsStatistics)
{
    JobFigures done{0, 44100 * 125, 44100, 10.0, 1000000};
    EXPECT_EQ(FinishedLine("a.wav", "a.ogg", done),
              "완료  a.wav -> a.ogg  (길이 2분 05.0초, 걸린 시간 10.0초, 12.5배속, 평균 64.0 kb/s)\n");
    JobFigures almostAMinute{0, 44100 * 5996 / 100, 44100, 0.4, 0};
    EXPECT_EQ(FinishedLine("a.wav", "a.ogg", almostAMinute).rfind("완료  a.wav -> a.ogg  (길이 1분 00.0초, 걸린 시간 0.4초", 0),
              0u);
    EXPECT_EQ(FailedLines("b.wav", "에러, 지원하지 않는 포맷입니다.\n\nWarning: x\n"),
              "실패  b.wav\n      에러, 지원하지 않는 포맷입니다.\n      Warning: x\n");
    EXPECT_EQ(SkippedLine("c.wav", "c.ogg"), "건너뜀  c.wav  (\"c.ogg\" 파일이 이미 있습니다)\n");
}

// Each redraw climbs over the live lines drawn before and clears each row it writes.
TEST(BatchDisplay, LiveBlockRedrawsInPlace)
{
    LiveBlock block;
    EXPECT_EQ(block.Redraw({}, {"one", "two"}), "\r\033[Kone\n\033[Ktwo\n\033[J");
    EXPECT_EQ(block.Redraw({"done\n  why\n"}, {"two"}), "\r\033[2A\033[Kdone\n\033[K  why\n\033[Ktwo\n\033[J");
    EXPECT_EQ(block.Clear(), "\r\033[1A\033[J");
}

}  // namespace
