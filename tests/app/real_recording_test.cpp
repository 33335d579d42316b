// The window over the real capture device and clock, against the test sound
// server, whose microphone plays a steady 440 Hz tone: a recording made
// with the buttons, paused and resumed, in the format of the check boxes;
// its conversion, listed by the timer; and a recording saved as the window
// closes.
#include <QAudioDevice>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaDevices>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/backends/statvfs_free_space.h"
#include "app/level_meter.h"
#include "app/main_dialog.h"
#include "encode/encode_job.h"
#include "common/encode_percent.h"
#include "fakes/fake_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "ogg_facts.h"
#include "record/backends/pulse_capture_port.h"
#include "record/wave_format.h"
#include "support/paused_tone_check.h"
#include "support/tone_analysis.h"
#include "support/wav_file.h"
#include "sysload/proc_stat_source.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kToneHz = 440.0;
// Well above 8-bit quantisation, well below a jump of a 0.5-amplitude tone.
constexpr double kBreakThreshold = 0.1;

// The window's thread at work for `ms`: its events, its status timer.
void Pump(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class RealRecordingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QMediaDevices::audioInputs().isEmpty())
            << "no input device: start scripts/sound-server.sh and export what it prints";
        ASSERT_TRUE(dir.isValid());
        RestoreDefaultValues();
        EncodePercent.store(0.0f);
        RecordPath = File("kestrune_record.wav");
        MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu};
        ports.freeSpace = &freeSpace;
        dialog = std::make_unique<MainDialog>(ports);
        dialog->show();
    }

    void TearDown() override
    {
        WaitForEncodeJobs();
        dialog.reset();
        RestoreDefaultValues();
    }

    std::string File(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    QStringList Names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    void Press(int id) { dialog->Item<QPushButton>(id)->click(); }

    WavFile ReadRecording()
    {
        WavFile wav;
        std::string why;
        EXPECT_TRUE(ReadWavFile(RecordPath, wav, why)) << why;
        return wav;
    }

    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    PulseCapturePort capture;
    SystemLocalClock clock;
    ProcStatSource cpu;
    StatvfsFreeSpace freeSpace;
    QTemporaryDir dir;
    std::unique_ptr<MainDialog> dialog;
};

struct FormatRow {
    const char* name;
    std::vector<int> boxes;  // format check boxes clicked before the start
    RecordFormatValues values;
};

class RealRecordingFormats : public RealRecordingWindow, public ::testing::WithParamInterface<FormatRow> {};

// Record 2 s, pause 1 s, record 1 s more, stop; convert; the timer lists the Ogg file.
TEST_P(RealRecordingFormats, PausedToneInTheChosenFormatConvertsAndIsListed)
{
    for (int id : GetParam().boxes)
        dialog->Item<QCheckBox>(id)->click();
    const WaveFormat wanted = MakeWaveFormat(GetParam().values);

    PausedRecordingTimes t;
    t.beforeStart = Clock::now();
    Press(1000);
    t.afterStart = Clock::now();
    ASSERT_EQ(dialog->m_Recorder.active, 1) << (prompt.Messages().empty() ? "" : prompt.Messages()[0]);
    EXPECT_FALSE(dialog->Control(1000)->isEnabled());
    EXPECT_TRUE(dialog->Control(1055)->isEnabled());
    Pump(2000);
    t.beforePause = Clock::now();
    Press(1055);
    t.afterPause = Clock::now();
    Pump(1000);
    t.beforeResume = Clock::now();
    Press(1055);
    t.afterResume = Clock::now();
    Pump(1000);
    dialog->OnTimer();
    const QString shown = dialog->Item<QLineEdit>(1030)->text();
    EXPECT_TRUE(shown == QStringLiteral(" 00분02초 ") || shown == QStringLiteral(" 00분03초 ") ||
                shown == QStringLiteral(" 00분04초 "))
        << "about 3 s recorded by the second of the local clock: " << shown.toStdString();
    t.beforeStop = Clock::now();
    Press(1001);
    t.afterStop = Clock::now();

    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_EQ(Names(), QStringList{QStringLiteral("kestrune_record.wav")});
    const WavFile wav = ReadRecording();
    ExpectPausedToneRecording(wav, wanted, t);
    const long frames = static_cast<long>(wav.dataBytes / static_cast<std::uint32_t>(wanted.blockAlign));

    // Button 1010 converts it; once the percentage stands still for a tick
    // the timer lists the Ogg file.
    Press(1010);
    WaitForEncodeJobs();
    const std::string oggPath = File("kestrune_record.ogg");
    const OggFacts ogg = ReadOgg(oggPath);
    ASSERT_TRUE(ogg.opened);
    EXPECT_EQ(ogg.channels, wanted.channels);
    EXPECT_EQ(ogg.rate, wanted.samplesPerSec);
    EXPECT_EQ(ogg.frames, frames);
    EXPECT_TRUE(prompt.Messages().empty());
    dialog->OnTimer();
    dialog->OnTimer();
    ASSERT_EQ(dialog->m_Playlist->count(), 1);
    EXPECT_EQ(dialog->m_Playlist->item(0)->text(), QStringLiteral("kestrune_record.ogg"));
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0), oggPath);
    dialog->OnTimer();
    EXPECT_EQ(dialog->Item<QLineEdit>(1031)->text(), QStringLiteral(" 100.0"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RealRecordingFormats,
    ::testing::Values(FormatRow{"Stereo16At44100", {}, {2, 16, 44100}},
                      FormatRow{"Mono8At11025", {1002, 1005, 1008}, {1, 8, 11025}},
                      FormatRow{"Stereo16At22050", {1007}, {2, 16, 22050}}),
    [](const ::testing::TestParamInfo<FormatRow>& row) { return std::string(row.param.name); });

// While the tone records, the meter shows its level (amplitude 0.5: -6 dB)
// and the recording time's tooltip the time left; both end with the recording.
TEST_F(RealRecordingWindow, MeterAndTimeLeftFollowTheRecording)
{
    Press(1000);
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    Pump(500);
    LevelMeter* meter = dialog->m_LevelMeter;
    EXPECT_TRUE(meter->Running());
    ASSERT_EQ(meter->Channels(), 2);
    EXPECT_NEAR(meter->BarDb(0), -6.0, 0.3);
    EXPECT_NEAR(meter->BarDb(1), -6.0, 0.3);
    EXPECT_FALSE(meter->ClipLit(0));
    dialog->OnTimer();
    const QString tip = dialog->Item<QLineEdit>(1030)->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("남은 녹음 가능 시간: 약 "))) << tip.toStdString();

    Press(1001);
    EXPECT_FALSE(meter->Running());
    dialog->OnTimer();
    EXPECT_TRUE(dialog->Item<QLineEdit>(1030)->toolTip().isEmpty());
}

TEST_F(RealRecordingWindow, ClosingTheWindowDuringARecordingSavesIt)
{
    Press(1000);
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    Pump(1000);
    QCloseEvent close;  // as the close box sends it
    QCoreApplication::sendEvent(dialog->windowHandle(), &close);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->m_Recorder.active, 0);

    EXPECT_EQ(Names(), QStringList{QStringLiteral("kestrune_record.wav")}) << "saved, no temporary file left";
    const WavFile wav = ReadRecording();
    EXPECT_GE(wav.dataBytes, 176400u * 8 / 10);
    const std::vector<double> x = SettledFirstChannel(wav);
    EXPECT_NEAR(ToneFrequency(x, 44100), kToneHz, 2.0);
    EXPECT_TRUE(ToneBreaks(x, 44100, kToneHz, kBreakThreshold).empty());
}

}  // namespace
