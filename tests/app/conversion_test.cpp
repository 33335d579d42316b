// Button 1010: a real conversion of the recording, and the refusal of a
// second one over the same files while the first runs.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include <vorbis/vorbisenc.h>

#include "dialog_fixture.h"
#include "ogg_facts.h"
#include "widgets/wheel_lock_slider.h"

namespace {

using namespace std::chrono_literals;

constexpr char kNoRecording[] = "녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.";
constexpr char kAlreadyConverting[] = "이미 변환 중입니다. 변환이 끝난 뒤에 다시 눌러 주세요.";

void Put16(std::string& out, int v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// A 16-bit stereo PCM WAV file of a 440 Hz tone.
std::string ToneWav(int frames, int rate)
{
    std::string data;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const int v = static_cast<int>(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * t)));
        Put16(data, v);
        Put16(data, v);
    }
    std::string wav = "RIFF";
    Put32(wav, static_cast<std::uint32_t>(36 + data.size()));
    wav += "WAVEfmt ";
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, 2);
    Put32(wav, static_cast<std::uint32_t>(rate));
    Put32(wav, static_cast<std::uint32_t>(rate * 4));
    Put16(wav, 4);
    Put16(wav, 16);
    wav += "data";
    Put32(wav, static_cast<std::uint32_t>(data.size()));
    return wav + data;
}

// The nominal bitrate libvorbis announces for a quality (0 to 1) of a 44.1 kHz stereo stream.
long NominalBitrate(float quality)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    const long bitrate = vorbis_encode_init_vbr(&vi, 2, 44100, quality) == 0 ? vi.bitrate_nominal : -1;
    vorbis_info_clear(&vi);
    return bitrate;
}

using Conversion = DialogTest;

TEST_F(Conversion, ButtonConvertsTheRecordingWithQualityAndTags)
{
    constexpr int kFrames = 44100;
    RecordPath = TempPath("take.wav");
    WriteFile(RecordPath, ToneWav(kFrames, 44100));
    dialog->Item<QLineEdit>(1022)->setText(QStringLiteral("6"));
    dialog->Item<QLineEdit>(1035)->setText(QStringLiteral("봄날 녹음"));
    dialog->Item<QLineEdit>(1036)->setText(QStringLiteral("2024"));
    dialog->Item<QLineEdit>(1037)->setText(QStringLiteral("홍길동"));
    dialog->Item<QLineEdit>(1038)->setText(QStringLiteral("낭독"));

    dialog->Item<QPushButton>(1010)->click();
    EXPECT_TRUE(dialog->Control(1010)->isEnabled()) << "the button stays available";
    WaitForEncodeJobs();

    const OggFacts ogg = ReadOgg(TempPath("take.ogg"));
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.rate, 44100);
    EXPECT_EQ(ogg.channels, 2);
    EXPECT_EQ(ogg.frames, kFrames);
    EXPECT_EQ(ogg.nominal, NominalBitrate(0.6f)) << "encoded at the quality typed into 1022";
    EXPECT_NE(ogg.nominal, NominalBitrate(0.3f));
    auto has = [&](const std::string& comment) {
        return std::find(ogg.comments.begin(), ogg.comments.end(), comment) != ogg.comments.end();
    };
    EXPECT_TRUE(has("title=봄날 녹음"));
    EXPECT_TRUE(has("date=2024"));
    EXPECT_TRUE(has("ENCODED_BY=홍길동"));
    EXPECT_TRUE(has("genre=낭독"));
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_GT(EncodePercent.load(), 0.0f) << "the job reports its progress";
    EXPECT_TRUE(Exists(RecordPath)) << "the job never deletes the recording";
}

// The keyboard alone: one arrow key on the quality slider (3 to 4) is the
// quality of the next conversion.
TEST_F(Conversion, ArrowKeyOnTheQualitySliderSetsTheNextConversionsQuality)
{
    RecordPath = TempPath("take.wav");
    WriteFile(RecordPath, ToneWav(44100, 44100));
    Show();
    dialog->m_QualitySlider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->m_QualitySlider, Qt::Key_Right);
    EXPECT_EQ(dialog->Item<QLineEdit>(1022)->text(), QStringLiteral(" 4.00"));

    dialog->Item<QPushButton>(1010)->click();
    WaitForEncodeJobs();
    const OggFacts ogg = ReadOgg(TempPath("take.ogg"));
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.nominal, NominalBitrate(0.4f));
    EXPECT_NE(ogg.nominal, NominalBitrate(0.3f));
}

TEST_F(Conversion, SecondPressWhileTheFirstRunsIsRefused)
{
    // The first job stops at its message box (no recording) until released.
    RecordPath = TempPath("missing.wav");
    prompt.HoldWorkers();
    dialog->Item<QPushButton>(1010)->click();
    ASSERT_TRUE(prompt.WaitForHeldWorkers(1, 10s));

    dialog->Item<QPushButton>(1010)->click();
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], kNoRecording);
    EXPECT_FALSE(prompt.FromOwner(0)) << "the job's message comes from its worker";
    EXPECT_EQ(messages[1], kAlreadyConverting);
    EXPECT_TRUE(prompt.FromOwner(1)) << "the refusal comes from the window";

    // The window keeps working while the worker waits.
    dialog->Item<QCheckBox>(1061)->click();
    EXPECT_EQ(AutoStopEnabled, 1);

    // Once the first job has ended, the button starts a new one.
    prompt.Release();
    WaitForEncodeJobs();
    dialog->Item<QPushButton>(1010)->click();
    ASSERT_TRUE(prompt.WaitForMessages(3, 10s));
    WaitForEncodeJobs();
    EXPECT_EQ(prompt.Messages().size(), 3u);
    EXPECT_EQ(prompt.Messages()[2], kNoRecording);
    EXPECT_FALSE(Exists(TempPath("missing.ogg")));
}

}  // namespace
