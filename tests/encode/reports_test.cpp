// The console texts of the four reports and the shared percentage.
#include <string>

#include <gtest/gtest.h>

#include "common/encode_percent.h"
#include "encode/reports.h"
#include "encode_test_support.h"

namespace {

// A quality of 0.35 is shown times ten with two decimals, as 3.50.
TEST(Reports, StartLineQuotesBothNamesAndShowsTheZeroToTenQuality)
{
    ConsoleCapture console;
    ReportStart("take.wav", "take.ogg", 0.35f);
    EXPECT_EQ(console.Text(), "Encoding \"take.wav\" to \n         \"take.ogg\" \n"
                              "at quality level 3.50 using constrained VBR (no min or max)\n");
}

TEST(Reports, ProgressWithEstimateShowsPercentRemainingTimeAndSpinner)
{
    ConsoleCapture console;
    // The spinner counters and EncodePercent are globals shared across tests, so each test resets
    // them, and the first spin is '|'.
    SpinnerCounters.withEstimate = 0;
    EncodePercent = 0.0f;
    // 44100 of 441000 samples done after 1 s is 10%, and that pace leaves 9 s, shown as 0분09초.
    ReportProgressWithEstimate("take.ogg", 441000, 44100, 1.0);
    EXPECT_EQ(console.Text(), "\r\t[ 10.0%] [ 0분09초 남았습니다.] |");
    EXPECT_EQ(EncodePercent.load(), 10.0f);

    // When done equals total, the report shows 100% and 0 s left. This second call also moves the
    // spinner to '/'.
    ReportProgressWithEstimate("take.ogg", 441000, 441000, 7.0);
    EXPECT_EQ(console.Text().substr(console.Text().rfind('\r')), "\r\t[100.0%] [ 0분00초 남았습니다.] /");
    EXPECT_EQ(EncodePercent.load(), 100.0f);

    // 1% done after 2 s: 198 s remain.
    ReportProgressWithEstimate("take.ogg", 100000, 1000, 2.0);
    EXPECT_EQ(console.Text().substr(console.Text().rfind('\r')), "\r\t[  1.0%] [ 3분18초 남았습니다.] -");
}

TEST(Reports, ProgressWithoutTotalShowsTimeSoFarAndLeavesThePercentAlone)
{
    ConsoleCapture console;
    SpinnerCounters.withoutEstimate = 0;
    // Set to 42 beforehand to show that the report without a total leaves the shared percentage
    // alone.
    EncodePercent = 42.0f;
    // 75 s elapsed is shown as 1분15초.
    ReportProgress("take.ogg", 0, 5000, 75.0);
    EXPECT_EQ(console.Text(), "\r  인코딩 실행 중 [ 1분15초 so far] |");
    EXPECT_EQ(EncodePercent.load(), 42.0f);
}

TEST(Reports, EachVariantTurnsItsOwnSpinnerInOrder)
{
    ConsoleCapture console;
    SpinnerCounters.withEstimate = 0;
    SpinnerCounters.withoutEstimate = 0;
    std::string spins;
    for (int i = 0; i < 5; ++i) {
        ReportProgressWithEstimate("x", 100, 50, 1.0);
        spins += console.Text().back();
    }
    ReportProgress("x", 0, 50, 1.0);
    spins += console.Text().back();
    EXPECT_EQ(spins, "|/-\\||");
}

TEST(Reports, FinishShowsLengthTimeSpeedAndBitrate)
{
    ConsoleCapture console;
    // 441000 samples at 44100 Hz is 10 s of audio. Done in 3 s, that is a speed of 10/3 = 3.3333.
    // 80000 bytes × 8 / 10 s is 64.0 kb/s.
    ReportFinish("take.ogg", 3.0, 44100, 441000, 80000);
    EXPECT_EQ(console.Text(), "\n\n take.ogg의 인코딩이 끝났습니다.\n"
                              "\n\t 파일 길이:  0분 10.0초\n"
                              "\t 걸린 시간: 0분 03.0초\n"
                              "\t 속도:         3.3333\n"
                              "\t AVR(평균 비트레이트): 64.0 kb/s\n\n");
}

// Times to the tenth: a short file takes a fraction of a second; 59.96 s
// rounds to the next minute.
TEST(Reports, FinishOfFractionsAndOfMinutes)
{
    {
        ConsoleCapture console;
        // 463050/44100 is 10.5 s, and 10.5/0.4 gives a speed of 26.25. 84000 × 8 / 10.5 is 64.0
        // kb/s.
        ReportFinish("a.ogg", 0.4, 44100, 463050, 84000);  // 10.5 s of audio in 0.4 s
        const std::string text = console.Text();
        EXPECT_NE(text.find("파일 길이:  0분 10.5초\n"), std::string::npos) << text;
        EXPECT_NE(text.find("걸린 시간: 0분 00.4초\n"), std::string::npos) << text;
        EXPECT_NE(text.find("속도:         26.2500\n"), std::string::npos) << text;
        EXPECT_NE(text.find("AVR(평균 비트레이트): 64.0 kb/s\n"), std::string::npos) << text;
    }
    {
        ConsoleCapture console;
        // 119.96 s rounds to 2분00.0초 rather than showing 60 seconds in the first minute.
        ReportFinish("b.ogg", 119.96, 22050, 22050 * 185, 100000);  // 3 min 5 s of audio
        const std::string text = console.Text();
        EXPECT_NE(text.find("파일 길이:  3분 05.0초\n"), std::string::npos) << text;
        EXPECT_NE(text.find("걸린 시간: 2분 00.0초\n"), std::string::npos) << text;
    }
}

// An empty input or one whose data lies past the end of its file.
TEST(Reports, FinishOfNoAudioShowsABitrateOfZero)
{
    ConsoleCapture console;
    // With zero samples, speed and bitrate are shown as 0 instead of being divided by a zero
    // length.
    ReportFinish("empty.ogg", 1.0, 44100, 0, 0);
    EXPECT_EQ(console.Text(), "\n\n empty.ogg의 인코딩이 끝났습니다.\n"
                              "\n\t 파일 길이:  0분 00.0초\n"
                              "\t 걸린 시간: 0분 01.0초\n"
                              "\t 속도:         0.0000\n"
                              "\t AVR(평균 비트레이트): 0.0 kb/s\n\n");
}

TEST(Reports, ErrorIsFramedWithNewlines)
{
    ConsoleCapture console;
    // The message keeps its own trailing newline, and one more is added before and after it.
    ReportError("Failed writing data to output stream\n");
    EXPECT_EQ(console.Text(), "\nFailed writing data to output stream\n\n");
}

}  // namespace
