// The media device over Qt Multimedia, on the test sound server: WAV and MP3
// files made here play and are heard on the speaker's monitor, pause and
// resume, a seek through the transport lands where it should, the end of a
// file stops it, and files that cannot be opened play nothing. Without any
// sound server it plays nothing and does not crash.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
#include "support/tone_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr std::size_t kWindow = kRate / 50;  // 20 ms
// The test files play at half of full scale; silence is exact zeros.
constexpr double kSoundRms = 0.05;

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

// A stretch of sound in a recording, in 20 ms windows.
struct Stretch {
    std::size_t first;  // window index
    std::size_t windows;
    double Ms() const { return static_cast<double>(windows) * 20.0; }
};

// What the speaker played, recorded from its monitor as mono 16-bit.
class SpeakerRecording {
public:
    explicit SpeakerRecording(const QString& path) : m_Path(path)
    {
        m_Parec.setStandardOutputFile(path);
        m_Parec.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                                 QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                                 QStringLiteral("--latency-msec=20"),
                                                 QStringLiteral("--device=speaker.monitor")});
    }

    // True once the recording has started to flow.
    bool WaitUntilFlowing()
    {
        if (!m_Parec.waitForStarted(5000))
            return false;
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            if (QFileInfo(m_Path).size() > 0)
                return true;
            Pump(10);
        }
        return false;
    }

    std::vector<double> Stop()
    {
        m_Parec.terminate();
        m_Parec.waitForFinished(5000);
        std::ifstream in(m_Path.toStdString(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<double> samples(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
            const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8)) / 32768.0;
        }
        return samples;
    }

private:
    QString m_Path;
    QProcess m_Parec;
};

// Stretches of sound. Gaps of up to `bridgeWindows` are closed: a loaded
// machine may leave the speaker without sound for a moment, which is not a
// pause.
std::vector<Stretch> SoundRuns(const std::vector<double>& samples, std::size_t bridgeWindows)
{
    std::vector<Stretch> runs;
    std::size_t quiet = 0;
    for (std::size_t w = 0; (w + 1) * kWindow <= samples.size(); ++w) {
        double sum = 0.0;
        for (std::size_t i = w * kWindow; i < (w + 1) * kWindow; ++i)
            sum += samples[i] * samples[i];
        const bool sound = std::sqrt(sum / static_cast<double>(kWindow)) > kSoundRms;
        if (!sound) {
            ++quiet;
            continue;
        }
        if (!runs.empty() && quiet <= bridgeWindows && runs.back().first + runs.back().windows + quiet == w)
            runs.back().windows += quiet + 1;
        else
            runs.push_back({w, 1});
        quiet = 0;
    }
    return runs;
}

// Pauses last a second; what a loaded machine loses is far shorter.
std::vector<Stretch> HeardRuns(const std::vector<double>& samples)
{
    return SoundRuns(samples, 10);
}

std::vector<double> Slice(const std::vector<double>& samples, std::size_t firstWindow, std::size_t windows)
{
    const std::size_t begin = std::min(samples.size(), firstWindow * kWindow);
    const std::size_t end = std::min(samples.size(), (firstWindow + windows) * kWindow);
    return std::vector<double>(samples.begin() + static_cast<std::ptrdiff_t>(begin),
                               samples.begin() + static_cast<std::ptrdiff_t>(end));
}

// The pitch of a stretch: the median of its 100 ms blocks, without 100 ms at
// either end (where the sound fades in and out). A block with a dropout of
// a loaded machine reads low and does not count.
double Pitch(const std::vector<double>& samples, const Stretch& run)
{
    std::vector<double> blocks;
    for (std::size_t w = run.first + 5; w + 5 <= run.first + run.windows - 5; w += 5)
        blocks.push_back(ToneFrequency(Slice(samples, w, 5), kRate));
    if (blocks.empty())
        return 0.0;
    std::nth_element(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2), blocks.end());
    return blocks[blocks.size() / 2];
}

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
    CallLog log;
    FakePlaylistView listView;
    Playlist playlist(listView);
    ASSERT_TRUE(playlist.Add(wav));
    PlaybackState playback;
    FakeTransportView view;
    FakeOggThread ogg(log);
    FakeVideoGraph video(log);
    FakePrompt prompt;
    QtMediaDevice device;
    Transport transport(playback, playlist, view, ogg, device, video, prompt);

    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")));
    ASSERT_TRUE(speaker.WaitUntilFlowing());
    view.selectionMark = 0;
    transport.ActivateItem();  // opens and plays
    EXPECT_EQ(device.LengthMs(), 8000u);
    Pump(1500);
    transport.PlayPause();  // pause
    const std::uint32_t paused = device.PositionMs();
    Pump(1000);
    const std::uint32_t afterPause = device.PositionMs();
    transport.PlayPause();  // resume
    Pump(1500);
    const std::uint32_t resumed = device.PositionMs();
    device.Close();
    Pump(300);
    const std::vector<double> heard = speaker.Stop();

    EXPECT_NEAR(paused, 1500.0, 400.0);
    EXPECT_LE(afterPause - paused, 100u) << "a paused file stands still";
    EXPECT_NEAR(resumed - afterPause, 1500.0, 400.0) << "and goes on where it stopped";
    const std::vector<Stretch> runs = HeardRuns(heard);
    ASSERT_EQ(runs.size(), 2u) << "sound, the pause, sound";
    EXPECT_NEAR(runs[0].Ms(), 1500.0, 350.0);
    EXPECT_NEAR(static_cast<double>(runs[1].first - runs[0].first - runs[0].windows) * 20.0, 1000.0, 350.0);
    EXPECT_NEAR(runs[1].Ms(), 1500.0, 350.0);
    for (const Stretch& run : runs)
        EXPECT_NEAR(Pitch(heard, run), 440.0, 3.0);
    EXPECT_TRUE(prompt.Messages().empty());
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
    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")));
    ASSERT_TRUE(speaker.WaitUntilFlowing());
    device.Open(mp3);
    EXPECT_NEAR(device.LengthMs(), 4000.0, 100.0);
    device.Play();
    Pump(1200);
    device.Close();
    Pump(300);
    const std::vector<double> heard = speaker.Stop();
    const std::vector<Stretch> runs = HeardRuns(heard);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].Ms(), 1200.0, 350.0);
    EXPECT_NEAR(Pitch(heard, runs[0]), 660.0, 3.0);
}

// A linear sweep from 200 Hz up by 10 Hz a second: what is heard tells where the
// file plays.
TEST_F(RealMediaDevice, SeekToFiftyPercentOfThreeMinutesLandsAtNinetySeconds)
{
    const std::string wav = ToneWav("sweep.wav", 180, "200:2000");
    CallLog log;
    FakePlaylistView listView;
    Playlist playlist(listView);
    ASSERT_TRUE(playlist.Add(wav));
    PlaybackState playback;
    FakeTransportView view;
    FakeOggThread ogg(log);
    FakeVideoGraph video(log);
    FakePrompt prompt;
    QtMediaDevice device;
    Transport transport(playback, playlist, view, ogg, device, video, prompt);

    view.selectionMark = 0;
    transport.ActivateItem();
    ASSERT_EQ(device.LengthMs(), 180000u);
    Pump(500);
    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")));
    ASSERT_TRUE(speaker.WaitUntilFlowing());
    transport.Seek(50);
    Pump(400);
    const std::uint32_t landed = device.PositionMs();
    Pump(800);
    const std::uint32_t later = device.PositionMs();
    device.Close();
    Pump(200);
    const std::vector<double> heard = speaker.Stop();

    EXPECT_GE(landed, 90000u);
    EXPECT_LE(landed, 91000u);
    EXPECT_NEAR(later - landed, 800.0, 300.0) << "and plays on";
    // The last 500 ms heard, some 0.7 to 1.2 s after the seek: 200 + 10 t Hz.
    const std::vector<Stretch> runs = HeardRuns(heard);
    ASSERT_FALSE(runs.empty());
    const Stretch& last = runs.back();
    ASSERT_GE(last.windows, 35u);
    const double hz = Pitch(heard, Stretch{last.first + last.windows - 35, 35});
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
