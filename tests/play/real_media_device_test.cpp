// The media device (FFmpeg's decoders into our libpulse output), on the test
// sound server: WAV and MP3 files made here play and are heard on the
// speaker's monitor, pause and resume, a seek through the transport lands
// where it should, the end of a file stops it, and files that cannot be
// opened play nothing and say so. Without any sound server it plays nothing
// and does not crash; a server that goes and comes back is played on.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "fakes/call_log.h"
#include "fakes/fake_players.h"
#include "fakes/fake_playlist_view.h"
#include "fakes/fake_prompt.h"
#include "play/backends/ffmpeg_media_device.h"
#include "play/backends/pulse_output.h"
#include "play/playlist.h"
#include "play/transport.h"
#include "record/child_process.h"
#include "record/temp_folder.h"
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
    PulseOutput output;
    FfmpegMediaDevice device{output};
    Transport transport{playback, playlist, view, ogg, device, video, prompt};
};

class RealMediaDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(PulseOutput().DeviceCount(), 0)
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
    PulseOutput output;
    FfmpegMediaDevice device(output);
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

class RealMediaDeviceSeek : public RealMediaDevice, public ::testing::WithParamInterface<const char*> {};

// A linear sweep from 200 Hz up by 10 Hz a second, as WAV and as MP3: what is
// heard tells where the file plays, and the position shown is what is heard.
TEST_P(RealMediaDeviceSeek, SeekToFiftyPercentOfThreeMinutesLandsAtNinetySeconds)
{
    std::string file = ToneWav("sweep.wav", 180, "200:2000");
    if (std::string(GetParam()) == "mp3") {
        const std::string mp3 = Path("sweep.mp3");
        ASSERT_TRUE(Make(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                          QString::fromStdString(file), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                          QStringLiteral("-b:a"), QStringLiteral("192k"), QString::fromStdString(mp3)}));
        file = mp3;
    }
    TransportOnDevice rig;
    ASSERT_TRUE(rig.playlist.Add(file));

    rig.view.selectionMark = 0;
    rig.transport.ActivateItem();
    ASSERT_NEAR(rig.device.LengthMs(), 180000.0, 100.0);
    const double target = rig.device.LengthMs() / 2;  // the slider's 50 %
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

    EXPECT_GE(landed, target - 1.0);
    EXPECT_LE(landed, target + 1000.0);
    EXPECT_NEAR(later - landed, 800.0, 300.0) << "and plays on";
    // What was heard in the last 0.7 s before the close: 200 + 10 t Hz, t
    // about 0.35 s before the position shown then.
    const std::vector<SoundSpan> runs = Heard(heard);
    ASSERT_FALSE(runs.empty());
    const SoundSpan& last = runs.back();
    ASSERT_GE(Ms(last), 700.0);
    const double hz = Pitch(heard, SoundSpan{last.end - static_cast<std::size_t>(kRate) * 7 / 10, last.end});
    EXPECT_NEAR((hz - 200.0) / 10.0, later / 1000.0 - 0.35, 0.3) << hz << " Hz, shown " << later << " ms";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RealMediaDeviceSeek, ::testing::Values("wav", "mp3"));

TEST_F(RealMediaDevice, EndOfTheFileStopsItUntilASeek)
{
    const std::string wav = ToneWav("short.wav", 2, "440");
    PulseOutput output;
    FfmpegMediaDevice device(output);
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

// Missing, not sound, a folder, no name: the failure event and the message,
// once for each open.
TEST_F(RealMediaDevice, FileThatCannotBeOpenedPlaysNothingAndSaysSo)
{
    const std::string garbage = Path("garbage.mp3");
    std::ofstream(garbage, std::ios::binary) << std::string(5000, 'x');
    for (const std::string& path : {Path("missing.wav"), garbage, dir.path().toStdString(), std::string()}) {
        PulseOutput output;
        FakePrompt prompt;
        FfmpegMediaDevice device(output, &prompt);
        std::vector<MediaEvent> events;
        device.SetEventHandler([&events](MediaEvent event) { events.push_back(event); });
        device.Open(path);
        device.Play();
        Pump(300);
        EXPECT_FALSE(device.IsOpen()) << path;
        EXPECT_EQ(device.LengthMs(), 0u) << path;
        EXPECT_EQ(device.PositionMs(), 0u) << path;
        device.Seek(1000);
        device.Pause();
        device.Play();
        Pump(100);
        device.Close();
        EXPECT_EQ(events, std::vector<MediaEvent>{MediaEvent::Failed}) << path;
        EXPECT_EQ(prompt.Messages(), std::vector<std::string>{"소리 파일을 들을 수 없습니다. "}) << path;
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
    // The file is there; the server is not: said once, and nothing is used up.
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(),
              QByteArray("message: 오디오 디바이스가 없군요.\nlength 2000 position 0"));
}

class MediaDeviceLostServer : public ::testing::TestWithParam<LossRow> {};

// The sound server goes away for 3 s while an MP3 or a WAV file plays, and
// comes back: the device says so once, uses nothing of the file meanwhile,
// plays on once the server is back and closes the file without hanging. A
// server of its own, so that the shared one stays up.
TEST_P(MediaDeviceLostServer, PlaysOnOnceTheServerIsBackAndClosesWithoutHanging)
{
    TempFolder folder("media_lost_server");
    const std::string serverDir = folder.File("server");
    const auto runScript = [&](const char* command) { return SoundServerScript(SOUND_SERVER_SCRIPT, command, serverDir); };
    ASSERT_EQ(runScript("start"), 0);
    const std::string server = "unix:" + serverDir + "/runtime/native";
    const std::string wav = folder.File("tone.wav");
    ASSERT_TRUE(Make(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                             QStringLiteral("16"), QString::fromStdString(wav), QStringLiteral("synth"),
                                             QStringLiteral("30"), QStringLiteral("sine"), QStringLiteral("440"),
                                             QStringLiteral("vol"), QStringLiteral("0.5")}));
    const std::string mp3 = folder.File("tone.mp3");
    ASSERT_TRUE(Make(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                QStringLiteral("-i"), QString::fromStdString(wav),
                                                QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                                QStringLiteral("-b:a"), QStringLiteral("192k"),
                                                QString::fromStdString(mp3)}));

    for (const std::string& file : {mp3, wav}) {
        SCOPED_TRACE(file);
        ChildProcess probe;
        ASSERT_TRUE(probe.Start({MEDIA_PROBE_PATH, file, "9000"},
                                {"XDG_RUNTIME_DIR=" + serverDir + "/runtime", "PULSE_SERVER=" + server}));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(runScript(GetParam().gone), 0);
        std::string line;
        ASSERT_TRUE(probe.ReadLine(line, 5000)) << "nothing said of the server gone";
        EXPECT_EQ(line, "message: 시스템에 오디오 디바이스가 없군요.");
        EXPECT_FALSE(probe.ReadLine(line, 3000)) << "once, not at every try: " << line;
        ASSERT_EQ(runScript(GetParam().back), 0);

        const char* shared = std::getenv("PULSE_SERVER");
        const std::string sharedServer = shared != nullptr ? shared : "";
        setenv("PULSE_SERVER", server.c_str(), 1);
        SpeakerRecording heard(folder.File("speaker.raw"));
        const bool recording = heard.Start();
        setenv("PULSE_SERVER", sharedServer.c_str(), 1);
        ASSERT_TRUE(recording) << "the sound did not come back";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        heard.Stop();
        const std::vector<double> x = heard.FirstChannel();
        const std::vector<SoundSpan> spans = Heard(x);
        ASSERT_FALSE(spans.empty()) << "the sound did not come back";
        EXPECT_NEAR(Pitch(x, spans.back()), 440.0, 3.0);

        // Closed in time: the probe prints where the file stood and ends.
        ASSERT_TRUE(probe.ReadLine(line, 15000)) << "the close hangs";
        unsigned length = 0, position = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "length %u position %u", &length, &position), 2) << line;
        EXPECT_NEAR(length, 30000.0, 100.0);
        // 9 s of playing, of which more than 3 s without a server: nothing of
        // the file was used up meanwhile, and it moved on once the server was
        // back (how far depends on how soon the reconnection comes on a
        // loaded machine).
        EXPECT_GT(position, 2000u);
        EXPECT_LT(position, 6500u);
        const int status = probe.Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    runScript("stop");
}

INSTANTIATE_TEST_SUITE_P(Losses, MediaDeviceLostServer, ::testing::ValuesIn(ServerLosses),
                         [](const ::testing::TestParamInfo<LossRow>& row) { return std::string(row.param.name); });

}  // namespace
