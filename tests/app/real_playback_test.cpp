// The window over the real players, on the test sound server: a WAV file
// typed into the open dialog, double-clicked, paused and resumed with
// "재생/일시정지", its position shown by the status timer; an Ogg file
// double-clicked and heard, then a WAV file in its place; a recording
// converted with "녹음된 파일을 Ogg로", listed by the status timer and heard;
// a recording killed mid-way given back at the next start and heard from the list.
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <filesystem>
#include <memory>

#include "app/app_values.h"
#include "app/main_dialog.h"
#include "common/encode_percent.h"
#include "encode/encode_job.h"
#include "fakes/fake_capture_port.h"
#include "fakes/fake_cpu_sample_source.h"
#include "fakes/fake_local_clock.h"
#include "fakes/fake_prompt.h"
#include "fakes/recording_url_opener.h"
#include "fakes/scripted_file_chooser.h"
#include "fakes/scripted_question_prompt.h"
#include "fixtures/play/ogg_fixtures.h"
#include "play/backends/pulse_output.h"
#include "play/backends/ffmpeg_media_device.h"
#include "play/ogg_player.h"
#include "support/speaker_recording.h"
#include "support/wav_file.h"
#include "support/tone_analysis.h"
#include "widgets/wheel_lock_slider.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pump(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The tone of the half second heard from frame `from`; 0 when the
// recording ends before.
double PitchAt(const std::vector<double>& heard, std::size_t from)
{
    const auto length = static_cast<std::size_t>(SpeakerRecording::Rate / 2);
    if (from + length > heard.size())
        return 0.0;
    const auto begin = heard.begin() + static_cast<std::ptrdiff_t>(from);
    return ToneFrequency(std::vector<double>(begin, begin + static_cast<std::ptrdiff_t>(length)), SpeakerRecording::Rate);
}

class RealPlaybackWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the app does, before Qt Multimedia starts.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }

    void SetUp() override
    {
        ASSERT_GT(PulseOutput().DeviceCount(), 0)
            << "no output device: start scripts/sound-server.sh and export what it prints";
        ASSERT_TRUE(dir.isValid());
        RestoreDefaultValues();
        EncodePercent.store(0.0f);
        MainPorts ports{&prompt, &chooser, &opener, &capture, &clock, &cpu};
        ports.question = &question;
        ports.mediaDevice = &device;
        ports.makeOggPlayer = [this](PlaybackState& state, const Playlist& playlist, Prompt& shown) {
            return std::make_unique<OggPlayer>(state, playlist, output, shown);
        };
        dialog = std::make_unique<MainDialog>(ports);
        dialog->Item<QPushButton>(1051)->click();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    void TearDown() override
    {
        WaitForEncodeJobs();  // the prompt must outlive every worker
        dialog.reset();
        RestoreDefaultValues();
    }

    void DoubleClick(int row)
    {
        CPlaylistCtrl* list = dialog->m_Playlist;
        const QPoint item = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
    }

    QString MakeWav(const char* name, const char* seconds, const char* hz)
    {
        const QString wav = dir.filePath(QString::fromUtf8(name));
        QProcess sox;
        sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                          QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                          QStringLiteral("16"), wav, QStringLiteral("synth"), QString::fromUtf8(seconds),
                                          QStringLiteral("sine"), QString::fromUtf8(hz), QStringLiteral("vol"),
                                          QStringLiteral("0.5")});
        EXPECT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
        return wav;
    }

    QString Position()
    {
        dialog->OnTimer();
        return dialog->Item<QLineEdit>(1047)->text();
    }

    QTemporaryDir dir;
    FakePrompt prompt;
    ScriptedFileChooser chooser;
    RecordingUrlOpener opener;
    FakeCapturePort capture;
    FakeLocalClock clock;
    FakeCpuSampleSource cpu;
    ScriptedQuestionPrompt question;
    PulseOutput mediaOutput;
    FfmpegMediaDevice device{mediaOutput, &prompt};
    PulseOutput output;
    std::unique_ptr<MainDialog> dialog;
};

TEST_F(RealPlaybackWindow, WavPlaysPausesAndResumesWithThePositionShown)
{
    const QString wav = MakeWav("노래.wav", "10", "440");

    chooser.confirm = true;
    chooser.answerFiles = {wav};
    dialog->Item<QPushButton>(1041)->click();
    ASSERT_EQ(dialog->m_Playlist->count(), 1);
    DoubleClick(0);
    EXPECT_EQ(Position(), QStringLiteral(" 00:00/00:10 "));

    // The box shows what the speaker has played: the first file played in a
    // process may start late on the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Position() == QStringLiteral(" 00:02/00:10 "); }, 5000)) << Position().toStdString();
    EXPECT_EQ(dialog->m_SeekSlider->value(), 20);

    dialog->Item<QPushButton>(1042)->click();  // pause
    Pump(1500);
    EXPECT_EQ(Position(), QStringLiteral(" 00:02/00:10 ")) << "stands still while paused";

    dialog->Item<QPushButton>(1042)->click();  // resume
    Pump(1200);
    EXPECT_EQ(Position(), QStringLiteral(" 00:03/00:10 ")) << "goes on where it stopped";
    EXPECT_TRUE(prompt.Messages().empty());
}

// The Ogg file is heard with its time shown; a double-click on a WAV file
// ends it at its next block, its queued sound plays out, and the WAV file
// follows on the media device.
TEST_F(RealPlaybackWindow, OggIsHeardThenAWavTakesItsPlace)
{
    oggfix::OggSpec spec;
    spec.frames = 44100 * 6;  // 440 Hz at half of full scale
    const std::string ogg = dir.filePath(QStringLiteral("노래.ogg")).toStdString();
    ASSERT_TRUE(oggfix::WriteFile(ogg, oggfix::EncodeOgg(spec)));
    const QString wav = MakeWav("next.wav", "6", "660");
    ASSERT_TRUE(dialog->m_PlaylistTable.Add(ogg));
    ASSERT_TRUE(dialog->m_PlaylistTable.Add(QFile::encodeName(wav).toStdString()));

    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")).toStdString());
    ASSERT_TRUE(speaker.Start());
    DoubleClick(0);
    Pump(2500);
    // The decoder runs ahead of what is heard by the queued blocks (1.5 s at most).
    const QString oggTime = Position();
    EXPECT_TRUE(oggTime == QStringLiteral(" 00:02/00:06 ") || oggTime == QStringLiteral(" 00:03/00:06 ") ||
                oggTime == QStringLiteral(" 00:04/00:06 "))
        << oggTime.toStdString();
    DoubleClick(1);
    Pump(3500);
    EXPECT_EQ(device.LengthMs(), 6000u);
    const QString wavTime = Position();
    EXPECT_TRUE(wavTime == QStringLiteral(" 00:03/00:06 ") || wavTime == QStringLiteral(" 00:02/00:06 "))
        << wavTime.toStdString();
    device.Close();
    Pump(300);
    speaker.Stop();

    // 440 Hz first, 660 Hz last.
    const std::vector<double> heard = speaker.FirstChannel();
    const std::vector<SoundSpan> spans = SoundSpans(heard, SpeakerRecording::Rate, 0.05, SpeakerRecording::Rate / 5);
    ASSERT_FALSE(spans.empty());
    auto pitch = [&](std::size_t from) { return PitchAt(heard, from); };
    EXPECT_NEAR(pitch(spans.front().start + SpeakerRecording::Rate / 5), 440.0, 3.0);
    ASSERT_GE(spans.back().end, spans.front().start + SpeakerRecording::Rate);
    EXPECT_NEAR(pitch(spans.back().end - SpeakerRecording::Rate * 7 / 10), 660.0, 3.0);
    EXPECT_TRUE(prompt.Messages().empty());
}

// A chained Ogg file: the second link, at another rate and with one
// channel, is heard at its own tone after the first; the length shown is
// that of both.
TEST_F(RealPlaybackWindow, ChainedOggPlaysItsSecondLinkAtItsOwnRate)
{
    const auto tone = [](long rate, int channels, double hz) {
        oggfix::OggSpec spec;
        spec.rate = rate;
        spec.channels = channels;
        spec.frames = rate * 3 / 2;
        spec.signal = [rate, hz](int, long frame) {
            return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(frame) /
                                                     static_cast<double>(rate)));
        };
        return spec;
    };
    const std::string ogg = dir.filePath(QStringLiteral("이어진.ogg")).toStdString();
    ASSERT_TRUE(oggfix::WriteFile(ogg, oggfix::EncodeChain({tone(44100, 2, 440.0), tone(8000, 1, 1000.0)})));
    ASSERT_TRUE(dialog->m_PlaylistTable.Add(ogg));

    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")).toStdString());
    ASSERT_TRUE(speaker.Start());
    DoubleClick(0);
    Pump(1000);
    EXPECT_EQ(Position().right(6), QStringLiteral("00:03 "));
    Pump(2800);
    speaker.Stop();

    const std::vector<double> heard = speaker.FirstChannel();
    const std::vector<SoundSpan> spans = SoundSpans(heard, SpeakerRecording::Rate, 0.05, SpeakerRecording::Rate / 5);
    ASSERT_FALSE(spans.empty());
    auto pitch = [&](std::size_t from) { return PitchAt(heard, from); };
    const std::size_t start = spans.front().start;
    EXPECT_NEAR(pitch(start + SpeakerRecording::Rate / 5), 440.0, 3.0);
    // The second link starts 1.5 s in, after the device is opened anew.
    EXPECT_NEAR(pitch(start + SpeakerRecording::Rate * 21 / 10), 1000.0, 5.0);
    EXPECT_TRUE(prompt.Messages().empty());
}

// A converted recording comes into the list by itself (the recording
// window's tests check the listing itself), and a double-click plays it.
TEST_F(RealPlaybackWindow, ConvertedRecordingIsListedAndHeard)
{
    const QString wav = MakeWav("녹음.wav", "4", "440");
    RecordPath = QFile::encodeName(wav).toStdString();
    dialog->Item<QPushButton>(1010)->click();
    WaitForEncodeJobs();
    ASSERT_GT(EncodePercent.load(), 0.0f);

    dialog->OnTimer();
    dialog->OnTimer();  // the job has ended: listed once, not again
    ASSERT_EQ(dialog->m_Playlist->count(), 1);
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0),
              QFile::encodeName(dir.filePath(QStringLiteral("녹음.ogg"))).toStdString());

    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")).toStdString());
    ASSERT_TRUE(speaker.Start());
    DoubleClick(0);
    Pump(2500);
    speaker.Stop();
    const std::vector<double> heard = speaker.FirstChannel();
    const std::vector<SoundSpan> spans = SoundSpans(heard, SpeakerRecording::Rate, 0.05, SpeakerRecording::Rate / 5);
    ASSERT_FALSE(spans.empty()) << "nothing heard";
    ASSERT_GE(spans.front().end - spans.front().start, static_cast<std::size_t>(SpeakerRecording::Rate));
    const auto begin = heard.begin() + static_cast<std::ptrdiff_t>(spans.front().start + SpeakerRecording::Rate / 5);
    EXPECT_NEAR(ToneFrequency(std::vector<double>(begin, begin + SpeakerRecording::Rate / 2), SpeakerRecording::Rate),
                440.0, 3.0);
    EXPECT_TRUE(prompt.Messages().empty());
}

// A recording process killed outright (as by a crash) leaves its temporary
// file; the next start gives it back whole, listed, and it plays from the list.
TEST_F(RealPlaybackWindow, KilledRecordingIsGivenBackAndPlays)
{
    const QString recordPath = dir.filePath(QStringLiteral("강의.wav"));
    QProcess recording;
    recording.start(QStringLiteral(RECORD_PROBE_PATH), {recordPath, QStringLiteral("-1")});
    ASSERT_TRUE(recording.waitForStarted(10000));
    QByteArray line;
    for (int i = 0; i < 300 && !line.contains('\n'); ++i)
        if (recording.waitForReadyRead(100))
            line += recording.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("recording: ")) << line.toStdString();
    Pump(3300);
    recording.kill();  // SIGKILL: nothing of the recorder runs after it
    ASSERT_TRUE(recording.waitForFinished(10000));
    const std::string kept = line.mid(11).trimmed().toStdString();
    const auto onDisk = std::filesystem::file_size(kept) - 44;

    RecordPath = QFile::encodeName(recordPath).toStdString();
    question.answers = {true};
    dialog->OfferKeptRecordings();
    ASSERT_EQ(question.questions.size(), 1u);
    ASSERT_EQ(dialog->m_Playlist->count(), 1);
    const std::string recovered = dialog->m_PlaylistTable.PathAt(0);
    EXPECT_NE(recovered.find("강의.복구됨-"), std::string::npos) << recovered;
    WavFile wav;
    std::string why;
    ASSERT_TRUE(ReadWavFile(recovered, wav, why)) << why;
    EXPECT_EQ(wav.dataBytes, onDisk / 4 * 4) << "every whole frame on disk";
    EXPECT_GE(wav.dataBytes, 2u * 176400u);

    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")).toStdString());
    ASSERT_TRUE(speaker.Start());
    DoubleClick(0);
    Pump(2300);
    const QString time = Position();
    EXPECT_TRUE(time.startsWith(QStringLiteral(" 00:02/00:03")) || time.startsWith(QStringLiteral(" 00:01/00:03")))
        << time.toStdString();
    device.Close();
    Pump(300);
    speaker.Stop();

    const std::vector<double> heard = speaker.FirstChannel();
    const std::vector<SoundSpan> spans = SoundSpans(heard, SpeakerRecording::Rate, 0.05, SpeakerRecording::Rate / 5);
    ASSERT_FALSE(spans.empty()) << "the recovered recording was not heard";
    ASSERT_GE(spans.front().end, spans.front().start + SpeakerRecording::Rate);
    const auto begin = heard.begin() + static_cast<std::ptrdiff_t>(spans.front().start + SpeakerRecording::Rate / 5);
    EXPECT_NEAR(ToneFrequency(std::vector<double>(begin, begin + SpeakerRecording::Rate / 2), SpeakerRecording::Rate),
                440.0, 3.0);
    EXPECT_TRUE(prompt.Messages().empty());
}

// Sound files of other kinds, made by ffmpeg: each goes to the player that
// can play it, by what it holds, and is heard at its tone.
struct SoundFileCase {
    const char* name;
    const char* file;
    const char* codec;
    int playerKind;
    const char* container = nullptr;  // null: the one the name's ending calls for
};

class SoundFileWindow : public RealPlaybackWindow, public ::testing::WithParamInterface<SoundFileCase> {};

TEST_P(SoundFileWindow, IsHeardAtItsTone)
{
    const SoundFileCase& c = GetParam();
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    QStringList arguments{QStringLiteral("-v"),     QStringLiteral("error"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"),  QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=550:sample_rate=44100:duration=3"),
                          QStringLiteral("-c:a"),   QString::fromUtf8(c.codec)};
    if (c.container)
        arguments << QStringLiteral("-f") << QString::fromUtf8(c.container);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments << path);
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    ASSERT_TRUE(dialog->m_PlaylistTable.Add(QFile::encodeName(path).toStdString()));

    SpeakerRecording speaker(dir.filePath(QStringLiteral("speaker.raw")).toStdString());
    ASSERT_TRUE(speaker.Start());
    DoubleClick(0);
    Pump(2000);
    EXPECT_EQ(dialog->m_Playback.PlayerKind.load(), c.playerKind);
    EXPECT_EQ(dialog->m_Transport->Status(), PlaybackStatus::Playing);
    device.Close();
    speaker.Stop();

    EXPECT_NEAR(FirstHeardTone(speaker.FirstChannel()), 550.0, 4.0) << "heard at its tone";
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SoundFileWindow,
    ::testing::Values(SoundFileCase{"Flac", "노래.flac", "flac", PlayerKinds::MediaDevice},
                      SoundFileCase{"Opus", "노래.opus", "libopus", PlayerKinds::MediaDevice},
                      SoundFileCase{"OpusInOgg", "노래.ogg", "libopus", PlayerKinds::MediaDevice},
                      SoundFileCase{"FlacInOgg", "노래.oga", "flac", PlayerKinds::MediaDevice},
                      SoundFileCase{"M4a", "노래.m4a", "aac", PlayerKinds::MediaDevice},
                      SoundFileCase{"Wma", "노래.WMA", "wmav2", PlayerKinds::MediaDevice},
                      SoundFileCase{"VorbisMixedCase", "노래.Ogg", "libvorbis", PlayerKinds::Ogg},
                      SoundFileCase{"VorbisUnderAWavName", "노래.wav", "libvorbis", PlayerKinds::Ogg, "ogg"}),
    [](const ::testing::TestParamInfo<SoundFileCase>& row) { return std::string(row.param.name); });

// A file that nothing can play says so once, and the sound menu hears
// that nothing plays.
TEST_F(RealPlaybackWindow, UnplayableSoundFileSaysSoOnce)
{
    const QString path = dir.filePath(QStringLiteral("깨진.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(20000, '\x3c'));
    file.close();
    ASSERT_TRUE(dialog->m_PlaylistTable.Add(QFile::encodeName(path).toStdString()));
    DoubleClick(0);
    Pump(1500);
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{"소리 파일을 들을 수 없습니다. "});
    EXPECT_EQ(dialog->m_Transport->Status(), PlaybackStatus::Stopped);
    dialog->Item<QPushButton>(1042)->click();
    Pump(500);
    EXPECT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(dialog->m_Transport->Status(), PlaybackStatus::Stopped);
}

}  // namespace
