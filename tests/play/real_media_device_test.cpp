// The media device over Qt Multimedia, on the test sound server: WAV and MP3
// files made here play and are heard on the speaker's monitor, pause and
// resume, a seek through the transport lands where it should, the end of a
// file stops it, and files that cannot be opened play nothing. Without any
// sound server it plays nothing and does not crash.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/call_log.h"
#include "fakes/fake_players.h"
#include "fakes/fake_playlist_view.h"
#include "fakes/fake_prompt.h"
#include "play/backends/qt_media_device.h"
#include "play/playlist.h"
#include "play/transport.h"
#include "support/speaker_recording.h"
#include "support/tone_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = SpeakerRecording::Rate;
// The test files play at a half or an eighth of full scale; silence is
// exact zeros.
constexpr double kSoundLevel = 0.05;

// The window's thread at work for `ms`: the player's signals arrive here.
void Pump(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Make(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Stretches of what the speaker played. Gaps under 200 ms are bridged: a
// loaded machine may leave the speaker without sound for a moment, which is
// not a pause (a pause lasts a second here).
std::vector<SoundSpan> Heard(const std::vector<double>& samples)
{
    return SoundSpans(samples, kRate, kSoundLevel, kRate / 5);
}

double Ms(std::size_t frames)
{
    return static_cast<double>(frames) * 1000.0 / kRate;
}

double Ms(const SoundSpan& span)
{
    return Ms(span.end - span.start);
}

// The pitch of a span: the median of its 100 ms blocks, without 100 ms at
// either end (where the sound fades in and out). A block with a dropout of
// a loaded machine reads low and does not count.
double Pitch(const std::vector<double>& samples, const SoundSpan& span)
{
    constexpr std::size_t block = kRate / 10;
    std::vector<double> blocks;
    for (std::size_t at = span.start + block; at + 2 * block <= span.end; at += block)
        blocks.push_back(ToneFrequency(std::vector<double>(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                                           samples.begin() + static_cast<std::ptrdiff_t>(at + block)),
                                       kRate));
    if (blocks.empty())
        return 0.0;
    std::nth_element(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2), blocks.end());
    return blocks[blocks.size() / 2];
}

// The transport over the real media device, the other players scripted.
struct TransportOnDevice {
    CallLog log;
    FakePlaylistView listView;
    Playlist playlist{listView};
    PlaybackState playback;
    FakeTransportView view;
    FakeOggThread ogg{log};
    FakeVideoGraph video{log};
    FakePrompt prompt;
    QtMediaDevice device;
    Transport transport{playback, playlist, view, ogg, device, video, prompt};
};

class RealMediaDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the app does: the GStreamer backend loses the sound after seeks.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }

    void SetUp() override
    {
        ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty())
            << "no output device: start scripts/sound-server.sh and export what it prints";
        ASSERT_TRUE(dir.isValid());
    }

    std::string Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // A stereo 44.1 kHz tone at half of full scale, by sox.
    std::string ToneWav(const char* name, double seconds, const char* synth)
    {
        const std::string path = Path(name);
        EXPECT_TRUE(Make(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                                 QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                                 QStringLiteral("16"), QString::fromStdString(path),
                                                 QStringLiteral("synth"), QString::number(seconds),
                                                 QStringLiteral("sine"), QString::fromUtf8(synth),
                                                 QStringLiteral("vol"), QStringLiteral("0.5")}));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(RealMediaDevice, WavIsHeardPausesAndResumesWhereItStopped)
{
    const std::string wav = ToneWav("tone.wav", 8, "440");
    TransportOnDevice rig;
    ASSERT_TRUE(rig.playlist.Add(wav));

    SpeakerRecording speaker(Path("speaker.raw"));
    ASSERT_TRUE(speaker.Start());
    rig.view.selectionMark = 0;
    rig.transport.ActivateItem();  // opens and plays
    EXPECT_EQ(rig.device.LengthMs(), 8000u);
    Pump(1500);
    rig.transport.PlayPause();  // pause
    const std::uint32_t paused = rig.device.PositionMs();
    Pump(1000);
    const std::uint32_t afterPause = rig.device.PositionMs();
    rig.transport.PlayPause();  // resume
    Pump(1500);
    const std::uint32_t resumed = rig.device.PositionMs();
    rig.device.Close();
    Pump(300);
    speaker.Stop();
    const std::vector<double> heard = speaker.FirstChannel();

    EXPECT_NEAR(paused, 1500.0, 400.0);
    EXPECT_LE(afterPause - paused, 100u) << "a paused file stands still";
    EXPECT_NEAR(resumed - afterPause, 1500.0, 400.0) << "and goes on where it stopped";
    const std::vector<SoundSpan> runs = Heard(heard);
    ASSERT_EQ(runs.size(), 2u) << "sound, the pause, sound";
    EXPECT_NEAR(Ms(runs[0]), 1500.0, 350.0);
    EXPECT_NEAR(Ms(runs[1].start - runs[0].end), 1000.0, 350.0);
    EXPECT_NEAR(Ms(runs[1]), 1500.0, 350.0);
    for (const SoundSpan& run : runs)
        EXPECT_NEAR(Pitch(heard, run), 440.0, 3.0);
    EXPECT_TRUE(rig.prompt.Messages().empty());
}

// Its name has what a URL would misread: Korean letters, a space, '#' and '%'.
TEST_F(RealMediaDevice, Mp3IsHeardAtItsPitch)
{
    const std::string mp3 = Path("노래 #1 %41.mp3");
    ASSERT_TRUE(Make(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=660:sample_rate=44100:duration=4"), QStringLiteral("-ac"),
                      QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                      QStringLiteral("-b:a"), QStringLiteral("192k"), QString::fromStdString(mp3)}));
    QtMediaDevice device;
    SpeakerRecording speaker(Path("speaker.raw"));
    ASSERT_TRUE(speaker.Start());
    device.Open(mp3);
    EXPECT_NEAR(device.LengthMs(), 4000.0, 100.0);
    device.Play();
    Pump(1200);
    device.Close();
    Pump(300);
    speaker.Stop();
    const std::vector<double> heard = speaker.FirstChannel();
    const std::vector<SoundSpan> runs = Heard(heard);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(Ms(runs[0]), 1200.0, 350.0);
    EXPECT_NEAR(Pitch(heard, runs[0]), 660.0, 3.0);
}

// A linear sweep from 200 Hz up by 10 Hz a second: what is heard tells where the
// file plays.
TEST_F(RealMediaDevice, SeekToFiftyPercentOfThreeMinutesLandsAtNinetySeconds)
{
    const std::string wav = ToneWav("sweep.wav", 180, "200:2000");
    TransportOnDevice rig;
    ASSERT_TRUE(rig.playlist.Add(wav));

    rig.view.selectionMark = 0;
    rig.transport.ActivateItem();
    ASSERT_EQ(rig.device.LengthMs(), 180000u);
    Pump(500);
    SpeakerRecording speaker(Path("speaker.raw"));
    ASSERT_TRUE(speaker.Start());
    rig.transport.Seek(50);
    Pump(400);
    const std::uint32_t landed = rig.device.PositionMs();
    Pump(800);
    const std::uint32_t later = rig.device.PositionMs();
    rig.device.Close();
    Pump(200);
    speaker.Stop();
    const std::vector<double> heard = speaker.FirstChannel();

    EXPECT_GE(landed, 90000u);
    EXPECT_LE(landed, 91000u);
    EXPECT_NEAR(later - landed, 800.0, 300.0) << "and plays on";
    // What was heard 0.6 to 1.1 s after the seek: 200 + 10 t Hz.
    const std::vector<SoundSpan> runs = Heard(heard);
    ASSERT_FALSE(runs.empty());
    const SoundSpan& last = runs.back();
    ASSERT_GE(Ms(last), 700.0);
    const double hz = Pitch(heard, SoundSpan{last.end - static_cast<std::size_t>(kRate) * 7 / 10, last.end});
    EXPECT_NEAR((hz - 200.0) / 10.0, 90.9, 1.5) << hz << " Hz";
}

TEST_F(RealMediaDevice, EndOfTheFileStopsItUntilASeek)
{
    const std::string wav = ToneWav("short.wav", 2, "440");
    QtMediaDevice device;
    device.Open(wav);
    device.Seek(1500);
    device.Play();
    Pump(1200);
    EXPECT_EQ(device.PositionMs(), 2000u) << "at its end";
    device.Play();  // the transport's resume of a finished file
    Pump(300);
    EXPECT_EQ(device.PositionMs(), 2000u) << "stays at its end";
    device.Seek(1000);
    device.Play();
    Pump(300);
    EXPECT_NEAR(device.PositionMs(), 1300.0, 200.0) << "a seek plays it again";
}

TEST_F(RealMediaDevice, FileThatCannotBeOpenedPlaysNothingSilently)
{
    const std::string garbage = Path("garbage.mp3");
    std::ofstream(garbage, std::ios::binary) << std::string(5000, 'x');
    for (const std::string& path : {Path("missing.wav"), garbage, std::string()}) {
        QtMediaDevice device;
        device.Open(path);
        device.Play();
        Pump(300);
        EXPECT_EQ(device.LengthMs(), 0u) << path;
        EXPECT_EQ(device.PositionMs(), 0u) << path;
        device.Seek(1000);
        device.Pause();
        device.Close();
    }
}

TEST(MediaDeviceWithoutServer, PlaysNothingAndDoesNotCrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(Make(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                             QStringLiteral("16"), wav, QStringLiteral("synth"), QStringLiteral("2"),
                                             QStringLiteral("sine"), QStringLiteral("440")}));
    const QString config = dir.filePath(QStringLiteral("client.conf"));
    std::ofstream(config.toStdString()) << "autospawn = no\n";
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-socket")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), config);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(MEDIA_PROBE_PATH), {wav, QStringLiteral("500")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("length 0 position 0"));
}

}  // namespace
